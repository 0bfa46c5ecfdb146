/*
 * Tells whether a Windows error means a missing file or folder.
 */
#include <windows.h>

#include "engine/file_error.h"

namespace quelvo {

bool SystemErrorMeansNoSuchFile(int systemError) {
  return systemError == ERROR_FILE_NOT_FOUND || systemError == ERROR_PATH_NOT_FOUND;
}

}  // namespace quelvo
