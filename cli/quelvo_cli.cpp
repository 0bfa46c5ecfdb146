// quelvo-cli: the map table of Korvel.res from the command line, with the same
// engine, rules and texts as the window, in the user's language.
#include "cli/quelvo_cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "cli/archive_report.h"
#include "cli/cli_help.h"
#include "cli/cli_texts.h"
#include "cli/console.h"
#include "cli/diff_report.h"
#include "cli/listing_file.h"
#include "cli/listing_xlsx.h"
#include "cli/map_listing.h"
#include "cli/user_language.h"
#include "engine/apply_listing.h"
#include "engine/archive_check.h"
#include "engine/archive_diff.h"
#include "engine/code_page.h"
#include "engine/file_error.h"
#include "engine/file_error_words.h"
#include "engine/map_edits.h"
#include "engine/result_texts.h"

namespace quelvo {
namespace {

// Exit status: 0 done, 1 the edit was refused, 2 anything else went wrong.
enum Exit { Done = 0, Refused = 1, Failed = 2 };

struct Options {
  // Korvel.res beside quelvo-cli, named as messages show it: the same file,
  // without the doubled separator that finding it leaves in its path.
  std::string archive = ShownPathText(ArchivePath());
  bool archiveGiven = false;
  bool json = false;
  bool csv = false;
  std::optional<std::string> xlsx;
  std::optional<std::string> name;
  std::optional<std::string> newName;
  std::optional<std::string> music;
  std::optional<std::string> line;
  std::optional<std::string> out;
  std::optional<std::string> listing;
  bool shown = false;
  bool hidden = false;
  bool original = false;
  bool dryRun = false;
  bool force = false;
  std::optional<std::string> older;
  std::optional<std::string> newer;
};

// A whole number as a person types it: an optional sign and digits, nothing
// else; one too large for any use stops at a bound far outside every range.
std::optional<long long> WholeNumber(std::string_view text) {
  std::size_t at = text.starts_with('-') || text.starts_with('+') ? 1 : 0;
  if (at == text.size()) return std::nullopt;
  long long value = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return std::nullopt;
    value = std::min(value * 10 + (text[at] - '0'), 1'000'000'000'000LL);
  }
  return text.starts_with('-') ? -value : value;
}

std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The name a person most likely meant by typed: the only one it begins, or
// the one a slip or two of the keyboard away.
std::optional<std::string> Nearest(std::string_view typed, const std::vector<std::string>& names) {
  std::vector<std::string> begun;
  for (const std::string& name : names)
    if (typed.size() >= 2 && name.starts_with(typed)) begun.push_back(name);
  if (begun.size() == 1) return begun.front();
  const std::size_t slips = typed.size() <= 4 ? 1 : 2;
  std::optional<std::string> nearest;
  std::size_t best = slips + 1;
  for (const std::string& name : names)
    if (const std::size_t distance = Distance(typed, name); distance < best) {
      best = distance;
      nearest = name;
    }
  return nearest;
}

class Cli {
 public:
  Cli(Words words, std::string program) : words_(std::move(words)), program_(std::move(program)) {}

  int Run(std::vector<std::string> arguments);

 private:
  int Say(std::u16string_view text, Exit status) const { return Print(Utf8FromUtf16(text), status); }
  int Print(const std::string& text, Exit status) const {
    (status == Done ? PrintOut : PrintErr)(text + '\n');
    return status;
  }
  std::string Command(std::string_view name) const { return program_ + " " + std::string(name); }

  std::string FileProblemText(const std::filesystem::path& path, FileAction action, const FileProblem& problem,
                              const std::filesystem::path& detail = {}) const;
  int ArchiveNotOpened(std::u16string_view windowText, const FileProblem& problem) const;
  int NotAnArchive() const { return Print(words_(Text::NotAnArchive, {options_.archive}), Refused); }
  void PrintNotes(const EditNotes& notes) const;
  int Report(const EditResult& result) const;
  std::optional<int> LineRefusal(const MapTable& table, int& slot) const;
  std::optional<int> Load(MapTable& table, std::u16string_view missingText) const;

  int ParseError(const CLI::App& app, const CLI::ParseError& error) const;
  std::optional<int> ArgumentMistake(const CLI::App& app) const;
  std::optional<int> MusicMistake(std::int32_t& music) const;

