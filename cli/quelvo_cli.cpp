// quelvo-cli: the map table of Korvel.res from the command line, with the same
// engine, rules and texts as the window.
#include "cli/quelvo_cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "cli/archive_report.h"
#include "cli/console.h"
#include "cli/listing_file.h"
#include "cli/map_listing.h"
#include "engine/apply_listing.h"
#include "engine/archive_check.h"
#include "engine/code_page.h"
#include "engine/file_error.h"
#include "engine/file_error_words.h"
#include "engine/map_edits.h"
#include "engine/result_texts.h"

namespace quelvo {
namespace {

// Exit status: 0 done, 1 the edit was refused, 2 anything else went wrong.
enum Exit { Done = 0, Refused = 1, Failed = 2 };

int Say(std::u16string_view text, Exit status) {
  (status == Done ? PrintOut : PrintErr)(Utf8FromUtf16(text) + '\n');
  return status;
}

int Fail(const std::string& text) {
  PrintErr(text + '\n');
  return Failed;
}

// The window's text for an archive it cannot open, and on a line of its own
// the file and the cause, which the window's text does not give.
int ArchiveNotOpened(std::u16string_view text, const std::string& archive, const FileProblem& problem) {
  Say(text, Failed);
  return Fail(archive + ": " + ActionWords(FileAction::Open, Language::English) + ": " + CauseWords(problem, Language::English));
}

// What a person should know about an edit that succeeded.
void PrintNotes(const EditNotes& notes, const std::string& archive) {
  if (notes.groupNotKept)
    PrintErr("note: " + archive + ": the new file has your own group: you are not in the archive's group\n");
  if (notes.otherNamesKeepOldBytes)
    PrintErr("note: " + archive + ": the archive has other names (hard links), which still show the old bytes\n");
  for (const std::string& line : LateStepNotes(notes, Language::English))
    PrintErr("note: " + archive + ": " + line + "\n");
}

struct Options {
  std::string archive = PathText(ArchivePath());
  bool json = false;
  std::string name;
  std::optional<std::string> newName;
  std::optional<std::int32_t> music;
  bool shown = false;
  bool hidden = false;
  bool original = false;
  bool dryRun = false;
  std::string listing;
  int line = 0;
  std::string out = PathText(CopyPath());
};

int Report(const EditResult& result, const Options& options) {
  switch (result.status) {
    case EditStatus::Written:
      PrintNotes(result.notes, options.archive);
      return Say(result.text, Done);
    case EditStatus::Refused: return Say(result.text, Refused);
    case EditStatus::ArchiveNotOpened: return ArchiveNotOpened(result.text, options.archive, result.openProblem);
  }
  return Failed;
}

// Loads the table for a command that works on loaded maps; false, with the
// message printed, when the archive cannot be opened.
bool Load(MapTable& table, const Options& options, std::u16string_view missingText) {
  FileProblem openProblem;
  if (LoadMapTable(table, PathFromUtf8(options.archive), &openProblem) == LoadOutcome::Loaded) return true;
  ArchiveNotOpened(missingText, options.archive, openProblem);
  return false;
}

bool LineNamesAMap(const MapTable& table, int line) {
  if (line >= 1 && line <= table.count) return true;
  Fail("line " + std::to_string(line) + " names no map: the archive lists " +
       std::to_string(table.count) + (table.count == 1 ? " map" : " maps"));
  return false;
}

int List(MapTable& table, const Options& options) {
  if (!Load(table, options, texts::ArchiveMissing)) return Failed;
  PrintOut(options.json ? MapListingJson(table) : MapListingText(table));
  if (!table.wholeTableLoaded)
    PrintErr("note: the map table could not be read to its end; only the maps above are "
             "listed, and edits that would move what follows are refused\n");
  return Done;
}

int Add(MapTable& table, const Options& options) {
  const std::string music = std::to_string(options.music.value_or(0));
  return Report(AppendMap(table, PathFromUtf8(options.archive), Utf16FromUtf8(options.name),
                          Utf16FromUtf8(music), !options.hidden),
                options);
}

int Modify(MapTable& table, const Options& options) {
  // The table is read under the lock that the write holds, so that no other
  // edit can land between the two.
  FileProblem openProblem;
  auto edit = FileEdit::Begin(PathFromUtf8(options.archive), openProblem);
  if (!edit) return ArchiveNotOpened(texts::ArchiveMissing, options.archive, openProblem);
  ReadMapTable(table, edit->file());
  if (!LineNamesAMap(table, options.line)) return Failed;
  const int slot = options.line - 1;
  const MapRecord& record = table.records[slot];
  // What is not given keeps the map's own value: its name as the list shows
  // it, its music number and its visibility word, whatever number that is.
  const std::u16string name = options.newName
      ? Utf16FromUtf8(*options.newName)
      : ArchiveCodePage().Decode(SlotText(table.nameTable[slot])).text;
  const std::string music = std::to_string(options.music.value_or(record.musicId()));
  const std::int32_t visibility = options.shown    ? ShownVisibility
                                  : options.hidden ? HiddenVisibility
                                                   : record.visibility();
  return Report(ModifyMapVisibility(table, *edit, slot, name, Utf16FromUtf8(music), visibility), options);
}

int CopyWithout(MapTable& table, const Options& options) {
  if (!Load(table, options, texts::CopyArchiveMissing) || !LineNamesAMap(table, options.line)) return Failed;
  const CopyResult result = WriteCopyWithoutMap(table, PathFromUtf8(options.archive), PathFromUtf8(options.out), options.line - 1);
  switch (result.status) {
    case CopyOutcome::Written:
      PrintOut("wrote " + options.out + " without map " + std::to_string(options.line) + '\n');
      return Done;
    case CopyOutcome::ArchiveNotOpened:
      return ArchiveNotOpened(texts::CopyArchiveMissing, options.archive, result.problem);
    case CopyOutcome::CopyNotCreated:
      Say(texts::CopyNotCreated, Failed);
      return Fail(options.out + ": " + ActionWords(FileAction::WriteCopy, Language::English) + ": " + CauseWords(result.problem, Language::English));
  }
  return Failed;
}

// Exit 0 with nothing to report, 1 with findings, 2 when the archive cannot
// be read. Never writes.
int Check(const Options& options) {
  FileProblem openProblem;
  auto archive = ReadableFile::Open(PathFromUtf8(options.archive), openProblem);
  if (!archive) return ArchiveNotOpened(texts::ArchiveMissing, options.archive, openProblem);
  const ArchiveReport report = CheckArchive(*archive);
  PrintOut(options.json ? ArchiveReportJson(options.archive, report) : ArchiveReportText(options.archive, report));
  return report.findings.empty() ? Done : Refused;
}

// Applies a whole edited listing in one write; exit 1, nothing written, when
// any entry is refused, 2 when the file is no listing.
int Apply(MapTable& table, const Options& options) {
  std::string text;
  {
    FileProblem problem;
    auto file = ReadableFile::Open(PathFromUtf8(options.listing), problem);
    if (!file) return Fail(options.listing + ": " + ActionWords(FileAction::Open, Language::English) + ": " + CauseWords(problem, Language::English));
    text.resize(static_cast<std::size_t>(file->size()));
    text.resize(file->ReadAt(0, std::as_writable_bytes(std::span(text))));
  }
  MapListing listing;
  try {
    listing = ReadMapListing(text);
  } catch (const ListingFileError& error) {
    return Fail(options.listing + ": " + error.what());
  }
  FileProblem openProblem;
  auto edit = FileEdit::Begin(PathFromUtf8(options.archive), openProblem);
  if (!edit) return ArchiveNotOpened(texts::ArchiveMissing, options.archive, openProblem);
  const ListingResult result = ApplyMapListing(table, *edit, listing, options.dryRun);
  std::string changes;
  for (const ListingChange& change : result.changes) changes += ListingChangeText(change) + "\n";
  const std::string count = std::to_string(result.changes.size()) + (result.changes.size() == 1 ? " change" : " changes");
  switch (result.status) {
    case ListingOutcome::Refused: {
      std::string refusals;
      for (const ListingRefusal& refusal : result.refusals)
        refusals += refusal.entry + ": " + Utf8FromUtf16(refusal.reason) + "\n";
      PrintErr(refusals + "nothing written\n");
      return Refused;
    }
    case ListingOutcome::Unchanged:
      PrintOut("nothing to change: the archive is as the listing says; nothing written\n");
      return Done;
    case ListingOutcome::Planned:
      PrintOut(changes + "dry run: " + count + ", nothing written\n");
      return Done;
    case ListingOutcome::Written:
      PrintNotes(result.notes, options.archive);
      PrintOut(changes + "wrote " + count + " in one edit\n");
      return Done;
  }
  return Failed;
}

int Undo(const Options& options) {
  const std::filesystem::path archive = PathFromUtf8(options.archive);
  const Backup which = options.original ? Backup::Original : Backup::Previous;
  const std::string backup = PathText(BackupPath(archive, which));
  const RestoreResult result = RestoreArchive(archive, which);
  switch (result.status) {
    case RestoreOutcome::Restored:
      PrintNotes(result.notes, options.archive);
      PrintOut("restored " + options.archive + " from " + backup + "; the archive it replaced is now " +
               PathText(BackupPath(archive, Backup::Previous)) + "\n");
      return Done;
    case RestoreOutcome::NothingToRestore:
      PrintErr("nothing to restore: " + backup + " does not exist\n");
      return Refused;
    case RestoreOutcome::ArchiveNotOpened:
      return ArchiveNotOpened(texts::ArchiveMissing, options.archive, result.openProblem);
  }
  return Failed;
}

}  // namespace

int RunCli(std::vector<std::string> arguments) {
  Options options;
  CLI::App app{"quelvo-cli: list and edit the map table of the game archive Korvel.res.\n"
               "Every edit is written whole or not at all, like the Quelvo window's, and keeps\n"
               "the archive as it was as Korvel.res.bak (the first edit also as Korvel.res.orig)."};
  app.require_subcommand(0, 1);
  app.add_option("--archive", options.archive,
                 "The archive to work on (default: Korvel.res beside quelvo-cli)");
  app.footer(
      "Examples:\n"
      "  quelvo-cli list\n"
      "      the maps, one tab-separated line each\n"
      "  quelvo-cli list --json\n"
      "      every stored field of every map, as one JSON array\n"
      "  quelvo-cli add 天空之城 --music 12\n"
      "      append a shown map with music number 12\n"
      "  quelvo-cli add 沉睡古墓 --hidden\n"
      "      append a hidden map (music number 0)\n"
      "  quelvo-cli modify 3 --music 7\n"
      "      change the music number of map 3 and nothing else\n"
      "  quelvo-cli modify 3 --name 新名字 --shown\n"
      "      rename map 3 and show it\n"
      "  quelvo-cli copy-without 3 --out without3.res\n"
      "      write a copy of the archive without map 3\n"
      "  quelvo-cli list --json > maps.json; (edit maps.json); quelvo-cli apply maps.json\n"
      "      rename, renumber, hide or add many maps in one write (--dry-run to see first)\n"
      "  quelvo-cli check\n"
      "      say whether the archive is sound (exit 0) or what is odd in it (exit 1)\n"
      "  quelvo-cli undo\n"
      "      undo the last edit (a second undo redoes it)\n"
      "  quelvo-cli undo --original\n"
      "      put back the archive as the first edit found it\n"
      "\n"
      "LINE is the map's number in the list (1 for the first map).\n"
      "Exit status: 0 done, 1 the edit was refused (the reason is printed), 2 error.\n"
      "Names are converted to code page 936 (GBK), or to the ICU converter named by\n"
      "QUELVO_CODEPAGE.\n");

  CLI::App* list = app.add_subcommand("list", "Print the maps of the archive");
  list->add_flag("--json", options.json, "Print one JSON array with every stored field");

  CLI::App* add = app.add_subcommand("add", "Append a map");
  add->add_option("NAME", options.name, "The new map's name")->required();
  add->add_option("--music", options.music, "Its music number (default 0)");
  add->add_flag("--hidden", options.hidden, "Hide it (default: shown)");

  CLI::App* modify = app.add_subcommand(
      "modify", "Change a map's name, music number or visibility; what is left out is kept");
  modify->add_option("LINE", options.line, "The map's number in the list")->required();
  modify->add_option("--name", options.newName, "Its new name");
  modify->add_option("--music", options.music, "Its new music number");
  CLI::Option* shown = modify->add_flag("--shown", options.shown, "Show it");
  CLI::Option* hidden = modify->add_flag("--hidden", options.hidden, "Hide it");
  shown->excludes(hidden);

  CLI::App* copy = app.add_subcommand("copy-without", "Write a copy of the archive without one map");
  copy->add_option("LINE", options.line, "The map's number in the list")->required();
  copy->add_option("--out", options.out, "Where to write the copy (default: buf.res beside quelvo-cli)");

  CLI::App* check = app.add_subcommand(
      "check", "Say whether the archive is sound: its table, its count word, duplicates, odd values");
  check->add_flag("--json", options.json, "Print one JSON object, the findings in a list");

  CLI::App* apply = app.add_subcommand(
      "apply", "Apply a whole edited listing (as list --json prints it) in one write, or none of it");
  apply->add_option("FILE", options.listing, "The listing: for each map its line, recordId, name, musicId, visibility")
      ->required();
  apply->add_flag("--dry-run", options.dryRun, "Print what would change and write nothing");

  CLI::App* undo = app.add_subcommand(
      "undo", "Put Korvel.res.bak back in the archive's place; the archive becomes Korvel.res.bak");
  undo->add_flag("--original", options.original,
                 "Put Korvel.res.orig back instead (the archive as the first edit found it)");

  try {
    // CLI11 takes the arguments last first, the program's name left out.
    std::reverse(arguments.begin(), arguments.end());
    if (!arguments.empty()) arguments.pop_back();
    app.parse(arguments);
  } catch (const CLI::ParseError& error) {
    std::ostringstream out, err;
    const int status = app.exit(error, out, err);
    PrintOut(out.str());
    PrintErr(err.str());
    return status == 0 ? Done : Failed;
  }

  if (app.get_subcommands().empty())
    return Fail("a command is required: list, add, modify, copy-without, undo, check or apply (see --help)");
  // A name that is not UTF-8 would be read as something else than was meant.
  if ((*add && !IsUtf8(options.name)) || (options.newName && !IsUtf8(*options.newName)))
    return Fail("the name is not valid UTF-8 text");

  try {
    ArchiveCodePage();
  } catch (const std::exception& error) {
    return Fail(std::string("QUELVO_CODEPAGE: ") + error.what());
  }
  auto table = std::make_unique<MapTable>();
  try {
    if (*list) return List(*table, options);
    if (*add) return Add(*table, options);
    if (*modify) return Modify(*table, options);
    if (*undo) return Undo(options);
    if (*check) return Check(options);
    if (*apply) return Apply(*table, options);
    return CopyWithout(*table, options);
  } catch (const FileError& error) {
    return Fail(error.what());
  }
}

}  // namespace quelvo
