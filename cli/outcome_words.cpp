/*
 * Puts the outcomes of edits, listings and patches into the user's words. A refusal is a variant
 * holding the rule that applied and its values, and std::visit picks the matching overload in one
 * of three visitors. They build on each other: PatchEntryWords hands rules it shares with listings
 * to ListingRefusalText, whose EntryWords hands the rules of every edit to RefusalWords and so to
 * Saying. The visitors word the reason alone; ListingRefusalText and PatchRefusalText put the
 * entry's name before it.
 */
#include "cli/outcome_words.h"

#include "cli/listing_fields.h"
#include "cli/listing_file.h"
#include "cli/shown_text.h"
#include "engine/code_page.h"
#include "words/character_words.h"

namespace quelvo {
namespace {

// The character quoted where it shows as one, with its code point.
std::string CharacterWords(char32_t character, const Words& words) {
  // An empty result means the character has no form to show, and its code point then stands alone.
  const std::u16string shown = ShownCharacter(character);
  if (shown.empty()) return CodePointText(character);
  return words(Text::ShownCharacter, {Utf8FromUtf16(shown), CodePointText(character)});
}

// Name and Music are tested for; any other field is worded as the visibility.
std::string FieldWords(MapField field, const Words& words) {
  return words(field == MapField::Name ? Text::FieldName : field == MapField::Music ? Text::FieldMusic : Text::FieldVisibility);
}

// The value holds either a UTF-16 name or a 32-bit number. The type held decides about names, and
// the field only tells a visibility from a plain number, so field and value must belong together.
std::string FieldValueWords(MapField field, const FieldValue& value, const Words& words) {
  if (const auto* name = std::get_if<std::u16string>(&value)) return ShownText(*name);
  const std::int32_t number = std::get<std::int32_t>(value);
  return field == MapField::Visibility ? VisibilityWords(number, words) : std::to_string(number);
}

// What each rule says, with the values that make it apply.
struct Saying {
  // References, so a Saying must not outlive the call it is made for. std::visit needs an overload
  // for each rule the variant can hold: a new rule has to be worded here before this compiles.
  const std::string& archive;
  const Words& words;

  std::string operator()(const NoMapSelected& r) const {
    return words(Text::LineNamesNoMap,
                 {std::to_string(r.index + 1), words.Count(Text::MapsOne, Text::MapsMany, r.maps)});
  }
  std::string operator()(const CharacterNotInCodePage& r) const {
    return words(Text::NameCharacterNotInCodePage, {CharacterWords(r.character, words), ArchiveCodePage().name()});
  }
  std::string operator()(const ControlCharacterInName& r) const {
    // A control character is named by its code point alone, never quoted.
    return words(Text::NameControlCharacter, {CodePointText(r.character)});
  }
  std::string operator()(const NameTooLong& r) const { return words(Text::NameTooLong, {std::to_string(r.most)}); }
  std::string operator()(const NameTooShort& r) const { return words(Text::NameTooShort, {std::to_string(r.least)}); }
  std::string operator()(const NothingToChange&) const { return words(Text::NothingToChange); }
  std::string operator()(const RecordTooLarge& r) const {
    return words(Text::RecordTooLarge, {std::to_string(r.most)});
  }
  std::string operator()(const TableNotWhole&) const { return words(Text::TableNotWhole); }
  std::string operator()(const TableFull& r) const { return words(Text::TableFull, {std::to_string(r.maps)}); }
  std::string operator()(const TableChangedSinceRead&) const { return words(Text::TableChangedSinceRead); }
  std::string operator()(const ArchiveTooShort&) const { return words(Text::NotAnArchive, {archive}); }
  std::string operator()(const DataAfterTable& r) const {
    return words(Text::DataAfterTable, {std::to_string(r.count), std::to_string(r.offset)});
  }
};

}  // namespace

// The count of maps and the name are given only for an added map; a modified one gets a fixed
// sentence.
std::string WrittenWords(const EditWritten& written, const Words& words) {
  if (!written.change.added) return words(Text::MapModified);
  return words(Text::MapAdded, {std::to_string(written.maps), ShownText(written.change.name)});
}

std::string RefusalWords(const MapRefusal& refusal, const std::string& archive, const Words& words) {
  return std::visit(Saying{archive, words}, refusal);
}

namespace {

// Why an entry is refused, for the rules only a listing has; the rules of
// every edit as quelvo-cli words them for add and modify.
struct EntryWords {
  // The whole refusal is kept beside the rule being visited because FromAnotherArchive needs the
  // entry's line, which the rule itself does not hold.
  const ListingRefusal& refusal;
  const std::string& archive;
  const Words& words;

