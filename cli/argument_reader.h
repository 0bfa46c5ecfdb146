#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/cli_texts.h"
#include "cli/command_table.h"

namespace quelvo {

// What the arguments ask for: a command to run on the command line read,
// the help of a command (or of the program, with none), or nothing, for a
// mistake in them, with the exit status it ends in.
struct CommandToRun {
  const Command* command = nullptr;
  CommandLine line;
};

struct HelpAsked {
  const Command* command = nullptr;
};

struct ArgumentMistake {
  Text text;
  std::vector<std::string> fills;
  int status = 0;
};

using ArgumentsRead = std::variant<CommandToRun, HelpAsked, ArgumentMistake>;

// Reads the arguments after the program's name by the table of commands:
// the command, wherever it stands among its options; an option as --name
// VALUE or --name=VALUE (the last given counts), a flag alone; words after
// "--" are arguments, whatever they look like, and so is a negative number.
// program is the name the messages call the program by.
ArgumentsRead ReadArguments(std::span<const std::string> arguments, std::string_view program);

// A whole number as a person types it: an optional sign and digits, nothing
// else; one too large for any use stops at a bound far outside every range.
std::optional<long long> WholeNumber(std::string_view text);

}  // namespace quelvo