  int List(MapTable& table) const;
  int ListWorkbook(const MapTable& table) const;
  int Add(MapTable& table) const;
  int Modify(MapTable& table) const;
  int CopyWithout(MapTable& table) const;
  int Check() const;
  int Apply(MapTable& table) const;
  int Diff() const;
  int Undo() const;

  Words words_;
  std::string program_;
  Options options_;
  std::int32_t music_ = 0;
};

std::string Cli::FileProblemText(const std::filesystem::path& path, FileAction action, const FileProblem& problem,
                                 const std::filesystem::path& detail) const {
  std::string doing = ActionWords(action, words_.language(), PathText(detail));
  // The Chinese words leave the second file to a line of its own in the
  // window; on one line it follows them.
  if (words_.language() == Language::Chinese && !detail.empty()) doing += "（" + PathText(detail) + "）";
  return words_(Text::FileProblemLine, {PathText(path), doing, CauseWords(problem, words_.language())});
}

// The window's text for an archive that is not there, then the file and the
// cause. The window's text tells to put the tool beside Korvel.res: it is
// left out when the archive was named with --archive, and for an archive that
// is there but cannot be read, where it would mislead.
int Cli::ArchiveNotOpened(std::u16string_view windowText, const FileProblem& problem) const {
  if (IsNoSuchFile(problem) && !(options_.archiveGiven && windowText == texts::ArchiveMissing))
    Say(windowText, Failed);
  return Print(FileProblemText(PathFromUtf8(options_.archive), FileAction::Open, problem), Failed);
}

// What a person should know about an edit that succeeded.
void Cli::PrintNotes(const EditNotes& notes) const {
  if (notes.groupNotKept) PrintErr(words_(Text::NoteGroup, {options_.archive}) + "\n");
  if (notes.otherNamesKeepOldBytes) PrintErr(words_(Text::NoteHardLinks, {options_.archive}) + "\n");
  if (notes.mayNotSurvivePowerFailure) PrintErr(words_(Text::NoteNotSynced, {options_.archive}) + "\n");
  if (const auto& kept = notes.previousArchiveKept)
    PrintErr(words_(Text::NotePreviousKept, {options_.archive, PathText(kept->backup), PathText(kept->keptAs)}) + "\n");
}

int Cli::Report(const EditResult& result) const {
  switch (result.status) {
    case EditStatus::Written:
      PrintNotes(result.notes);
      return Say(result.text, Done);
    case EditStatus::Refused:
      // The window's text for it names Korvel.res; the archive may be another file.
      if (result.text == texts::ArchiveTooShort) return NotAnArchive();
      return Say(result.text, Refused);
    case EditStatus::ArchiveNotOpened: return ArchiveNotOpened(result.text, result.openProblem);
  }
  return Failed;
}

// LINE as a slot of the loaded table, or the refusal: like the window with no
// map selected, nothing is done.
std::optional<int> Cli::LineRefusal(const MapTable& table, int& slot) const {
  const long long line = *WholeNumber(*options_.line);
  if (line >= 1 && line <= table.count) {
    slot = static_cast<int>(line) - 1;
    return std::nullopt;
  }
  return Print(words_(Text::LineNamesNoMap, {*options_.line, words_.Count(Text::MapsOne, Text::MapsMany, table.count)}),
               Refused);
}

// Loads the table for a command that only reads it; the exit status when
// the archive cannot be opened or is none.
std::optional<int> Cli::Load(MapTable& table, std::u16string_view missingText) const {
  FileProblem openProblem;
  auto archive = ReadableFile::Open(PathFromUtf8(options_.archive), openProblem);
  if (!archive) return ArchiveNotOpened(missingText, openProblem);
  if (archive->size() < LeadingBlock) return NotAnArchive();
  ReadMapTable(table, *archive);
  return std::nullopt;
}

int Cli::List(MapTable& table) const {
  if (auto failed = Load(table, texts::ArchiveMissing)) return *failed;
  if (options_.xlsx) return ListWorkbook(table);
  if (options_.json || options_.csv) {
    PrintData(options_.json ? MapListingJson(table) : MapListingCsv(table));
  } else {
    PrintOut(MapListingText(table));
  }
  if (!table.wholeTableLoaded) PrintErr(words_(Text::NotePartialTable) + "\n");
  return Done;
}

// The listing as a workbook, written whole or not at all, and never over
// the archive or its backups.
int Cli::ListWorkbook(const MapTable& table) const {
  std::string workbook;
  try {
    workbook = MapListingXlsx(table);
  } catch (const WorkbookNotMade& error) {
    return Print(words_(Text::WorkbookNotMade, {*options_.xlsx, error.what()}), Failed);
  }
  const std::filesystem::path out = PathFromUtf8(*options_.xlsx);
  std::vector<FileIdentity> notOver;
  for (const std::filesystem::path& path :
       {PathFromUtf8(options_.archive), BackupPath(PathFromUtf8(options_.archive), Backup::Previous),
        BackupPath(PathFromUtf8(options_.archive), Backup::Original)}) {
    FileProblem ignored;
    if (auto file = ReadableFile::Open(path, ignored)) notOver.push_back(file->identity());
  }
  const std::span<const std::byte> pieces[] = {std::as_bytes(std::span(workbook))};
  if (auto problem = WriteWholeFile(out, pieces, notOver))
    return Print(FileProblemText(out, FileAction::WriteListing, *problem), Failed);
  if (!table.wholeTableLoaded) PrintErr(words_(Text::NotePartialTable) + "\n");
  return Print(words_(Text::ListingXlsxWritten, {*options_.xlsx, words_.Count(Text::MapsOne, Text::MapsMany, table.count)}),
               Done);
}

int Cli::Add(MapTable& table) const {
  return Report(AppendMap(table, PathFromUtf8(options_.archive), Utf16FromUtf8(*options_.name),
                          Utf16FromUtf8(std::to_string(music_)), !options_.hidden));
}

int Cli::Modify(MapTable& table) const {
  // The table is read under the lock that the write holds, so that no other
  // edit can land between the two.
  FileProblem openProblem;
  auto edit = FileEdit::Begin(PathFromUtf8(options_.archive), openProblem);
  if (!edit) return ArchiveNotOpened(texts::ArchiveMissing, openProblem);
  if (edit->size() < LeadingBlock) return NotAnArchive();
  ReadMapTable(table, edit->file());
  int slot = 0;
  if (auto refused = LineRefusal(table, slot)) return *refused;
  const MapRecord& record = table.records[slot];
  // What is not given keeps the map's own value: its name as the list shows
  // it, its music number and its visibility word, whatever number that is.
  const std::u16string name = options_.newName ? Utf16FromUtf8(*options_.newName)
                                               : ArchiveCodePage().Decode(SlotText(table.nameTable[slot])).text;
  const std::string music = std::to_string(options_.music ? music_ : record.musicId());
  const std::int32_t visibility = options_.shown    ? ShownVisibility
                                  : options_.hidden ? HiddenVisibility
                                                    : record.visibility();
  return Report(ModifyMapVisibility(table, *edit, slot, name, Utf16FromUtf8(music), visibility));
}

int Cli::CopyWithout(MapTable& table) const {
  if (auto failed = Load(table, texts::CopyArchiveMissing)) return *failed;
  int slot = 0;
  if (auto refused = LineRefusal(table, slot)) return *refused;
  // buf.res beside the archive, as the window writes it beside its own.
  const std::filesystem::path out = options_.out              ? PathFromUtf8(*options_.out)
                                    : options_.archiveGiven ? PathFromUtf8(options_.archive).parent_path() / "buf.res"
                                                              : PathFromUtf8(ShownPathText(CopyPath()));
  const CopyResult result = WriteCopyWithoutMap(table, PathFromUtf8(options_.archive), out, slot);
  switch (result.status) {
    case CopyOutcome::Written:
      return Print(words_(Text::CopyWritten, {PathText(out), std::to_string(slot + 1)}), Done);
    case CopyOutcome::ArchiveNotOpened: return ArchiveNotOpened(texts::CopyArchiveMissing, result.problem);
    case CopyOutcome::TableNotWhole: return Say(texts::TableNotWhole, Refused);
    case CopyOutcome::CopyNotCreated:
      Say(texts::CopyNotCreated, Failed);
      return Print(FileProblemText(out, FileAction::WriteCopy, result.problem), Failed);
  }
  return Failed;
}

// Exit 0 with nothing to report, 1 with findings, 2 when the archive cannot
// be read. Never writes.
int Cli::Check() const {
  FileProblem openProblem;
  auto archive = ReadableFile::Open(PathFromUtf8(options_.archive), openProblem);
  if (!archive) return ArchiveNotOpened(texts::ArchiveMissing, openProblem);
  ArchiveReport report = CheckArchive(*archive);
  report.leftovers = FindLeftovers(PathFromUtf8(options_.archive));
  if (options_.json) {
    PrintData(ArchiveReportJson(options_.archive, report));
  } else {
    PrintOut(ArchiveReportText(options_.archive, report, words_));
  }
  return report.empty() ? Done : Refused;
}

// Applies a whole edited listing in one write; exit 1, nothing written, when
// any entry is refused, 2 when the file is no listing.
int Cli::Apply(MapTable& table) const {
  const std::string& file = *options_.listing;
  std::string text;
  {
    FileProblem problem;
    auto listingFile = ReadableFile::Open(PathFromUtf8(file), problem);
    if (!listingFile) return Print(FileProblemText(PathFromUtf8(file), FileAction::Open, problem), Failed);
    text.resize(static_cast<std::size_t>(listingFile->size()));
    text.resize(listingFile->ReadAt(0, std::as_writable_bytes(std::span(text))));
  }
  ListingFile listing;
  try {
    listing = ReadListingFile(text, file);
  } catch (const ListingFileError& error) {
    return Print(ListingFileErrorText(error, file, words_), Failed);
  }
  if (listing.readInCodePage) PrintErr(words_(Text::NoteListingCodePage, {file, ArchiveCodePage().name()}) + "\n");
  FileProblem openProblem;
  auto edit = FileEdit::Begin(PathFromUtf8(options_.archive), openProblem);
  if (!edit) return ArchiveNotOpened(texts::ArchiveMissing, openProblem);
  if (edit->size() < LeadingBlock) return NotAnArchive();
  const ListingResult result = ApplyMapListing(table, *edit, listing.listing, options_.dryRun,
                                               options_.force ? StaleEntries::Apply : StaleEntries::Refuse);
  std::string changes;
  for (const ListingChange& change : result.changes) changes += ListingChangeText(change, words_) + "\n";
  const std::string count = words_.Count(Text::ChangesOne, Text::ChangesMany, static_cast<long long>(result.changes.size()));
  switch (result.status) {
    case ListingOutcome::Refused: {
      std::string refusals;
      bool stale = false;
      for (const ListingRefusal& refusal : result.refusals) {
        refusals += ListingRefusalText(refusal, options_.archive, words_) + "\n";
        stale = stale || refusal.problem == ListingProblem::ChangedSince;
      }
      if (stale) refusals += words_(Text::StaleListingHint) + "\n";
      PrintErr(refusals + words_(Text::NothingWritten) + "\n");
      return Refused;
    }
    case ListingOutcome::Unchanged: return Print(words_(Text::ListingUnchanged), Done);
    case ListingOutcome::Planned: return Print(changes + words_(Text::ListingDryRun, {count}), Done);
    case ListingOutcome::Written:
      PrintNotes(result.notes);
      return Print(changes + words_(Text::ListingWritten, {count}), Done);
  }
  return Failed;
}

// Exit 0 when the two archives are the same, 1 when they differ, 2 when one
// cannot be read, as diff(1). Only reads: no lock, no backup.
int Cli::Diff() const {
  const std::filesystem::path archive = PathFromUtf8(options_.archive);
  const std::string older = options_.older ? *options_.older : PathText(BackupPath(archive, Backup::Original));
  const std::string newer = options_.newer ? *options_.newer : options_.archive;
  std::vector<ReadableFile> files;
  for (const std::string& name : {older, newer}) {
    FileProblem problem;
    auto file = ReadableFile::Open(PathFromUtf8(name), problem);
    if (!file) return Print(FileProblemText(PathFromUtf8(name), FileAction::Open, problem), Failed);
    if (file->size() < LeadingBlock) return Print(words_(Text::NotAnArchive, {name}), Failed);
    files.push_back(std::move(*file));
  }
  const ArchiveDiff diff = CompareArchives(files[0], files[1]);
  if (options_.json) {
    PrintData(ArchiveDiffJson(diff, older, newer));
  } else {
    PrintOut(ArchiveDiffText(diff, older, newer, words_));
  }
  return diff.Same() ? Done : Refused;
}

int Cli::Undo() const {
  const std::filesystem::path archive = PathFromUtf8(options_.archive);
  const Backup which = options_.original ? Backup::Original : Backup::Previous;
  const std::string backup = PathText(BackupPath(archive, which));
  const RestoreResult result = RestoreArchive(archive, which);
  switch (result.status) {
    case RestoreOutcome::Restored:
      PrintNotes(result.notes);
      return Print(words_(Text::Restored, {options_.archive, backup, PathText(BackupPath(archive, Backup::Previous))}),
                   Done);
    case RestoreOutcome::NothingToRestore: return Print(words_(Text::NothingToRestore, {backup}), Refused);
    case RestoreOutcome::ArchiveNotOpened: return ArchiveNotOpened(texts::ArchiveMissing, result.openProblem);
  }
  return Failed;
}

// CLI11's own errors, in the user's words. The options take text and the
// arguments are checked afterwards, so only these few reach here.
int Cli::ParseError(const CLI::App& app, const CLI::ParseError& error) const {
  const std::string context =
      app.get_subcommands().empty() ? program_ : Command(app.get_subcommands().front()->get_name());
  const std::string message = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error))
    return Print(words_(Text::OptionNeedsValue, {context, message.substr(0, message.find(':'))}), Failed);
  // "Could not convert: --json = x": a flag given a value.
  const std::string converting = "Could not convert: ";
  if (dynamic_cast<const CLI::ConversionError*>(&error) && message.starts_with(converting))
    return Print(words_(Text::FlagTakesNoValue,
                        {context, message.substr(converting.size(), message.find(" =") - converting.size())}),
                 Failed);
  return Print(words_(Text::ArgumentsNotRead, {context}), Failed);
}

