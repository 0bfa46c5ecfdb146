# The Windows build: the same engine, dialog logic and quelvo-cli, on the
# system's own file, code page and window calls (no Qt, no ICU), cross-built
# with mingw-w64 and tested under Wine.

# _POSIX_THREAD_SAFE_FUNCTIONS: mingw then offers localtime_r, as Linux does.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
                        _POSIX_THREAD_SAFE_FUNCTIONS=200112L)

# The header-only JSON library comes from the host's include folder, which
# the cross compiler must not see whole: a folder of links to just it.
set(QUELVO_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${QUELVO_HOST_HEADERS})
foreach(library nlohmann)
  if(NOT EXISTS ${QUELVO_HOST_HEADERS}/${library})
    file(CREATE_LINK /usr/include/${library} ${QUELVO_HOST_HEADERS}/${library} SYMBOLIC)
  endif()
endforeach()
add_library(host_headers INTERFACE)
target_include_directories(host_headers SYSTEM INTERFACE ${QUELVO_HOST_HEADERS})

# The shipped programs carry no symbols.
add_link_options($<$<CONFIG:Release>:-s>)

enable_language(RC)
add_subdirectory(engine)
add_subdirectory(words)
add_subdirectory(dialog)
add_subdirectory(res)
add_subdirectory(app)
add_subdirectory(cli)

# The package: both programs, the sample skin and a short readme in one zip,
# build-windows/Quelvo-<version>-windows-x64.zip, every file at its root, so
# that unzipping it into the game's folder puts the programs beside
# Korvel.res.
set(QUELVO_PACKAGE Quelvo-${PROJECT_VERSION}-windows-x64)
set(QUELVO_PACKAGE_ZIP ${CMAKE_BINARY_DIR}/${QUELVO_PACKAGE}.zip)
set(package_dir ${CMAKE_BINARY_DIR}/package/${QUELVO_PACKAGE})
# UTF-8 with its byte-order mark and CRLF line ends: Notepad of every
# Windows, and `type` in a console, read it as UTF-8.
configure_file(res/README-windows.txt ${CMAKE_BINARY_DIR}/package/README.txt @ONLY NEWLINE_STYLE CRLF)
add_custom_command(
  OUTPUT ${QUELVO_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_dir} ${QUELVO_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quelvo> $<TARGET_FILE:quelvo-cli> $<TARGET_FILE:sample_skin>
          ${CMAKE_BINARY_DIR}/package/README.txt ${package_dir}
  COMMAND ${CMAKE_COMMAND} -E chdir ${package_dir} ${CMAKE_COMMAND} -E tar cf ${QUELVO_PACKAGE_ZIP} --format=zip
          quelvo.exe quelvo-cli.exe $<TARGET_FILE_NAME:sample_skin> README.txt
  DEPENDS quelvo quelvo-cli sample_skin ${CMAKE_BINARY_DIR}/package/README.txt
  COMMENT "Packing ${QUELVO_PACKAGE}.zip")
add_custom_target(package_zip ALL DEPENDS ${QUELVO_PACKAGE_ZIP})

if(QUELVO_BUILD_TESTS)
  enable_testing()
  # GoogleTest from the source Debian's googletest package installs, built
  # with the cross compiler.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Unoptimised, as the tests' own code is.
  target_compile_options(gtest PRIVATE -O0)
  target_compile_options(gtest_main PRIVATE -O0)
  include(GoogleTest)
  add_subdirectory(tests)
endif()
