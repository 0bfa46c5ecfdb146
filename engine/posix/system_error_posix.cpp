#include <cstring>

#include "engine/file_error.h"

namespace quelvo {

std::string SystemErrorText(int systemError) { return std::strerror(systemError); }

}  // namespace quelvo
