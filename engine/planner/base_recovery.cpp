#include "engine/planner/base_recovery.h"

#include <algorithm>
#include <span>
#include <vector>

#include "engine/byte_order.h"
#include "engine/map_edits.h"
#include "engine/record_hash.h"
#include "engine/record_layout.h"

namespace quelvo {
namespace {

// The map in slot with name in place of its own and the given value words,
// as bytes: the marker and the third text exactly as the archive's record
// holds them. nullopt when such a record would not fit its slot.
struct Candidate {
  RecordImage image{};
  std::size_t size = 0;
  std::size_t valuesOffset = 0;
};

std::optional<Candidate> Encoded(const MapTable& archive, int slot, std::string_view name,
                                 const std::array<std::int32_t, ValueCount>& values) {
  const MapRecord& stored = archive.records[slot];
  const RecordLayout old{stored.nameLength, stored.markerLength, stored.extraLength};
  const RecordImage& image = archive.images[slot];
  if (old.Size() > ImageSlotSize) return std::nullopt;
  MapRecord record = stored;
  record.nameLength = static_cast<std::int32_t>(name.size());
  record.values = values;
  const RecordLayout layout{record.nameLength, record.markerLength, record.extraLength};
  if (layout.Size() > ImageSlotSize) return std::nullopt;
  Candidate candidate;
  candidate.size = EncodeRecord(record, std::as_bytes(std::span(name)),
                                std::span(image).subspan(old.MarkerOffset(), RecordLayout::Bytes(record.markerLength)),
                                std::span(image).subspan(old.ExtraOffset(), RecordLayout::Bytes(record.extraLength)),
                                candidate.image);
  candidate.valuesOffset = layout.ValuesOffset();
  return candidate;
}

bool HashesAs(Candidate& candidate, std::int32_t musicId, std::int32_t visibility, const std::string& hash) {
  write_s4le(candidate.image, candidate.valuesOffset + 4 * 5, musicId);
  write_s4le(candidate.image, candidate.valuesOffset + 4 * 1, visibility);
  return RecordHash(std::span(candidate.image).first(candidate.size)) == hash;
}

std::vector<std::int32_t> Distinct(std::initializer_list<std::int32_t> values) {
  std::vector<std::int32_t> distinct;
  for (std::int32_t value : values)
    if (std::find(distinct.begin(), distinct.end(), value) == distinct.end()) distinct.push_back(value);
  return distinct;
}

}  // namespace

std::optional<RecoveredBase> RecoverBase(const MapTable& archive, int slot, const ListedRow& row) {
  const MapRecord& stored = archive.records[slot];
  const auto& image = archive.images[slot];
  const std::string archiveName(reinterpret_cast<const char*>(image.data()) + RecordLayout::NameOffset,
                                RecordLayout::Bytes(stored.nameLength));
  std::vector<std::string> names;
  if (row.nameBytes) names.push_back(*row.nameBytes);
  if (names.empty() || names.front() != archiveName) names.push_back(archiveName);

  std::array<std::int32_t, ValueCount> values = stored.values;
  for (int word = 0; word < ValueCount; ++word)
    if (row.values[word]) values[word] = *row.values[word];

  const std::vector<std::int32_t> visibilities =
      Distinct({row.visibility, stored.visibility(), ShownVisibility, HiddenVisibility});
  // The row's and the archive's values first, so that a field the user left
  // as it was is found as such; then any music number the window can give,
  // for a music number that both changed.
  for (bool anyMusic : {false, true}) {
    for (const std::string& name : names) {
      auto candidate = Encoded(archive, slot, name, values);
      if (!candidate) continue;
      for (std::int32_t visibility : visibilities) {
        auto tryMusic = [&](std::int32_t musicId) -> std::optional<RecoveredBase> {
          if (HashesAs(*candidate, musicId, visibility, row.recordHash)) return RecoveredBase{name, musicId, visibility, static_cast<std::int32_t>(candidate->size)};
          return std::nullopt;
        };
        if (!anyMusic) {
          for (std::int32_t musicId : Distinct({row.musicId, stored.musicId()}))
            if (auto base = tryMusic(musicId)) return base;
          continue;
        }
        for (std::int32_t musicId = 0; musicId <= MaxMusicNumber; ++musicId)
          if (auto base = tryMusic(musicId)) return base;
      }
    }
  }
  return std::nullopt;
}

}  // namespace quelvo