  std::string operator()(const MapRefusal& r) const { return RefusalWords(r, archive, words); }
  std::string operator()(const NoSuchLine& r) const {
    return words(Text::NoSuchLine, {words.Count(Text::MapsOne, Text::MapsMany, r.maps)});
  }
  std::string operator()(const ListedTwice&) const { return words(Text::ListedTwice); }
  std::string operator()(const FromAnotherArchive& r) const {
    return words(Text::OtherArchive, {std::to_string(r.listed), std::to_string(refusal.line), std::to_string(r.found)});
  }
  std::string operator()(const MusicOutOfRange& r) const {
    return words(Text::MusicOutOfRange, {std::to_string(r.given)});
  }
  std::string operator()(const VisibilityNotShownOrHidden& r) const {
    return words(Text::VisibilityNotShownOrHidden, {std::to_string(r.given)});
  }
  std::string operator()(const FieldConflict& r) const {
    // Words each side of the conflict by the field in dispute, so that a visibility is not shown
    // as a bare number where it has a word.
    auto value = [&](const FieldValue& v) { return FieldValueWords(r.field, v, words); };
    // Without a base there are only two values to show, and the base must not be dereferenced.
    // With one, the order is base, archive, wanted, and the text's placeholders rely on it.
    if (!r.base) return words(Text::FieldConflictNoBase, {FieldWords(r.field, words), value(r.archive), value(r.wanted)});
    return words(Text::FieldConflict, {FieldWords(r.field, words), value(*r.base), value(r.archive), value(r.wanted)});
  }
  std::string operator()(const FixedFieldDiffers& r) const {
    return words(Text::FixedFieldChanged, {FixedFieldName(r.field, r.word), r.listed, r.stored});
  }
  std::string operator()(const CharactersLostInFile& r) const {
    // The kind of loss chooses the sentence; both sentences take the same three values.
    return words(r.loss == CharacterLoss::QuestionMarks ? Text::NameLostAsQuestionMarks : Text::NameLostToOtherCodePage,
                 {r.listed, r.stored, CharactersWords(r.characters)});
  }

  // Joins the characters with the language's own separator, which is put before each one but the
  // first. An empty list gives an empty text.
  std::string CharactersWords(std::u32string_view characters) const {
    std::string text;
    for (char32_t character : characters)
      text += (text.empty() ? "" : words(Text::LinesSeparator)) + CharacterWords(character, words);
    return text;
  }
};

}  // namespace

std::string ListingRefusalText(const ListingRefusal& refusal, const std::string& archive, const Words& words) {
  // The reason is worded before the entry's name, since it is the whole answer when the line is 0.
  const std::string why = std::visit(EntryWords{refusal, archive, words}, refusal.why);
  // A refusal of the whole listing names no entry.
  if (refusal.line == 0) return why;
  // The same number is worded in two ways: as an added entry's or as a line's, depending on
  // refusal.added.
  const std::string entry = words(refusal.added ? Text::EntryAdded : Text::EntryLine, {std::to_string(refusal.line)});
  return words(Text::EntryReason, {entry, why});
}

namespace {

// Why a patch's entry is refused, for the rules only a patch has.
struct PatchEntryWords {
  // The refusal gives the entry's number and map name, and the patch gives the marker and record
  // id the entry was looked up with.
  const PatchRefusal& refusal;
  const ModPatch& patch;
  const std::string& archive;
  const Words& words;

