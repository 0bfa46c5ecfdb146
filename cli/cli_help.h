#pragma once

#include <string>
#include <string_view>

#include "cli/cli_texts.h"
#include "cli/command_table.h"

namespace quelvo {

// The help of the program, and of one command, from the table of commands;
// program is the name the usage lines call it by.
std::string MainHelp(const Words& words, std::string_view program);
std::string CommandHelpText(const Words& words, std::string_view program, const Command& command);

}  // namespace quelvo
