#include <cstdlib>
#include <string_view>

#include "cli/user_language.h"

namespace quelvo {

// The locale variables in the order in which they decide the language of
// messages; the first one set decides, as for every other program.
Language UserLanguage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return std::string_view(value).starts_with("zh") ? Language::Chinese : Language::English;
  }
  return Language::English;
}

}  // namespace quelvo
