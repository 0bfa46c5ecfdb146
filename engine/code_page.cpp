#include "engine/code_page.h"

#include <cstdlib>

namespace quelvo {

EncodedText CodePage::Encode(std::u16string_view text) const {
  EncodedText encoded = ConvertToBytes(text);
  if (encoded.complete) {
    const DecodedText back = Decode(encoded.bytes);
    encoded.complete = back.clean && back.text == text;
  }
  return encoded;
}

const CodePage& ArchiveCodePage() {
  static const CodePage page([] {
    const char* chosen = std::getenv("QUELVO_CODEPAGE");
    return std::string(chosen && *chosen ? chosen : DefaultArchiveCodePage);
  }());
  return page;
}

}  // namespace quelvo
