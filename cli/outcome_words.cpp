#include "cli/outcome_words.h"

#include "cli/listing_fields.h"
#include "cli/listing_file.h"
#include "engine/code_page.h"
#include "words/character_words.h"

namespace quelvo {
namespace {

// The character quoted where it shows as one, with its code point.
std::string CharacterWords(char32_t character, const Words& words) {
  const std::u16string shown = ShownCharacter(character);
  if (shown.empty()) return CodePointText(character);
  return words(Text::ShownCharacter, {Utf8FromUtf16(shown), CodePointText(character)});
}

// What each rule says, with the values that make it apply.
struct Saying {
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

std::string WrittenWords(const EditWritten& written, const Words& words) {
  if (!written.change.added) return words(Text::MapModified);
  return words(Text::MapAdded, {std::to_string(written.maps), Utf8FromUtf16(written.change.name)});
}

std::string RefusalWords(const MapRefusal& refusal, const std::string& archive, const Words& words) {
  return std::visit(Saying{archive, words}, refusal);
}

namespace {

// Why an entry is refused, for the rules only a listing has; the rules of
// every edit as quelvo-cli words them for add and modify.
struct EntryWords {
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
    const Text field = r.field == MapField::Name    ? Text::FieldName
                       : r.field == MapField::Music ? Text::FieldMusic
                                                    : Text::FieldVisibility;
    auto value = [&](const FieldValue& v) {
      if (const auto* name = std::get_if<std::u16string>(&v)) return Utf8FromUtf16(*name);
      const std::int32_t number = std::get<std::int32_t>(v);
      return r.field == MapField::Visibility ? VisibilityWords(number, words) : std::to_string(number);
    };
    if (!r.base) return words(Text::FieldConflictNoBase, {words(field), value(r.archive), value(r.wanted)});
    return words(Text::FieldConflict, {words(field), value(*r.base), value(r.archive), value(r.wanted)});
  }
  std::string operator()(const FixedFieldDiffers& r) const {
    return words(Text::FixedFieldChanged, {FixedFieldName(r.field, r.word), r.listed, r.stored});
  }
  std::string operator()(const CharactersLostInFile& r) const {
    return words(r.loss == CharacterLoss::QuestionMarks ? Text::NameLostAsQuestionMarks : Text::NameLostToOtherCodePage,
                 {r.listed, r.stored, CharactersWords(r.characters)});
  }

  std::string CharactersWords(std::u32string_view characters) const {
    std::string text;
    for (char32_t character : characters)
      text += (text.empty() ? "" : words(Text::LinesSeparator)) + CharacterWords(character, words);
    return text;
  }
};

}  // namespace

std::string ListingRefusalText(const ListingRefusal& refusal, const std::string& archive, const Words& words) {
  const std::string why = std::visit(EntryWords{refusal, archive, words}, refusal.why);
  // A refusal of the whole listing names no entry.
  if (refusal.line == 0) return why;
  const std::string entry = words(refusal.added ? Text::EntryAdded : Text::EntryLine, {std::to_string(refusal.line)});
  return words(Text::EntryReason, {entry, why});
}

}  // namespace quelvo
