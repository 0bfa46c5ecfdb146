/*
 * Turns the outcome of an edit into the sentence shown to the user. An EditOutcome is visited and
 * its alternative goes to the TipsText overload for a written edit or for a refusal; a refusal is
 * visited in turn, and the type of its rule picks the Said overload. Nothing here keeps state.
 */
#include "dialog/tips_text.h"

#include "dialog/window_texts.h"
#include "engine/code_page.h"
#include "words/character_words.h"

namespace quelvo {
namespace {

// The character quoted where it shows as one, then its code point.
std::u16string NotStorable(char32_t character) {
  std::u16string text(texts::CharacterNotStorable);
  // A character with no shown form leaves out the quotes too, so the message then names it by its
  // code point alone.
  if (const std::u16string shown = ShownCharacter(character); !shown.empty()) text += u"“" + shown + u"”";
  return text + u"(" + Utf16FromUtf8(CodePointText(character)) + u")!";
}

// Each rule that MapRefusal can hold needs an overload here, or the visit in TipsText does not
// compile.
std::u16string Said(const NoMapSelected&) { return std::u16string(texts::NoMapSelected); }
std::u16string Said(const CharacterNotInCodePage& refusal) { return NotStorable(refusal.character); }
std::u16string Said(const ControlCharacterInName& refusal) { return NotStorable(refusal.character); }
std::u16string Said(const NameTooLong&) { return std::u16string(texts::NameTooLong); }
std::u16string Said(const NameTooShort&) { return std::u16string(texts::NameTooShort); }
std::u16string Said(const NothingToChange&) { return std::u16string(texts::Unchanged); }
std::u16string Said(const RecordTooLarge&) { return std::u16string(texts::RecordTooLarge); }
std::u16string Said(const TableNotWhole&) { return std::u16string(texts::TableNotWhole); }
std::u16string Said(const TableFull&) { return std::u16string(texts::TableFull); }
std::u16string Said(const TableChangedSinceRead&) { return std::u16string(texts::TableChanged); }
std::u16string Said(const ArchiveTooShort&) { return std::u16string(texts::ArchiveTooShort); }
std::u16string Said(const DataAfterTable&) { return std::u16string(texts::DataAfterTable); }

}  // namespace

std::u16string TipsText(const EditWritten& written) {
  if (!written.change.added) return std::u16string(texts::Modified);
  const std::string count = std::to_string(written.maps);
  // The count is plain ASCII digits, so widening char by char is enough: name ABC and 12 maps give
  // ABC12, then the suffix.
  return written.change.name + std::u16string(count.begin(), count.end()) + std::u16string(texts::AppendedSuffix);
}

std::u16string TipsText(const MapRefusal& refusal) {
  return std::visit([](const auto& rule) { return Said(rule); }, refusal);
}

std::u16string TipsText(const EditOutcome& outcome) {
  return std::visit([](const auto& either) { return TipsText(either); }, outcome);
}

}  // namespace quelvo
