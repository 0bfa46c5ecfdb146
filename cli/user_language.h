#pragma once

#include "words/language.h"

namespace quelvo {

// The language the person running quelvo-cli reads: Chinese when their
// language is Chinese, English otherwise. Each system says it its own way.
Language UserLanguage();

}  // namespace quelvo
