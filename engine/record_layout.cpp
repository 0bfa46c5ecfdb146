/*
 * Turns a MapRecord and its three texts into stored bytes, in the field order that ScanRecord
 * reads back. RecordLayout derives each offset from the lengths before it, so every check comes
 * before the first write.
 */
#include "engine/record_layout.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/byte_order.h"

namespace quelvo {

std::size_t EncodeRecord(const MapRecord& record, std::span<const std::byte> name,
                         std::span<const std::byte> marker, std::span<const std::byte> extra,
                         std::span<std::byte> out) {
  // Lengths 5, 3 and 0 put the marker's length word at 17, its text at 21, the extra length word
  // at 24 and the values at 28.
  const RecordLayout layout{record.nameLength, record.markerLength, record.extraLength};
  // A length word of 0 or less requires an empty span, yet the word itself is stored unchanged.
  if (name.size() != RecordLayout::Bytes(record.nameLength) ||
      marker.size() != RecordLayout::Bytes(record.markerLength) ||
      extra.size() != RecordLayout::Bytes(record.extraLength))
    throw std::length_error("EncodeRecord " + std::to_string(name.size()) + "/" + std::to_string(marker.size()) +
                            "/" + std::to_string(extra.size()));
  if (layout.Size() > out.size())
    throw std::length_error("EncodeRecord " + std::to_string(layout.Size()) + "/" + std::to_string(out.size()));
  write_s4le(out, RecordLayout::KindOffset, record.kind);
  write_u4le(out, RecordLayout::IdOffset, record.recordId);
  write_s4le(out, RecordLayout::NameLengthOffset, record.nameLength);
  std::copy(name.begin(), name.end(), out.begin() + RecordLayout::NameOffset);
  write_s4le(out, layout.MarkerLengthOffset(), record.markerLength);
  std::copy(marker.begin(), marker.end(), out.begin() + static_cast<std::ptrdiff_t>(layout.MarkerOffset()));
  write_s4le(out, layout.ExtraLengthOffset(), record.extraLength);
  std::copy(extra.begin(), extra.end(), out.begin() + static_cast<std::ptrdiff_t>(layout.ExtraOffset()));
  for (int i = 0; i < ValueCount; ++i)
    write_s4le(out, layout.ValuesOffset() + 4 * static_cast<std::size_t>(i), record.values[i]);
  // Bytes of out past this size keep their old content.
  return layout.Size();
}

}  // namespace quelvo