  std::string operator()(const EntryRefusal& r) const {
    // Only a conflict that has a base gets the patch's own sentence; one without a base falls
    // through to the listing's wording below.
    if (const auto* conflict = std::get_if<FieldConflict>(&r); conflict && conflict->base) {
      auto value = [&](const FieldValue& v) {
        if (const auto* name = std::get_if<std::u16string>(&v)) return ShownText(*name);
        return FieldValueWords(conflict->field, v, words);
      };
      return words(Text::PatchFieldConflict, {FieldWords(conflict->field, words), value(*conflict->base),
                                              value(conflict->archive), value(conflict->wanted)});
    }
    return ListingRefusalText(ListingRefusal{.line = 0, .why = r}, archive, words);
  }
  std::string operator()(const PatchMapMissing&) const {
    // Entries count from 1, so entry 3 is changed[2]. The rule must come from an entry of the
    // changed part; with entry 0 the index wraps round and at throws instead of reading outside
    // the list.
    const MapIdentity& map = patch.changed.at(static_cast<std::size_t>(refusal.entry) - 1).map;
    // A map without a record id is shown with 0.
    return words(Text::PatchMapMissing, {ShownText(refusal.map), std::to_string(map.recordId.value_or(0)),
                                         ShownText(map.marker)});
  }
  std::string operator()(const EntriesShareMap& r) const {
    return words(Text::PatchEntriesShareMap, {std::to_string(r.earlier)});
  }
  std::string operator()(const MapNotAsRemoved&) const { return words(Text::PatchMapNotAsRemoved); }
  std::string operator()(const MapNamedOtherwise& r) const {
    return words(Text::PatchMapNamedOtherwise, {ShownText(r.patchName)});
  }
  std::string operator()(const MarkerNotPlain& r) const {
    // No character to name means that the marker is empty.
    if (!r.character) return words(Text::PatchMarkerEmpty);
    return words(Text::PatchMarkerNotPlain, {CharacterWords(*r.character, words)});
  }
  std::string operator()(const TextNotStorable& r) const {
    const std::string field = FixedFieldName(r.field, 0);
    // One rule covers two failures: with a character, that character is what the code page cannot
    // hold; without one, the text's byte count is over the most allowed.
    if (r.character)
      return words(Text::PatchTextCharacter, {field, CharacterWords(*r.character, words), ArchiveCodePage().name()});
    return words(Text::PatchTextTooLong, {field, std::to_string(r.bytes), std::to_string(r.most)});
  }
};

}  // namespace

// An added map has no line in the archive yet, so it goes by its entry number in the patch.
// Another map goes by its line when that is known, and by its name alone when the line is 0.
std::string PatchEntryText(const PatchRefusal& refusal, const Words& words) {
  const std::string name = ShownText(refusal.map);
  if (refusal.part == PatchPart::Added) return words(Text::PatchNewMap, {std::to_string(refusal.entry), name});
  if (refusal.line > 0) return words(Text::PatchMapAt, {std::to_string(refusal.line), name});
  return name;
}

std::string PatchRefusalText(const PatchRefusal& refusal, const ModPatch& patch, const std::string& archive,
                             const Words& words) {
  // The patch must be the one that was applied, in its reversed form if it was reversed, because
  // entry numbers are looked up in it.
  const std::string why = std::visit(PatchEntryWords{refusal, patch, archive, words}, refusal.why);
  // A refusal of the whole patch names no entry; a map not found names
  // itself with what it was looked for by.
  if (refusal.entry == 0 || std::holds_alternative<PatchMapMissing>(refusal.why)) return why;
  return words(Text::EntryReason, {PatchEntryText(refusal, words), why});
}

}  // namespace quelvo
