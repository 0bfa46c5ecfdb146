/*
 * Turns the table of commands into usage lines and help pages, so an option declared there appears
 * in the help with no change here. Usage lays out one command, UsageLine sets the program's name
 * and the archive option before it, and the two help functions join such lines with texts in the
 * chosen language. Everything comes back as a string; nothing is printed or kept between calls.
 */
#include "cli/cli_help.h"

#include <algorithm>

namespace quelvo {
namespace {

// Label and text in two columns; a text of several lines keeps its column.
std::string Columns(const std::vector<std::pair<std::string, std::string>>& rows) {
  // The widest label sets the column, so every row is measured before the first is written. size()
  // counts bytes, so columns line up for labels whose characters take one byte and one cell each.
  std::size_t width = 0;
  for (const auto& [label, text] : rows) width = std::max(width, label.size());
  std::string out;
  for (const auto& [label, text] : rows) {
    out += "  " + label + std::string(width - label.size() + 2, ' ');
    for (char c : text) {
      out += c;
      // The 4 is the indent of two plus the gap of two: with a widest label of 10, each text line
      // starts after 14 characters.
      if (c == '\n') out += std::string(width + 4, ' ');
    }
    out += '\n';
  }
  return out;
}

std::string UsageLine(std::string_view program, const Command& command) {
  return std::string(program) + " [" + std::string(ArchiveOption().label) + "] " + Usage(command);
}

std::string Examples(const Words& words, std::string_view program, const std::vector<ExampleHelp>& examples) {
  std::string out = words(Text::HelpExamples) + "\n";
  for (const ExampleHelp& example : examples)
    out += "  " + std::string(program) + " " + std::string(example.arguments) + "\n      " + words(example.text) + "\n";
  return out;
}

bool Holds(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The option named and every option it excludes, directly or through
// another: the usage shows them in one pair of brackets.
std::vector<std::string_view> ExcludingEachOther(const Command& command, std::string_view name) {
  std::vector<std::string_view> group{name};
  // The group grows while it is walked, hence the index: push_back may move the elements and would
  // invalidate an iterator. With exclusions A-B and B-C, starting at A adds B, then B adds C.
  // Holds keeps out names already there, which is what ends the loop.
  for (std::size_t i = 0; i < group.size(); ++i)
    for (const Exclusion& exclusion : command.exclusions) {
      if (exclusion.first == group[i] && !Holds(group, exclusion.second)) group.push_back(exclusion.second);
      if (exclusion.second == group[i] && !Holds(group, exclusion.first)) group.push_back(exclusion.first);
    }
  return group;
}

}  // namespace

std::string Usage(const Command& command) {
  std::string usage(command.name);
  std::size_t optional = 0;
  for (const OptionDeclaration& option : command.options) {
    if (option.takes != Takes::Argument) continue;
    usage += option.required ? " " : " [";
    usage += option.label;
    if (!option.required) ++optional;
  }
  // Optional arguments leave their brackets open until here: OLD and NEW give " [OLD [NEW", then
  // "]]". A required argument declared after an optional one would therefore land inside its
  // brackets.
  usage += std::string(optional, ']');
  std::vector<std::string_view> shown;
  for (const OptionDeclaration& option : command.options) {
    if (option.takes == Takes::Argument || Holds(shown, option.Name())) continue;
    const std::vector<std::string_view> group = ExcludingEachOther(command, option.Name());
    std::string bracket;
    // Walks the command's options, not the group, so that members appear in the order they are
    // declared.
    for (const OptionDeclaration& member : command.options)
      if (Holds(group, member.Name())) bracket += (bracket.empty() ? "" : " | ") + std::string(member.label);
    usage += " [" + bracket + "]";
    shown.insert(shown.end(), group.begin(), group.end());
  }
  return usage;
}

std::string MainHelp(const Words& words, std::string_view program) {
  std::string out = words(Text::HelpIntro, {program}) + "\n\n" + words(Text::HelpUsage) + "\n";
  for (const Command& command : Commands()) out += "  " + UsageLine(program, command) + "\n";
  std::vector<std::pair<std::string, std::string>> commands;
  for (const Command& command : Commands()) commands.emplace_back(command.name, words(command.summary));
  out += "\n" + words(Text::HelpCommands) + "\n" + Columns(commands);
  out += "\n" + words(Text::HelpOptions) + "\n" +
         Columns({{std::string(ArchiveOption().label), words(ArchiveOption().help, {program})},
                  {"-h, --help", words(Text::HelpHelpOption)}});
  std::vector<ExampleHelp> examples;
  // Each name listed here must be in the table with at least one example, since neither the
  // pointer nor front() is checked.
  for (std::string_view name : {"list", "modify", "undo"}) examples.push_back(FindCommand(name)->examples.front());
  out += "\n" + Examples(words, program, examples);
  out += "\n" + words(Text::HelpMore, {program}) + "\n" + words(Text::HelpExitStatus) + "\n" +
         words(Text::HelpCodePage) + "\n";
  return out;
}

std::string CommandHelpText(const Words& words, std::string_view program, const Command& command) {
  std::string summary = words(command.summary);
  // Only an ASCII small letter is raised; the first byte of a multi-byte UTF-8 character falls
  // outside the range and stays. front() needs a summary that is not empty.
  if (summary.front() >= 'a' && summary.front() <= 'z') summary.front() = static_cast<char>(summary.front() - 'a' + 'A');
  std::string out = words(Text::HelpUsageLine, {UsageLine(program, command)}) + "\n\n" + summary + "\n\n";
  std::vector<std::pair<std::string, std::string>> options;
  for (const OptionDeclaration& option : command.options) options.emplace_back(option.label, words(option.help));
  options.emplace_back(ArchiveOption().label, words(ArchiveOption().help, {program}));
  options.emplace_back("-h, --help", words(Text::HelpHelpOption));
  out += words(Text::HelpArguments) + "\n" + Columns(options);
  for (Text note : command.notes) out += "\n" + words(note) + "\n";
  out += "\n" + Examples(words, program, command.examples);
  return out;
}

}  // namespace quelvo