// What is amiss in the arguments CLI11 has read, if anything.
std::optional<int> Cli::ArgumentMistake(const CLI::App& app) const {
  std::vector<std::string> extras = app.remaining(true);
  std::erase(extras, "--");
  if (app.get_subcommands().empty()) {
    if (extras.empty()) return Print(words_(Text::CommandRequired, {CommandNames(), program_}), Failed);
    const std::string& typed = extras.front();
    if (typed.starts_with('-')) {
      if (auto meant = Nearest(typed, {std::string(ArchiveOption), "--help"}))
        return Print(words_(Text::UnknownOptionSuggest, {program_, typed, *meant}), Failed);
      return Print(words_(Text::UnknownOption, {program_, typed}), Failed);
    }
    std::vector<std::string> names;
    for (const CommandHelp& command : Commands()) names.emplace_back(command.name);
    if (auto meant = Nearest(typed, names))
      return Print(words_(Text::UnknownCommandSuggest, {typed, *meant, program_}), Failed);
    return Print(words_(Text::UnknownCommand, {typed, CommandNames(), program_}), Failed);
  }
  const CLI::App& chosen = *app.get_subcommands().front();
  const std::string command = Command(chosen.get_name());
  if (!extras.empty()) {
    const std::string& typed = extras.front();
    if (!typed.starts_with('-') || WholeNumber(typed))
      return Print(words_(Text::UnexpectedArgument, {command, typed}), Failed);
    std::vector<std::string> names{std::string(ArchiveOption), "--help"};
    for (const OptionHelp& option : FindCommand(chosen.get_name())->options)
      if (option.label.starts_with("--")) names.emplace_back(option.label.substr(0, option.label.find(' ')));
    if (auto meant = Nearest(typed, names))
      return Print(words_(Text::UnknownOptionSuggest, {command, typed, *meant}), Failed);
    return Print(words_(Text::UnknownOption, {command, typed}), Failed);
  }
  // The one argument each command needs.
  const std::pair<const std::optional<std::string>*, const char*> needed[] = {
      {&options_.name, "add"}, {&options_.line, "modify"}, {&options_.line, "copy-without"}, {&options_.listing, "apply"}};
  for (const auto& [value, name] : needed)
    if (chosen.get_name() == name && !*value)
      return Print(words_(Text::MissingArgument, {command, FindCommand(name)->options.front().label}), Failed);
  if (options_.line && !WholeNumber(*options_.line))
    return Print(words_(Text::NotALineNumber, {*options_.line}), Failed);
  if (options_.shown && options_.hidden) return Print(words_(Text::ShownAndHidden), Failed);
  if (options_.json && options_.csv) return Print(words_(Text::JsonAndCsv), Failed);
  if (options_.xlsx && (options_.json || options_.csv)) return Print(words_(Text::XlsxAndOther), Failed);
  // A name that is not UTF-8 would be read as something else than was meant.
  for (const auto* name : {&options_.name, &options_.newName})
    if (*name && !IsUtf8(**name)) return Print(words_(Text::NameNotUtf8), Failed);
  return std::nullopt;
}

