#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_texts.h"

namespace quelvo {

class Session;

// What a person typed after the program's name, as read against the table of
// commands: each value as it was typed, each flag given or not.
struct CommandLine {
  std::optional<std::string> archive;
  std::optional<std::string> xlsx;     // list --xlsx FILE
  std::optional<std::string> name;     // add NAME
  std::optional<std::string> newName;  // modify --name
  std::optional<std::string> music;
  std::optional<std::string> line;
  std::optional<std::string> out;
  std::optional<std::string> listing;
  std::optional<std::string> older;
  std::optional<std::string> newer;
  bool json = false;
  bool csv = false;
  bool shown = false;
  bool hidden = false;
  bool original = false;
  bool dryRun = false;
  bool force = false;
  bool patch = false;    // diff --patch
  bool reverse = false;  // patch --reverse
};

// How an option takes what follows it.
enum class Takes {
  Nothing,   // a flag: --json
  Value,     // an option with a value: --music N, or --music=N
  Argument,  // a word in its place, in the order declared: NAME, LINE
};

// What a value must be: one that is not is a mistake of the arguments.
enum class ValueRule {
  Any,
  Utf8Text,     // whole UTF-8, lest a name be read as something else than meant
  LineNumber,   // a whole number: the map's line in the list
  MusicNumber,  // a whole number, and one the window's box can give (else refused)
  FilePath,     // the path of a file: not empty, not a folder's (ending in a separator)
};

struct OptionDeclaration {
  std::string_view label;  // as the help shows it: "--music N", "LINE"
  Takes takes = Takes::Nothing;
  Text help;
  bool required = false;  // an Argument the command cannot do without
  ValueRule rule = ValueRule::Any;
  bool CommandLine::*flag = nullptr;                         // with Nothing
  std::optional<std::string> CommandLine::*value = nullptr;  // with Value and Argument

  // What is typed to give it: "--music", or the argument's label.
  std::string_view Name() const { return label.substr(0, label.find(' ')); }
  // Whether line gives it: a flag set, a value or an argument there.
  bool GivenIn(const CommandLine& line) const { return flag ? line.*flag : (line.*value).has_value(); }
};

// Two options, by name, of which a command takes one at most.
struct Exclusion {
  std::string_view first;
  std::string_view second;
  Text mistake;
};

struct ExampleHelp {
  std::string_view arguments;  // after the program's name
  Text text;
};

// One command, whole: what it takes (options, required ones, what each must
// be), its help (summary, notes, examples) and the function that runs it. A
// new command is one more entry in Commands() and its texts in each
// language's table.
struct Command {
  std::string_view name;
  Text summary;
  std::vector<OptionDeclaration> options = {};
  std::vector<Exclusion> exclusions = {};
  std::vector<Text> notes = {};
  std::vector<ExampleHelp> examples = {};
  int (*run)(Session& session) = nullptr;  // the exit status
  // Whether it only reads: what it prints is then all it does, and output
  // that cannot be written is its failure. A command that writes a file has
  // done so whatever becomes of its report.
  bool onlyReads = false;
};

// Every command, in the order the help lists them.
const std::vector<Command>& Commands();
const Command* FindCommand(std::string_view name);

// "list, add, modify, ..." for the messages that name them all.
std::string CommandNames();

// The option of every command, beside its own, and the help's.
const OptionDeclaration& ArchiveOption();
inline constexpr std::string_view HelpOption = "--help";
inline constexpr std::string_view ShortHelpOption = "-h";

}  // namespace quelvo
