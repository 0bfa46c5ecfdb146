#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

enum class ZipFault {
  NotZip,    // no zip's directory at the end
  Damaged,   // an entry cannot be unpacked: cut short, bad data or checksum, an unknown method, a password
  TooLarge,  // an entry unpacks to more than the limit
};

struct ZipError {
  ZipFault fault;
  std::string entry;  // the entry's name, but with NotZip
};

// A zip file held in memory, read with minizip.
class ZipReader {
 public:
  // Raises ZipError (NotZip).
  explicit ZipReader(std::string_view bytes);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // The unpacked bytes of the entry named name, in any case (as a workbook
  // names its parts), or nullopt when there is none. Stops unpacking, and
  // raises ZipError (TooLarge), past limit bytes, whatever the entry claims
  // of its size; raises ZipError (Damaged) when it cannot be unpacked whole.
  std::optional<std::string> Entry(std::string_view name, std::size_t limit);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quelvo