// The music number as the window's three-digit box holds it: a number that
// is not one is a mistake, one outside 0 to 999 is refused.
std::optional<int> Cli::MusicMistake(std::int32_t& music) const {
  if (!options_.music) return std::nullopt;
  const std::optional<long long> number = WholeNumber(*options_.music);
  if (!number) return Print(words_(Text::NotAMusicNumber, {*options_.music}), Failed);
  if (!MusicNumberAllowed(*number)) return Print(words_(Text::MusicOutOfRange, {*options_.music}), Refused);
  music = static_cast<std::int32_t>(*number);
  return std::nullopt;
}

int Cli::Run(std::vector<std::string> arguments) {
  CLI::App app;
  app.name(program_);
  app.allow_extras();
  // Options of the whole program may also follow the command: list --archive X.
  app.fallthrough();
  app.require_subcommand(0, 1);
  CLI::Option* archive = app.add_option("--archive", options_.archive);
  auto command = [&](const char* name) {
    CLI::App* sub = app.add_subcommand(name);
    sub->allow_extras();
    return sub;
  };
  CLI::App* list = command("list");
  list->add_flag("--json", options_.json);
  list->add_flag("--csv", options_.csv);
  list->add_option("--xlsx", options_.xlsx);
  CLI::App* add = command("add");
  add->add_option("NAME", options_.name);
  add->add_option("--music", options_.music);
  add->add_flag("--hidden", options_.hidden);
  CLI::App* modify = command("modify");
  modify->add_option("LINE", options_.line);
  modify->add_option("--name", options_.newName);
  modify->add_option("--music", options_.music);
  modify->add_flag("--shown", options_.shown);
  modify->add_flag("--hidden", options_.hidden);
  CLI::App* copy = command("copy-without");
  copy->add_option("LINE", options_.line);
  copy->add_option("--out", options_.out);
  CLI::App* apply = command("apply");
  apply->add_option("FILE", options_.listing);
  apply->add_flag("--dry-run", options_.dryRun);
  apply->add_flag("--force", options_.force);
  CLI::App* check = command("check");
  check->add_flag("--json", options_.json);
  CLI::App* diff = command("diff");
  diff->add_option("OLD", options_.older);
  diff->add_option("NEW", options_.newer);
  diff->add_flag("--json", options_.json);
  CLI::App* undo = command("undo");
  undo->add_flag("--original", options_.original);
  for (CLI::App* sub : app.get_subcommands({}))
    for (CLI::Option* option : sub->get_options()) option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  archive->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  try {
    // CLI11 takes the arguments last first, the program's name left out.
    std::reverse(arguments.begin(), arguments.end());
    if (!arguments.empty()) arguments.pop_back();
    app.parse(arguments);
  } catch (const CLI::CallForHelp&) {
    const CommandHelp* asked = app.get_subcommands().empty() ? nullptr : FindCommand(app.get_subcommands().front()->get_name());
    PrintOut(asked ? CommandHelpText(words_, program_, *asked) : MainHelp(words_, program_));
    return Done;
  } catch (const CLI::ParseError& error) {
    return ParseError(app, error);
  }
  options_.archiveGiven = archive->count() > 0;
  if (auto mistake = ArgumentMistake(app)) return *mistake;
  if (auto mistake = MusicMistake(music_)) return *mistake;

  try {
    ArchiveCodePage();
  } catch (const CodePageRefused& refused) {
    return Print(words_(refused.fault() == CodePageFault::Empty ? Text::CodePageEmpty : Text::CodePageUnknown,
                        {refused.value()}),
                 Failed);
  }
  auto table = std::make_unique<MapTable>();
  try {
    if (*list) return List(*table);
    if (*add) return Add(*table);
    if (*modify) return Modify(*table);
    if (*undo) return Undo();
    if (*check) return Check();
    if (*apply) return Apply(*table);
    if (*diff) return Diff();
    return CopyWithout(*table);
  } catch (const FileError& error) {
    return Print(FileProblemText(error.path(), error.action(), error.problem(), error.detail()), Failed);
  }
}

// The name the person called the program by, for the usage lines.
std::string ProgramName(const std::vector<std::string>& arguments) {
  const std::string stem = arguments.empty() ? "" : PathText(PathFromUtf8(arguments.front()).stem());
  return stem.empty() ? "quelvo-cli" : stem;
}

}  // namespace

int RunCli(std::vector<std::string> arguments) {
  Cli cli(Words(UserLanguage()), ProgramName(arguments));
  return cli.Run(std::move(arguments));
}

}  // namespace quelvo
