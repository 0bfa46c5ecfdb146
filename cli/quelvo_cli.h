#pragma once

#include <string>
#include <vector>

namespace quelvo {

// quelvo-cli with its arguments (the program's name first), all UTF-8;
// returns the exit status.
int RunCli(std::vector<std::string> arguments);

}  // namespace quelvo
