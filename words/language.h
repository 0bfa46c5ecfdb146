#pragma once

namespace quelvo {

// The languages the tool speaks to people in.
enum class Language { English, Chinese };

}  // namespace quelvo
