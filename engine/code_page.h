#pragma once

#include <memory>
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

class CodePage {
 public:
  // Opens the code page by name: on Linux an ICU converter name
  // ("windows-936"), on Windows a code page number ("936"). Raises
  // std::runtime_error when the system knows no such code page or it is not
  // a byte code page (texts in the archive end in one zero byte, which an
  // encoding of wider units breaks).
  explicit CodePage(const std::string& name);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  // complete is true only when the bytes read back as text itself: a
  // character dropped on the way (as ICU drops U+200B) or written as bytes
  // that read as another character, or as none, is not stored as itself.
  EncodedText Encode(std::u16string_view text) const;
  // Bytes that are no text show as U+FFFD each, the same on every system.
  DecodedText Decode(std::string_view bytes) const;
  const std::string& name() const { return name_; }

 private:
  // The system's own conversion to bytes, which reports a character it has
  // no form for but not one it drops or changes.
  EncodedText ConvertToBytes(std::u16string_view text) const;

  struct Converter;  // the system's own, defined beside each implementation
  std::string name_;
  std::unique_ptr<Converter> converter_;
};

// The archive's code page: GBK (Windows code page 936), or the one named by
// QUELVO_CODEPAGE. Opened on first use.
const CodePage& ArchiveCodePage();
// GBK, in the system's own name for it.
extern const char* const DefaultArchiveCodePage;

// Whether text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

std::string Utf8FromUtf16(std::u16string_view text);
std::u16string Utf16FromUtf8(std::string_view text);

}  // namespace quelvo
