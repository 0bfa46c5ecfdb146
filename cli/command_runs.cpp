#include "cli/command_runs.h"

#include <memory>
#include <string>
#include <vector>

#include "cli/archive_report.h"
#include "cli/argument_reader.h"
#include "cli/console.h"
#include "cli/diff_report.h"
#include "cli/exit_status.h"
#include "cli/listing_file.h"
#include "cli/listing_xlsx.h"
#include "cli/map_listing.h"
#include "cli/outcome_words.h"
#include "cli/patch_command.h"
#include "cli/patch_file.h"
#include "cli/session.h"
#include "engine/apply_listing.h"
#include "engine/listing_reading.h"
#include "engine/archive_check.h"
#include "engine/archive_diff.h"
#include "engine/code_page.h"
#include "engine/map_edits.h"
#include "engine/planner/table_writer.h"
#include "engine/table_bytes.h"

namespace quelvo {

namespace {

// The listing as a workbook, written whole or not at all, and never over
// the archive or its backups.
int ListWorkbook(Session& session, const MapTable& table) {
  const Words& words = session.words();
  const std::string& file = *session.line().xlsx;
  std::string workbook;
  try {
    workbook = MapListingXlsx(table);
  } catch (const WorkbookNotMade& error) {
    return session.Print(words(Text::WorkbookNotMade, {file, error.what()}), Failed);
  }
  const std::filesystem::path out = PathFromUtf8(file);
  std::vector<FileIdentity> notOver;
  for (const std::filesystem::path& path : {session.archive(), BackupOfFile(session.archive(), Backup::Previous),
                                            BackupOfFile(session.archive(), Backup::Original)}) {
    FileProblem ignored;
    if (auto kept = ReadableFile::Open(path, ignored)) notOver.push_back(kept->identity());
  }
  const std::span<const std::byte> pieces[] = {std::as_bytes(std::span(workbook))};
  if (auto problem = WriteWholeFile(out, pieces, notOver)) throw FileError(out, FileAction::WriteListing, *problem);
  if (!table.wholeTableLoaded) PrintErr(words(Text::NotePartialTable) + "\n");
  return session.Print(words(Text::ListingXlsxWritten, {file, words.Count(Text::MapsOne, Text::MapsMany, table.count)}),
                       Done);
}

// Data after the table is the game's or another tool's: an edit that makes
// the table longer is refused over it, and the modder hears of it first here.
void NoteDataAfterTable(Session& session, const MapTable& table) {
  if (!table.wholeTableLoaded) return;
  FileProblem ignored;
  const auto archive = ReadableFile::Open(session.archive(), ignored);
  if (!archive) return;
  if (const auto data = DataInTheWay(*archive, TableImagesSize(table), archive->size()))
    PrintErr(session.words()(Text::NoteBytesAfterTable, {std::to_string(data->count), std::to_string(data->offset)}) +
             "\n");
}

}  // namespace

int RunList(Session& session) {
  const CommandLine& line = session.line();
  auto table = std::make_unique<MapTable>();
  if (auto refused = session.Load(*table)) return *refused;
  if (line.xlsx) {
    NoteDataAfterTable(session, *table);
    return ListWorkbook(session, *table);
  }
  if (line.json || line.csv) {
    PrintData(line.json ? MapListingJson(*table) : MapListingCsv(*table));
  } else {
    PrintOut(MapListingText(*table));
  }
  if (!table->wholeTableLoaded) PrintErr(session.words()(Text::NotePartialTable) + "\n");
  NoteDataAfterTable(session, *table);
  return Done;
}

int RunAdd(Session& session) {
  const CommandLine& line = session.line();
  auto table = std::make_unique<MapTable>();
  const std::string music = line.music ? std::to_string(*WholeNumber(*line.music)) : "0";
  return session.Report(
      AppendMap(*table, session.archive(), Utf16FromUtf8(*line.name), Utf16FromUtf8(music), !line.hidden));
}

int RunModify(Session& session) {
  const CommandLine& line = session.line();
  auto table = std::make_unique<MapTable>();
  // The table is read under the lock that the write holds, so that no other
  // edit can land between the two.
  FileEdit edit = session.BeginEdit();
  if (edit.size() < LeadingBlock) return session.NotAnArchive();
  ReadMapTable(*table, edit.file());
  int slot = 0;
  if (auto refused = session.LineRefusal(*table, slot)) return *refused;
  const MapRecord& record = table->records[slot];
  // What is not given keeps the map's own value: its name as the list shows
  // it, its music number and its visibility word, whatever number that is.
  const std::u16string name =
      line.newName ? Utf16FromUtf8(*line.newName) : ArchiveCodePage().Decode(SlotText(table->nameTable[slot])).text;
  const std::string music = std::to_string(line.music ? *WholeNumber(*line.music) : record.musicId());
  const std::int32_t visibility = line.shown ? ShownVisibility : line.hidden ? HiddenVisibility : record.visibility();
  return session.Report(ModifyMapVisibility(*table, edit, slot, name, Utf16FromUtf8(music), visibility));
}

int RunCopyWithout(Session& session) {
  const CommandLine& line = session.line();
  auto table = std::make_unique<MapTable>();
  if (auto refused = session.Load(*table)) return *refused;
  int slot = 0;
  if (auto refused = session.LineRefusal(*table, slot)) return *refused;
  // buf.res beside the archive, as the window writes it beside its own.
  const std::filesystem::path out = line.out       ? PathFromUtf8(*line.out)
                                    : line.archive ? session.archive().parent_path() / "buf.res"
                                                   : PathFromUtf8(ShownPathText(CopyPath()));
  const CopyOutcome outcome = WriteCopyWithoutMap(*table, session.archive(), out, slot);
  if (const auto* refusal = std::get_if<MapRefusal>(&outcome))
    return session.Print(RefusalWords(*refusal, session.archiveName(), session.words()), Refused);
  const CopyWritten& written = std::get<CopyWritten>(outcome);
  return session.Print(session.words()(Text::CopyWritten, {PathText(out), std::to_string(written.leftOut)}), Done);
}

// Exit 0 with nothing to report, 1 with findings, 2 when the archive cannot
// be read. Never writes.
int RunCheck(Session& session) {
  ArchiveReport report = CheckArchive(session.OpenArchive());
  report.leftovers = FindLeftovers(session.archive());
  const std::string& archive = session.archiveName();
  if (session.line().json) {
    PrintData(ArchiveReportJson(archive, report));
  } else {
    PrintOut(ArchiveReportText(archive, report, session.words()));
  }
  return report.empty() ? Done : Refused;
}

// Applies a whole edited listing in one write; exit 1, nothing written, when
// any entry is refused, 2 when the file is no listing.
int RunApply(Session& session) {
  const CommandLine& line = session.line();
  const Words& words = session.words();
  const std::string& file = *line.listing;
  std::string text;
  {
    FileProblem problem;
    auto listingFile = ReadableFile::Open(PathFromUtf8(file), problem);
    if (!listingFile) throw FileError(PathFromUtf8(file), FileAction::Open, problem);
    text.resize(static_cast<std::size_t>(listingFile->size()));
    text.resize(listingFile->ReadAt(0, std::as_writable_bytes(std::span(text))));
  }
  ListingFile listing;
  try {
    listing = ReadListingFile(text, file);
  } catch (const ListingFileError& error) {
    return session.Print(ListingFileErrorText(error, file, words), Failed);
  }
  FileEdit edit = session.BeginEdit();
  if (edit.size() < LeadingBlock) return session.NotAnArchive();
  auto table = std::make_unique<MapTable>();
  if (listing.inCodePage) {
    // Read both ways: the archive under the lock says which.
    ReadMapTable(*table, edit.file());
    switch (ReadingBorneOut(*table, listing.listing, *listing.inCodePage)) {
      case BorneOut::First: break;
      case BorneOut::Second:
        listing.listing = *std::move(listing.inCodePage);
        PrintErr(words(Text::NoteListingBorneOut, {file, ArchiveCodePage().name()}) + "\n");
        break;
      case BorneOut::Neither:
        return session.Print(words(Text::ListingEncodingUndecided, {file, ArchiveCodePage().name()}), Failed);
    }
  }
  if (listing.readInCodePage) PrintErr(words(Text::NoteListingCodePage, {file, ArchiveCodePage().name()}) + "\n");
  const ListingResult result = ApplyMapListing(*table, edit, listing.listing, line.dryRun,
                                               line.force ? StaleEntries::Apply : StaleEntries::Refuse);
  std::string changes;
  for (const NameKept& kept : result.kept)
    changes += words(Text::NameKeptAsListed, {std::to_string(kept.line), Utf8FromUtf16(kept.name), Utf8FromUtf16(kept.cell)}) + "\n";
  for (const AddedBefore& before : result.addedBefore)
    changes += words(Text::AddedBefore, {std::to_string(before.number),
                                         Utf8FromUtf16(listing.listing.added[before.number - 1].name),
                                         std::to_string(before.line)}) +
               "\n";
  for (const ChangeMade& change : result.changes) changes += ListingChangeText(change, words) + "\n";
  const std::string count = words.Count(Text::ChangesOne, Text::ChangesMany, static_cast<long long>(result.changes.size()));
  switch (result.status) {
    case ListingOutcome::Refused: {
      std::string refusals;
      bool stale = false;
      for (const ListingRefusal& refusal : result.refusals) {
        refusals += ListingRefusalText(refusal, session.archiveName(), words) + "\n";
        stale = stale || std::holds_alternative<FieldConflict>(refusal.why);
      }
      if (stale) refusals += words(Text::StaleListingHint) + "\n";
      PrintErr(refusals + words(Text::NothingWritten) + "\n");
      return Refused;
    }
    case ListingOutcome::Unchanged:
      if (result.alreadyApplied || !result.addedBefore.empty())
        return session.Print(changes + words(Text::ListingAlreadyApplied), Done);
      return session.Print(changes + words(Text::ListingUnchanged), Done);
    case ListingOutcome::Planned: return session.Print(changes + words(Text::ListingDryRun, {count}), Done);
    case ListingOutcome::Written:
      session.PrintNotes(result.notes);
      return session.Print(changes + words(Text::ListingWritten, {count}), Done);
  }
  return Failed;
}

// Exit 0 when the two archives are the same, 1 when they differ, 2 when one
// cannot be read, as diff(1). Only reads: no lock, no backup.
int RunDiff(Session& session) {
  const CommandLine& line = session.line();
  const std::string older = line.older ? *line.older : PathText(BackupOfFile(session.archive(), Backup::Original));
  const std::string newer = line.newer ? *line.newer : session.archiveName();
  std::vector<ReadableFile> files;
  for (const std::string& name : {older, newer}) {
    FileProblem problem;
    auto file = ReadableFile::Open(PathFromUtf8(name), problem);
    // Korvel.res.orig is made by the first edit: without it there is nothing
    // to compare, which is no fault.
    if (!file && !line.older && files.empty() && problem.cause == FileCause::System &&
        SystemErrorMeansNoSuchFile(problem.systemError)) {
      // A patch of no edit is an empty one, so that `diff --patch > mod.json`
      // still writes a patch; the words go beside it.
      if (!line.patch) return session.Print(session.words()(Text::DiffNoEditYet, {older}), Done);
      PrintErr(session.words()(Text::DiffNoEditYet, {older}) + "\n");
      PrintData(ModPatchJson({}));
      return Done;
    }
    if (!file) throw FileError(PathFromUtf8(name), FileAction::Open, problem);
    if (file->size() < LeadingBlock) return session.Print(session.words()(Text::NotAnArchive, {name}), Failed);
    files.push_back(std::move(*file));
  }
  const ArchiveDiff diff = CompareArchives(files[0], files[1]);
  if (line.patch) return PrintModPatch(session, files[0], files[1], diff, older, newer);
  if (line.json) {
    PrintData(ArchiveDiffJson(diff, older, newer));
  } else {
    PrintOut(ArchiveDiffText(diff, older, newer, session.words()));
  }
  return diff.Same() ? Done : Refused;
}

int RunUndo(Session& session) {
  const std::filesystem::path archive = session.archive();
  const Backup which = session.line().original ? Backup::Original : Backup::Previous;
  const std::string backup = PathText(BackupOfFile(archive, which));
  const RestoreOutcome outcome = RestoreArchive(archive, which);
  if (std::holds_alternative<NoBackupToRestore>(outcome))
    return session.Print(session.words()(Text::NothingToRestore, {backup}), Refused);
  session.PrintNotes(std::get<ArchiveRestored>(outcome).notes);
  return session.Print(session.words()(Text::Restored, {session.archiveName(), backup,
                                                        PathText(BackupOfFile(archive, Backup::Previous))}),
                       Done);
}

}  // namespace quelvo
