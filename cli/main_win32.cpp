#include <string>
#include <vector>

#include "cli/quelvo_cli.h"
#include "engine/code_page.h"

// Windows hands the arguments over as UTF-16, so that every name arrives
// whole whatever the system's code page.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i)
    arguments.push_back(quelvo::Utf8FromUtf16(reinterpret_cast<const char16_t*>(argv[i])));
  return quelvo::RunCli(std::move(arguments));
}
