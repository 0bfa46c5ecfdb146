#pragma once

#include <memory>
#include <string>
#include <string_view>

struct UConverter;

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
  // Opens an ICU converter by name; raises std::runtime_error when ICU knows
  // no such converter or it is not a byte-oriented code page (texts in the
  // archive end in one zero byte, which a multi-byte-unit encoding breaks).
  explicit CodePage(const std::string& name);
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  EncodedText Encode(std::u16string_view text) const;
  DecodedText Decode(std::string_view bytes) const;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter_;
};

// The archive's code page: GBK (Windows code page 936), or the ICU converter
// named by QUELVO_CODEPAGE. Opened on first use.
const CodePage& ArchiveCodePage();
inline constexpr const char* DefaultArchiveCodePage = "windows-936";

std::string Utf8FromUtf16(std::u16string_view text);
std::u16string Utf16FromUtf8(std::string_view text);

}  // namespace quelvo
