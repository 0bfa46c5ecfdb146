/*
 * Tells whether cell is base damaged by a code page, and which characters that cost. Question
 * marks are tried first, position by position; failing that, base is encoded in one code page and
 * decoded in another to see whether cell comes out.
 */
#include "engine/lost_characters.h"

#include <array>

#include "engine/code_page.h"

namespace quelvo {
namespace {

// character added to characters unless they hold it already.
void AddOnce(std::u32string& characters, char32_t character) {
  if (characters.find(character) == std::u32string::npos) characters += character;
}

std::u32string QuestionMarksFor(std::u16string_view cell, std::u16string_view base) {
  // Compared by code point, so a surrogate pair lines up with a single '?'.
  const std::u32string shown = CodePointsOf(cell), read = CodePointsOf(base);
  if (shown.size() != read.size()) return {};
  std::u32string lost;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == read[i]) continue;
    // One difference of another kind empties the result: "Crème" as "Cr?me" loses è, but as
    // "Cr?ma" it reports nothing.
    if (shown[i] != U'?' || read[i] < 0x80) return {};
    AddOnce(lost, read[i]);
  }
  return lost;
}

// The code pages a listing is written and read in: the file's, and the one
// a program took it for.
std::array<const CodePage*, 3> CodePagesOfFiles() {
  static const CodePage utf8("utf-8");
  static const CodePage western("1252");
  return {&utf8, &western, &ArchiveCodePage()};
}

std::u32string BeyondAscii(std::u16string_view text) {
  std::u32string characters;
  for (char32_t character : CodePointsOf(text))
    if (character > 0x7F) AddOnce(characters, character);
  return characters;
}

bool ReadInAnotherCodePage(std::u16string_view cell, std::u16string_view base) {
  const auto pages = CodePagesOfFiles();
  for (const CodePage* written : pages) {
    const EncodedText bytes = written->Encode(base);
    // A page that cannot hold all of base is passed over as the one written in.
    if (!bytes.complete) continue;
    for (const CodePage* read : pages)
      if (read->number() != written->number() && read->Decode(bytes.bytes).text == cell) return true;
  }
  return false;
}

}  // namespace

LostCharacters CharactersLost(std::u16string_view cell, std::u16string_view base) {
  if (cell == base) return {};
  if (std::u32string lost = QuestionMarksFor(cell, base); !lost.empty()) return {CharacterLoss::QuestionMarks, lost};
  // Misread bytes have no position-by-position match, so every character of base beyond ASCII is
  // reported.
  if (ReadInAnotherCodePage(cell, base)) return {CharacterLoss::OtherCodePage, BeyondAscii(base)};
  return {};
}

}  // namespace quelvo
