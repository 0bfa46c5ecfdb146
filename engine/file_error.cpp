#include "engine/file_error.h"

#include <cstring>
#include <utility>

namespace quelvo {
namespace {

std::string Describe(const std::filesystem::path& path, const std::string& action,
                     const std::string& cause) {
  return path.string() + ": " + action + ": " + cause;
}

}  // namespace

FileError::FileError(std::filesystem::path path, std::string action, int errorNumber)
    : FileError(std::move(path), std::move(action), std::string(std::strerror(errorNumber))) {
  errorNumber_ = errorNumber;
}

FileError::FileError(std::filesystem::path path, std::string action, std::string cause)
    : std::runtime_error(Describe(path, action, cause)),
      path_(std::move(path)),
      action_(std::move(action)),
      cause_(std::move(cause)) {}

}  // namespace quelvo
