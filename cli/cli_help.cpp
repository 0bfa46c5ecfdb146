#include "cli/cli_help.h"

#include <algorithm>

namespace quelvo {
namespace {

const OptionHelp ArchiveHelp{"--archive PATH", Text::HelpArchiveOption};

// Label and text in two columns; a text of several lines keeps its column.
std::string Columns(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::size_t width = 0;
  for (const auto& [label, text] : rows) width = std::max(width, label.size());
  std::string out;
  for (const auto& [label, text] : rows) {
    out += "  " + label + std::string(width - label.size() + 2, ' ');
    for (char c : text) {
      out += c;
      if (c == '\n') out += std::string(width + 4, ' ');
    }
    out += '\n';
  }
  return out;
}

std::string UsageLine(std::string_view program, const CommandHelp& command) {
  return std::string(program) + " [--archive PATH] " + std::string(command.usage);
}

std::string Examples(const Words& words, std::string_view program, const std::vector<ExampleHelp>& examples) {
  std::string out = words(Text::HelpExamples) + "\n";
  for (const ExampleHelp& example : examples)
    out += "  " + std::string(program) + " " + std::string(example.arguments) + "\n      " + words(example.text) + "\n";
  return out;
}

}  // namespace

const std::vector<CommandHelp>& Commands() {
  static const std::vector<CommandHelp> commands = {
      {"list", "list [--json | --csv | --xlsx FILE]", Text::ListSummary,
       {{"--json", Text::ListJson}, {"--csv", Text::ListCsv}, {"--xlsx FILE", Text::ListXlsx}},
       {Text::ListColumns},
       {{"list", Text::ExampleList},
        {"list --json", Text::ExampleListJson},
        {"list --xlsx maps.xlsx", Text::ExampleListXlsx},
        {"list --csv > maps.csv", Text::ExampleListCsv}}},
      {"add", "add NAME [--music N] [--hidden]", Text::AddSummary,
       {{"NAME", Text::AddName}, {"--music N", Text::AddMusic}, {"--hidden", Text::AddHidden}},
       {Text::NameRule},
       {{"add 天空之城 --music 12", Text::ExampleAdd}, {"add 沉睡古墓 --hidden", Text::ExampleAddHidden}}},
      {"modify", "modify LINE [--name NAME] [--music N] [--shown | --hidden]", Text::ModifySummary,
       {{"LINE", Text::LineArgument},
        {"--name NAME", Text::ModifyName},
        {"--music N", Text::ModifyMusic},
        {"--shown", Text::ModifyShown},
        {"--hidden", Text::ModifyHidden}},
       {Text::NameRule},
       {{"modify 3 --music 7", Text::ExampleModifyMusic}, {"modify 3 --name 新名字 --shown", Text::ExampleModifyName}}},
      {"copy-without", "copy-without LINE [--out PATH]", Text::CopySummary,
       {{"LINE", Text::LineArgument}, {"--out PATH", Text::CopyOut}},
       {Text::CopyNote},
       {{"copy-without 3", Text::ExampleCopy}, {"copy-without 3 --out without3.res", Text::ExampleCopyOut}}},
      {"apply", "apply FILE [--dry-run] [--force]", Text::ApplySummary,
       {{"FILE", Text::ApplyFile}, {"--dry-run", Text::ApplyDryRun}, {"--force", Text::ApplyForce}},
       {Text::ApplyNote},
       {{"list --json > maps.json", Text::ExampleApplyList},
        {"apply --dry-run maps.json", Text::ExampleApplyDryRun},
        {"apply maps.json", Text::ExampleApply},
        {"apply maps.xlsx", Text::ExampleApplyXlsx},
        {"apply maps.csv", Text::ExampleApplyCsv}}},
      {"check", "check [--json]", Text::CheckSummary,
       {{"--json", Text::CheckJson}},
       {Text::CheckNote},
       {{"check", Text::ExampleCheck}}},
      {"diff", "diff [OLD [NEW]] [--json]", Text::DiffSummary,
       {{"OLD", Text::DiffOld}, {"NEW", Text::DiffNew}, {"--json", Text::DiffJson}},
       {Text::DiffNote},
       {{"diff", Text::ExampleDiff},
        {"diff kept-copy.res", Text::ExampleDiffOne},
        {"diff --json Korvel.res.orig modded/Korvel.res", Text::ExampleDiffTwo}}},
      {"undo", "undo [--original]", Text::UndoSummary,
       {{"--original", Text::UndoOriginal}},
       {},
       {{"undo", Text::ExampleUndo}, {"undo --original", Text::ExampleUndoOriginal}}},
  };
  return commands;
}

const CommandHelp* FindCommand(std::string_view name) {
  for (const CommandHelp& command : Commands())
    if (command.name == name) return &command;
  return nullptr;
}

std::string CommandNames() {
  std::string names;
  for (const CommandHelp& command : Commands()) names += (names.empty() ? "" : ", ") + std::string(command.name);
  return names;
}

std::string MainHelp(const Words& words, std::string_view program) {
  std::string out = words(Text::HelpIntro, {program}) + "\n\n" + words(Text::HelpUsage) + "\n";
  for (const CommandHelp& command : Commands()) out += "  " + UsageLine(program, command) + "\n";
  std::vector<std::pair<std::string, std::string>> commands;
  for (const CommandHelp& command : Commands()) commands.emplace_back(command.name, words(command.summary));
  out += "\n" + words(Text::HelpCommands) + "\n" + Columns(commands);
  out += "\n" + words(Text::HelpOptions) + "\n" +
         Columns({{std::string(ArchiveHelp.label), words(ArchiveHelp.text, {program})},
                  {"-h, --help", words(Text::HelpHelpOption)}});
  std::vector<ExampleHelp> examples;
  for (std::string_view name : {"list", "modify", "undo"}) examples.push_back(FindCommand(name)->examples.front());
  out += "\n" + Examples(words, program, examples);
  out += "\n" + words(Text::HelpMore, {program}) + "\n" + words(Text::HelpExitStatus) + "\n" +
         words(Text::HelpCodePage) + "\n";
  return out;
}

std::string CommandHelpText(const Words& words, std::string_view program, const CommandHelp& command) {
  std::string summary = words(command.summary);
  if (summary.front() >= 'a' && summary.front() <= 'z') summary.front() = static_cast<char>(summary.front() - 'a' + 'A');
  std::string out = words(Text::HelpUsageLine, {UsageLine(program, command)}) + "\n\n" + summary + "\n\n";
  std::vector<std::pair<std::string, std::string>> options;
  for (const OptionHelp& option : command.options) options.emplace_back(option.label, words(option.text));
  options.emplace_back(ArchiveHelp.label, words(ArchiveHelp.text, {program}));
  options.emplace_back("-h, --help", words(Text::HelpHelpOption));
  out += words(Text::HelpArguments) + "\n" + Columns(options);
  for (Text note : command.notes) out += "\n" + words(note) + "\n";
  out += "\n" + Examples(words, program, command.examples);
  return out;
}

}  // namespace quelvo
