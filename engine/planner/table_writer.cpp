/*
 * Puts a planned table into the archive once it is known to cover no data. FinishTableEdit makes
 * that check, stops there in a dry run, and otherwise calls WriteTable, which checks for itself
 * too and commits table and count word together. The caller's table is replaced only after a
 * successful commit, so a refusal or an exception leaves it as it was.
 */
#include "engine/planner/table_writer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/table_bytes.h"

namespace quelvo {

std::optional<DataAfterTable> DataInTheWay(const ReadableFile& archive, std::size_t oldTableSize,
                                           std::size_t newTableSize) {
  const std::uint64_t oldEnd = TableOffset + oldTableSize;
  // Clipped to the file's size: growing from 100 to 140 bytes in a file that ends 120 bytes after
  // TableOffset examines only 20.
  const std::uint64_t newEnd = std::min<std::uint64_t>(TableOffset + newTableSize, archive.size());
  if (newEnd <= oldEnd) return std::nullopt;
  std::vector<std::byte> after(static_cast<std::size_t>(newEnd - oldEnd));
  after.resize(archive.ReadAt(oldEnd, after));
  DataAfterTable found;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] == std::byte{0}) continue;
    // The count is 0 only at the first nonzero byte, so offset stays at that one.
    if (found.count++ == 0) found.offset = oldEnd + i;
  }
  if (found.count == 0) return std::nullopt;
  return found;
}

std::variant<EditNotes, MapRefusal> WriteTable(FileEdit& edit, MapTable& next, std::size_t oldTableSize, int added) {
  const TableWrite write = TableRewrite(next, oldTableSize, edit.size());
  if (auto inTheWay = DataInTheWay(edit.file(), oldTableSize, TableImagesSize(next))) return *inTheWay;
  std::vector<FilePatch> patches{{TableOffset, write.bytes}};
  std::array<std::byte, 4> countWord{};
  // An edit that keeps the number of maps leaves the count word untouched.
  if (added != 0) {
    countWord = RaisedCountWord(next, added);
    patches.insert(patches.begin(), FilePatch{CountOffset, countWord});
  }
  return edit.Commit(patches, write.newLength);
}

TableEditEnd FinishTableEdit(FileEdit& edit, MapTable& table, MapTable& next, std::size_t oldTableSize, int added,
                             bool dryRun) {
  if (auto inTheWay = DataInTheWay(edit.file(), oldTableSize, TableImagesSize(next)))
    return {ListingOutcome::Refused, MapRefusal{*inTheWay}};
  if (dryRun) return {ListingOutcome::Planned};
  auto written = WriteTable(edit, next, oldTableSize, added);
  if (auto* refusal = std::get_if<MapRefusal>(&written)) return {ListingOutcome::Refused, *refusal};
  table = next;
  return {ListingOutcome::Written, std::nullopt, std::get<EditNotes>(written)};
}

}  // namespace quelvo
