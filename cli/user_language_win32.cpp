#include <windows.h>

#include "cli/user_language.h"

namespace quelvo {

// The language the user reads Windows in, whatever the code page of the
// console or the format of dates.
Language UserLanguage() {
  return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_CHINESE ? Language::Chinese : Language::English;
}

}  // namespace quelvo
