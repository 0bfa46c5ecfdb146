# The libraries behind the listing as a workbook: minizip and expat read one
# (workbook_reading), libxlsxwriter writes one (workbook_writing). On Linux
# Debian's packages; for Windows the same libraries, cross-built from
# Debian's sources by scripts/windows-libraries.sh into
# QUELVO_WINDOWS_LIBRARIES (scripts/build-windows.sh does it first).
include_guard(GLOBAL)

if(WIN32)
  set(workbook_libraries_hint "run scripts/build-windows.sh, which cross-builds them into ${QUELVO_WINDOWS_LIBRARIES}")
  # Debian's mingw-w64 zlib, linked into the programs as the rest is: no
  # zlib1.dll to ship beside them.
  find_library(zlib_library libz.a)
  find_path(minizip_include unzip.h PATH_SUFFIXES minizip)
  find_path(expat_include expat.h)
  find_path(xlsxwriter_include xlsxwriter.h)
  find_library(minizip_library minizip)
  find_library(expat_library expat)
  find_library(xlsxwriter_library xlsxwriter)
  foreach(found zlib_library minizip_include expat_include xlsxwriter_include minizip_library expat_library
          xlsxwriter_library)
    if(NOT ${found})
      message(FATAL_ERROR "${found} not found for the Windows build: ${workbook_libraries_hint}")
    endif()
  endforeach()
  # Each static library with what it needs after it, so that the linker
  # finds every symbol whatever order the targets come in.
  add_library(minizip_static STATIC IMPORTED)
  set_target_properties(minizip_static PROPERTIES IMPORTED_LOCATION ${minizip_library}
                        INTERFACE_INCLUDE_DIRECTORIES ${minizip_include} INTERFACE_LINK_LIBRARIES ${zlib_library})
  add_library(expat_static STATIC IMPORTED)
  # expat built static: its functions are not imported from a DLL.
  set_target_properties(expat_static PROPERTIES IMPORTED_LOCATION ${expat_library}
                        INTERFACE_INCLUDE_DIRECTORIES ${expat_include} INTERFACE_COMPILE_DEFINITIONS XML_STATIC)
  add_library(xlsxwriter_static STATIC IMPORTED)
  set_target_properties(xlsxwriter_static PROPERTIES IMPORTED_LOCATION ${xlsxwriter_library}
                        INTERFACE_INCLUDE_DIRECTORIES ${xlsxwriter_include} INTERFACE_LINK_LIBRARIES minizip_static)
  add_library(workbook_reading INTERFACE)
  target_link_libraries(workbook_reading INTERFACE expat_static minizip_static)
  add_library(workbook_writing INTERFACE)
  target_link_libraries(workbook_writing INTERFACE xlsxwriter_static)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(minizip REQUIRED IMPORTED_TARGET minizip)
  pkg_check_modules(expat REQUIRED IMPORTED_TARGET expat)
  add_library(workbook_reading INTERFACE)
  target_link_libraries(workbook_reading INTERFACE PkgConfig::minizip PkgConfig::expat)
  # The fuzz-only build has no quelvo-cli to write a workbook; the sanitizer
  # build with fuzzers has.
  if(NOT QUELVO_FUZZ OR QUELVO_SANITIZE)
    pkg_check_modules(xlsxwriter REQUIRED IMPORTED_TARGET xlsxwriter)
    add_library(workbook_writing INTERFACE)
    target_link_libraries(workbook_writing INTERFACE PkgConfig::xlsxwriter)
  endif()
endif()
