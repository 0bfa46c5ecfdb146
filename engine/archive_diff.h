#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quelvo {

class ReadableFile;

// What differs between two archives, an older and a newer (typically
// Korvel.res.orig and Korvel.res): map by map, each known by its record id
// and marker (the line breaking ties only, since appended ids can repeat:
// a map removed shows as Missing, and the maps after it as they were), and every
// byte outside the two tables, so that nothing an edit or a mod changed is
// left out.
enum class MapDifferenceKind {
  CountWord,  // old/newNumber
  Name,       // line, old/newText
  Extra,      // line, old/newText: the third text
  Value,      // line, word, old/newNumber
  Added,      // line (the newer's), newText: the name of a map only the newer has
  Missing,    // line, oldText: the name of a map only the older has: removed
};

struct MapDifference {
  MapDifferenceKind kind = MapDifferenceKind::CountWord;
  int line = 0;     // from 1, in the older file (in the newer for Added)
  int newLine = 0;  // from 1, the map's line in the newer file; 0 for Missing and CountWord
  int word = 0;  // with Value: values[word]
  // The map's name as the older file stores it, for every kind that names a
  // line both files hold: what a reader knows the map by.
  std::string mapName{};
  std::int64_t oldNumber = 0, newNumber = 0;
  // Texts as stored: every byte the length word counts, in the archive's
  // code page, the zero included.
  std::string oldText{}, newText{};
};

// Where bytes outside the tables differ, and what they are in each file.
enum class ByteDifferenceKind {
  LeadingBlock,      // the first 59934 bytes but the count word: they differ
  AfterTables,       // after the table in both files: they differ
  UnderNewTable,     // after the older file's table, inside the newer's
  PastNewEnd,        // after the older file's table, past the newer's end
  FreedByNewTable,   // after the newer file's table, inside the older's
  PastOldEnd,        // after the newer file's table, past the older's end
};

struct ByteDifference {
  ByteDifferenceKind kind = ByteDifferenceKind::LeadingBlock;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct ArchiveDiff {
  std::vector<MapDifference> maps;
  std::vector<ByteDifference> bytes;
  // Ranges past the first ListedByteRanges are only counted.
  std::uint64_t unlistedRanges = 0, unlistedBytes = 0;
  std::uint64_t oldTableEnd = 0, newTableEnd = 0;
  std::uint64_t oldSize = 0, newSize = 0;

  bool Same() const { return maps.empty() && bytes.empty() && unlistedRanges == 0; }
};

inline constexpr std::size_t ListedByteRanges = 1000;

// Compares two archives of at least the leading block's size each. Reads
// only; raises FileError on an I/O error.
ArchiveDiff CompareArchives(const ReadableFile& older, const ReadableFile& newer);

}  // namespace quelvo
