#include "engine/code_page.h"

#include <cstdlib>

namespace quelvo {

const CodePage& ArchiveCodePage() {
  static const CodePage page([] {
    const char* chosen = std::getenv("QUELVO_CODEPAGE");
    return std::string(chosen && *chosen ? chosen : DefaultArchiveCodePage);
  }());
  return page;
}

}  // namespace quelvo
