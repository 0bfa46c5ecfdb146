# Cross-builds the Windows programs (64-bit, x86_64) with Debian's mingw-w64
# and runs what the build and the tests run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUELVO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUELVO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUELVO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QUELVO_MINGW}-windres)

# Only the mingw tree: the host's own headers and libraries break the build.
set(CMAKE_FIND_ROOT_PATH /usr/${QUELVO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# And the libraries cross-built from Debian's sources (scripts/windows-libraries.sh).
if(QUELVO_WINDOWS_LIBRARIES)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QUELVO_WINDOWS_LIBRARIES})
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUELVO_WINDOWS_LIBRARIES)
endif()

# Nothing to install beside the programs: the C and C++ runtimes and the
# threads library go into each executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
