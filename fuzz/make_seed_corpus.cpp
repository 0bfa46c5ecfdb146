// Writes the seed corpus of the fuzzer: a few map tables (the bytes from the
// table's start), made by the test fixture writer rather than kept as binary
// files.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/fixture/archive_builder.h"

using namespace quelvo::fixture;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  auto table = [](const FixtureArchive& archive) {
    Bytes bytes = archive.Encode();
    return Bytes(bytes.begin() + TableStart, bytes.end());
  };

  FixtureArchive three{{Map(1, "Alpha"), Map(2, "\xC7\xE0\xC1\xFA\xC9\xBD\xB9\xC8", 5, 10), Map(3, "Charlie")}};
  FixtureArchive odd{{Map(7, "Oddity")}};
  odd.records[0].marker = std::string("SN1\0junk", 8);
  odd.records[0].extra = Stored("abcdefghijklmnopqrstuvwxy");
  FixtureArchive withTail = three;
  withTail.after = Bytes(40, std::byte{0x5A});
  FixtureArchive ended = three;
  FixtureRecord end = Map(9, "abc");  // nameLength 4 ends the table
  ended.records.insert(ended.records.begin() + 1, end);
  FixtureArchive padded{{Map(1, "Alpha"), Map(2, "abcd"), Map(3, "Charlie")}};
  padded.records[1].name = "abcd" + std::string(36, '\0');
  padded.records[2].marker = "SN3" + std::string(21, '\0');
  // Records of 232 to 256 bytes, the last sizes before the slot is full,
  // each with another map after it; once with bytes after the table.
  FixtureArchive full;
  for (std::size_t size = 232; size <= 256; size += 4) {
    FixtureRecord record = Map(static_cast<std::uint32_t>(size), "Full" + std::to_string(size));
    record.extra = Stored(std::string(size - record.ByteSize(), 'e'));
    full.records.push_back(record);
  }
  FixtureArchive fullWithTail = full;
  fullWithTail.after = Bytes(12, std::byte{0x5A});
  FixtureArchive many;
  for (int i = 0; i < 202; ++i) many.records.push_back(Map(100 + i, "Map" + std::to_string(i)));

  const std::pair<const char*, FixtureArchive> seeds[] = {
      {"three", three}, {"odd-texts", odd}, {"with-tail", withTail}, {"ended-early", ended}, {"padded-texts", padded},
      {"202-maps", many}, {"full-records", full}, {"full-records-with-tail", fullWithTail},
  };
  for (const auto& [name, archive] : seeds) WriteFile(folder / name, table(archive));
  WriteFile(folder / "empty", Bytes{});
  return 0;
}
