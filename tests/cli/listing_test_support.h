#pragma once

// What the tests of listings through quelvo-cli share: the program on an
// archive, a listing's bytes, names in GBK.
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_error.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/cli_under_test.h"
#include "tests/fixture/run_process.h"

namespace quelvo::test {

inline fixture::ProcessResult RunCli(const ArchiveOnDisk& disk, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"--archive", PathText(disk.path)});
  return fixture::RunProcess(fixture::CliUnderTest(), arguments);
}

inline Bytes BytesOf(std::string_view text) {
  return Bytes(reinterpret_cast<const std::byte*>(text.data()), reinterpret_cast<const std::byte*>(text.data()) + text.size());
}

inline const std::string Gbk青龙 = "\xC7\xE0\xC1\xFA\xC9\xBD\xB9\xC8";  // 青龙山谷
inline const std::string Gbk星辰 = "\xD0\xC7\xB3\xBD\xD6\xAE\xBA\xA3";  // 星辰之海

}  // namespace quelvo::test
