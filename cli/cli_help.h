#pragma once

#include <string>
#include <string_view>

#include "cli/cli_texts.h"
#include "cli/command_table.h"

namespace quelvo {

// A command's usage, after "PROGRAM [--archive PATH] ": its name, its
// arguments (the optional ones nested), then each option in brackets, two
// that exclude each other in one: "diff [OLD [NEW]] [--json]".
std::string Usage(const Command& command);

// The help of the program, and of one command, from the table of commands;
// program is the name the usage lines call it by.
std::string MainHelp(const Words& words, std::string_view program);
std::string CommandHelpText(const Words& words, std::string_view program, const Command& command);

}  // namespace quelvo
