#pragma once

#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quelvo {

// Texts cross between the window (UTF-16) and the archive (bytes in the code
// page the game was made for). Nothing is replaced silently in the direction
// of the archive: a character the code page lacks is reported.
struct EncodedText {
  std::string bytes;      // without a terminating zero
  bool complete = true;   // false when some character had no form in the code page
};

struct DecodedText {
  std::u16string text;
  bool clean = true;      // false when some bytes were no valid text and were replaced
};

// The code pages a game's archive can be in: the Windows ANSI code pages
// (each with Microsoft's own table, on every system) and UTF-8 (65001). All
// of them keep ASCII as it is and never put a zero byte inside a text;
// stateful, escape-based and wide encodings are none of them.
std::span<const int> SupportedCodePages();

// Why a value does not name a code page.
enum class CodePageFault {
  Empty,    // set, but empty or only blanks
  Unknown,  // no supported code page has this number or name
};

// A code page value that was refused: what was given, and why.
class CodePageRefused : public std::runtime_error {
 public:
  CodePageRefused(CodePageFault fault, std::string value)
      : std::runtime_error("code page refused"), fault_(fault), value_(std::move(value)) {}
  CodePageFault fault() const { return fault_; }
  const std::string& value() const { return value_; }

 private:
  CodePageFault fault_;
  std::string value_;
};

// The code page a value names, alike on every system: its number ("936"),
// "cp936" or "windows-936", or a usual name ("gbk", "big5", "shift_jis",
// "utf-8"); letters in either case, blanks around it ignored. nullopt when it
// names no supported code page.
std::optional<int> CodePageNumber(std::string_view value);

class CodePage {
 public:
  // Opens the code page a value names (see CodePageNumber); raises
  // CodePageRefused when it names none.
  explicit CodePage(std::string_view value);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  // complete is true only when the bytes read back as text itself: a
  // character dropped on the way (as ICU drops U+200B) or written as bytes
  // that read as another character, or as none, is not stored as itself.
  EncodedText Encode(std::u16string_view text) const;
  // Bytes that are no text show as U+FFFD each, the same on every system:
  // from each byte on, the shortest run of bytes that is one character is
  // read, and a byte that begins none is U+FFFD (so a lead byte before a
  // byte that cannot follow it stands alone, and that byte is read afresh).
  DecodedText Decode(std::string_view bytes) const;
  // The Windows code page number, and the same as text ("936").
  int number() const { return number_; }
  const std::string& name() const { return name_; }

 private:
  struct Converter;  // the system's own, defined beside each implementation
  struct Number {
    int value;
  };
  // Opens the system's own converter for a supported code page.
  explicit CodePage(Number number);
  // The system's own conversion to bytes, which reports a character it has
  // no form for but not one it drops or changes.
  EncodedText ConvertToBytes(std::u16string_view text) const;
  // The system's own conversion to text; nullopt when some byte is no text
  // (a lead byte alone included).
  std::optional<std::u16string> ConvertToText(std::string_view bytes) const;

  int number_;
  std::string name_;
  std::unique_ptr<Converter> converter_;
};

// The archive's code page: GBK (Windows code page 936) when QUELVO_CODEPAGE
// is not set, else the one it names (an empty value is refused). Opened on
// first use; raises CodePageRefused then, and at every later use.
const CodePage& ArchiveCodePage();
// GBK.
inline constexpr int DefaultArchiveCodePage = 936;
inline constexpr int Utf8CodePage = 65001;

// Whether text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

std::string Utf8FromUtf16(std::u16string_view text);
// C0 and C1 controls, and DEL between them: characters no name may hold,
// and that nothing shows a person as they are (a terminal would obey them).
constexpr bool IsControlCharacter(char32_t c) { return c < U' ' || (c >= 0x7F && c <= 0x9F); }
bool HoldsControlCharacter(std::u16string_view text);
// text with each control character shown as U+FFFD, as bytes that are no
// text are.
std::u16string WithoutControlCharacters(std::u16string text);
// The characters of a UTF-16 text; half a surrogate pair stands as itself.
std::u32string CodePointsOf(std::u16string_view text);
std::u16string Utf16FromUtf8(std::string_view text);

}  // namespace quelvo
