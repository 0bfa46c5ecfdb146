#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_texts.h"

namespace quelvo {

// What --help says of one command. A new command is one more entry here and
// its texts in each language's table.
struct OptionHelp {
  std::string_view label;  // "--music N", "LINE"
  Text text;
};

struct ExampleHelp {
  std::string_view arguments;  // after the program's name
  Text text;
};

struct CommandHelp {
  std::string_view name;
  std::string_view usage;  // after "PROGRAM [--archive PATH] "
  Text summary;
  std::vector<OptionHelp> options;
  std::vector<Text> notes;
  std::vector<ExampleHelp> examples;
};

// Every command, in the order the help lists them.
const std::vector<CommandHelp>& Commands();
const CommandHelp* FindCommand(std::string_view name);

// "list, add, modify, ..." for the messages that name them all.
std::string CommandNames();

// The options of every command, beside its own.
inline constexpr std::string_view ArchiveOption = "--archive";

// The help of the program, and of one command; program is the name the
// usage lines call it by.
std::string MainHelp(const Words& words, std::string_view program);
std::string CommandHelpText(const Words& words, std::string_view program, const CommandHelp& command);

}  // namespace quelvo
