/*
 * Holds the command line's grammar as data: each entry joins a command's name to its options, its
 * help texts and the function that runs it. Small helpers build the options, tying each label to a
 * member of CommandLine by a pointer to member, so that a value can be stored or looked for
 * without a case for each command. The vector is built once, on the first call of Commands(), and
 * both the lookup by name and the list of names walk it.
 */
#include "cli/command_table.h"

#include "cli/command_runs.h"

namespace quelvo {
namespace {

using L = CommandLine;

// Sets flag and leaves value null. GivenIn() tests flag first and follows value when flag is null,
// so an option must have one of the two, or a null pointer to member would be followed.
OptionDeclaration Flag(std::string_view label, bool L::*flag, Text help) {
  return {.label = label, .takes = Takes::Nothing, .help = help, .flag = flag};
}

// The label holds the placeholder as well: Name() cuts it at the first space, so "--music N" is
// known as "--music". required stays false, so the command must do without the value, as RunAdd
// takes "0" when no music is given.
OptionDeclaration Value(std::string_view label, std::optional<std::string> L::*value, Text help,
                        ValueRule rule = ValueRule::Any) {
  return {.label = label, .takes = Takes::Value, .help = help, .rule = rule, .value = value};
}

// Arguments are told apart by their order in the entry's options, so OLD must stand before NEW in
// diff. required has no default here: each entry has to say whether its command can run without
// the word.
OptionDeclaration Argument(std::string_view label, std::optional<std::string> L::*value, Text help, bool required,
                           ValueRule rule = ValueRule::Any) {
  return {.label = label, .takes = Takes::Argument, .help = help, .required = required, .rule = rule, .value = value};
}

}  // namespace

// The run functions lean on these entries: RunAdd dereferences line.name untested, and RunApply
// line.listing, because NAME and FILE are declared required; the MusicNumber rule likewise lets
// RunAdd and RunModify unwrap WholeNumber() without a test. Loosening an entry means changing its
// function too.
const std::vector<Command>& Commands() {
  // Members that an entry leaves out keep the defaults of Command: add and undo count as writing
  // because onlyReads stays false.
  static const std::vector<Command> commands = {
      {.name = "list",
       .summary = Text::ListSummary,
       .options = {Flag("--json", &L::json, Text::ListJson), Flag("--csv", &L::csv, Text::ListCsv),
                   Value("--xlsx FILE", &L::xlsx, Text::ListXlsx, ValueRule::FilePath)},
       .exclusions = {{"--json", "--csv", Text::JsonAndCsv},
                      {"--xlsx", "--json", Text::XlsxAndOther},
                      {"--xlsx", "--csv", Text::XlsxAndOther}},
       .notes = {Text::ListColumns},
       .examples = {{"list", Text::ExampleList},
                    {"list --json", Text::ExampleListJson},
                    {"list --xlsx maps.xlsx", Text::ExampleListXlsx},
                    {"list --csv > maps.csv", Text::ExampleListCsv}},
       .run = RunList,
       .onlyReads = true},
      {.name = "add",
       .summary = Text::AddSummary,
       .options = {Argument("NAME", &L::name, Text::AddName, true, ValueRule::Utf8Text),
                   Value("--music N", &L::music, Text::AddMusic, ValueRule::MusicNumber),
                   Flag("--hidden", &L::hidden, Text::AddHidden)},
       .notes = {Text::NameRule},
       .examples = {{"add 天空之城 --music 12", Text::ExampleAdd}, {"add 沉睡古墓 --hidden", Text::ExampleAddHidden}},
       .run = RunAdd},
      {.name = "modify",
       .summary = Text::ModifySummary,
       .options = {Argument("LINE", &L::line, Text::LineArgument, true, ValueRule::LineNumber),
                   Value("--name NAME", &L::newName, Text::ModifyName, ValueRule::Utf8Text),
                   Value("--music N", &L::music, Text::ModifyMusic, ValueRule::MusicNumber),
                   Flag("--shown", &L::shown, Text::ModifyShown), Flag("--hidden", &L::hidden, Text::ModifyHidden)},
       .exclusions = {{"--shown", "--hidden", Text::ShownAndHidden}},
       .notes = {Text::NameRule},
       .examples = {{"modify 3 --music 7", Text::ExampleModifyMusic},
                    {"modify 3 --name 新名字 --shown", Text::ExampleModifyName}},
       .run = RunModify},
      {.name = "copy-without",
       .summary = Text::CopySummary,
       .options = {Argument("LINE", &L::line, Text::LineArgument, true, ValueRule::LineNumber),
                   Value("--out PATH", &L::out, Text::CopyOut, ValueRule::FilePath)},
       .notes = {Text::CopyNote},
       .examples = {{"copy-without 3", Text::ExampleCopy}, {"copy-without 3 --out without3.res", Text::ExampleCopyOut}},
       .run = RunCopyWithout},
      {.name = "apply",
       .summary = Text::ApplySummary,
       .options = {Argument("FILE", &L::listing, Text::ApplyFile, true, ValueRule::FilePath), Flag("--dry-run", &L::dryRun, Text::ApplyDryRun),
                   Flag("--force", &L::force, Text::ApplyForce)},
       .notes = {Text::ApplyNote},
       .examples = {{"list --json > maps.json", Text::ExampleApplyList},
                    {"apply --dry-run maps.json", Text::ExampleApplyDryRun},
                    {"apply maps.json", Text::ExampleApply},
                    {"apply maps.xlsx", Text::ExampleApplyXlsx},
                    {"apply maps.csv", Text::ExampleApplyCsv}},
       .run = RunApply},
      {.name = "check",
       .summary = Text::CheckSummary,
       .options = {Flag("--json", &L::json, Text::CheckJson)},
       .notes = {Text::CheckNote},
       .examples = {{"check", Text::ExampleCheck}},
       .run = RunCheck,
       .onlyReads = true},
      {.name = "diff",
       .summary = Text::DiffSummary,
       .options = {Argument("OLD", &L::older, Text::DiffOld, false, ValueRule::FilePath),
                   Argument("NEW", &L::newer, Text::DiffNew, false, ValueRule::FilePath),
                   Flag("--json", &L::json, Text::DiffJson), Flag("--patch", &L::patch, Text::DiffPatch)},
       .exclusions = {{"--json", "--patch", Text::JsonAndPatch}},
       .notes = {Text::DiffNote},
       .examples = {{"diff", Text::ExampleDiff},
                    {"diff kept-copy.res", Text::ExampleDiffOne},
                    {"diff --json Korvel.res.orig modded/Korvel.res", Text::ExampleDiffTwo},
                    {"diff --patch > mod.json", Text::ExampleDiffPatch}},
       .run = RunDiff,
       .onlyReads = true},
      {.name = "patch",
       .summary = Text::PatchSummary,
       .options = {Argument("FILE", &L::listing, Text::PatchFile, true, ValueRule::FilePath),
                   Flag("--dry-run", &L::dryRun, Text::PatchDryRun), Flag("--reverse", &L::reverse, Text::PatchReverse),
                   Flag("--force", &L::force, Text::PatchForce)},
       .notes = {Text::PatchNote},
       .examples = {{"patch --dry-run mod.json", Text::ExamplePatchDryRun},
                    {"patch mod.json", Text::ExamplePatch},
                    {"patch --reverse mod.json", Text::ExamplePatchReverse}},
       .run = RunPatch},
      {.name = "undo",
       .summary = Text::UndoSummary,
       .options = {Flag("--original", &L::original, Text::UndoOriginal)},
       .examples = {{"undo", Text::ExampleUndo}, {"undo --original", Text::ExampleUndoOriginal}},
       .run = RunUndo},
  };
  return commands;
}

// The match is exact and case-sensitive: "list" is found, "List" gives null. The pointer stays
// good after the call, since the vector is static and const.
const Command* FindCommand(std::string_view name) {
  for (const Command& command : Commands())
    if (command.name == name) return &command;
  return nullptr;
}

std::string CommandNames() {
  std::string names;
  // The separator goes before each name but the first: names is empty at "list", then grows to
  // "list, add".
  for (const Command& command : Commands()) names += (names.empty() ? "" : ", ") + std::string(command.name);
  return names;
}

// A static, because callers get a reference, and the declaration that Value() returns would not
// outlive the call.
const OptionDeclaration& ArchiveOption() {
  static const OptionDeclaration archive = Value("--archive PATH", &L::archive, Text::HelpArchiveOption, ValueRule::FilePath);
  return archive;
}

}  // namespace quelvo
