/*
 * Tests whether an errno value is ENOENT, and nothing else.
 */
#include <cerrno>

#include "engine/file_error.h"

namespace quelvo {

bool SystemErrorMeansNoSuchFile(int systemError) { return systemError == ENOENT; }

}  // namespace quelvo
