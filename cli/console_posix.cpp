/*
 * Writes text to the standard streams unchanged and remembers the first failure on standard output
 * for StandardOutputFailure() to report.
 */
#include <cerrno>
#include <cstdio>

#include "cli/console.h"

namespace quelvo {
namespace {

std::optional<int> outputFailure;

}  // namespace

void PrintOut(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && !outputFailure) outputFailure = errno;
}

void PrintErr(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void PrintData(std::string_view bytes) { PrintOut(bytes); }

std::optional<int> StandardOutputFailure() {
  // Output still in the buffer may fail only now, when it is flushed.
  if (std::fflush(stdout) != 0 && !outputFailure) outputFailure = errno;
  return outputFailure;
}

}  // namespace quelvo
