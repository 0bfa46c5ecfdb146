/*
 * Makes a patch from two archives and applies one to an archive. PrintModPatch reads both tables,
 * insists that they are whole, and prints the patch as JSON. RunPatch reads the patch file,
 * reverses it if asked, and lets ApplyModPatch do the edit; the status that comes back decides
 * what is printed and the exit status. The patch file is read before the edit begins, so a file
 * that is no patch ends the command before the archive is touched.
 */
#include "cli/patch_command.h"

#include <algorithm>
#include <memory>

#include "cli/command_runs.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/listing_file.h"
#include "cli/outcome_words.h"
#include "cli/patch_file.h"
#include "cli/session.h"
#include "cli/shown_text.h"
#include "engine/apply_patch.h"
#include "engine/code_page.h"

namespace quelvo {

// The diff must be that of the same two files in the same order, as MakeModPatch takes it together
// with the tables read here.
int PrintModPatch(Session& session, const ReadableFile& older, const ReadableFile& newer, const ArchiveDiff& diff,
                  const std::string& olderName, const std::string& newerName) {
  const Words& words = session.words();
  auto olderTable = std::make_unique<MapTable>(), newerTable = std::make_unique<MapTable>();
  ReadMapTable(*olderTable, older);
  ReadMapTable(*newerTable, newer);
  // A map past the ones read would be left out of the patch unseen.
  for (const auto& [table, name] : {std::pair(olderTable.get(), &olderName), std::pair(newerTable.get(), &newerName)})
    if (!table->wholeTableLoaded) return session.Print(words(Text::PatchTableNotWhole, {*name}), Failed);
  const PatchMade made = MakeModPatch(*olderTable, *newerTable, diff);
  // The patch goes out as data and the note on what was left out goes to the error output, so that
  // saved output holds nothing but the JSON.
  PrintData(ModPatchJson(made.patch));
  if (made.leftOut > 0)
    PrintErr(words(Text::PatchLeftOut, {words.Count(Text::DifferencesOne, Text::DifferencesMany, made.leftOut)}) + "\n");
  // The status tells whether the archives differ, so Refused is returned even though the patch was
  // made and printed.
  return diff.Same() ? Done : Refused;
}

namespace {

std::string ReadWholeFile(const std::string& file) {
  FileProblem problem;
  auto opened = ReadableFile::Open(PathFromUtf8(file), problem);
  if (!opened) throw FileError(PathFromUtf8(file), FileAction::Open, problem);
  // The buffer is made as large as the file and then cut to the bytes ReadAt gave, so that a
  // shorter read leaves no zeros at the end for the parser.
  std::string text(static_cast<std::size_t>(opened->size()), '\0');
  text.resize(opened->ReadAt(0, std::as_writable_bytes(std::span(text))));
  return text;
}

// What the patch did or would do, a line a map.
std::string ChangesText(const PatchResult& result, const ModPatch& patch, const Words& words) {
  // The parts come in a fixed order: maps added before, maps kept, changes, removals. Nothing to
  // tell gives an empty text, so callers can put it before their closing sentence without a check.
  // The number in addedBefore counts from 1, so number 2 is added[1] of the patch that was
  // applied.
  std::string text;
  for (const AddedBefore& before : result.addedBefore)
    text += words(Text::PatchAddedBefore, {std::to_string(before.number),
                                           ShownText(patch.added[before.number - 1].name),
                                           std::to_string(before.line)}) +
            "\n";
  for (const PatchRefusal& kept : result.kept) text += words(Text::PatchMapKept, {PatchEntryText(kept, words)}) + "\n";
  for (const ChangeMade& change : result.changes) text += ListingChangeText(change, words) + "\n";
  for (const MapRemoved& removed : result.removed)
    text += words(Text::PatchMapRemoved, {std::to_string(removed.line), ShownText(removed.name)}) + "\n";
  return text;
}

// Whether a refusal's own words end the answer: the data after the table
// says "nothing written" itself.
bool SaysNothingWritten(const PatchRefusal& refusal) {
  // The rule sits three variants deep: an entry refusal, in it a map refusal, in it
  // DataAfterTable. A step that holds something else gives null and the answer is false.
  const auto* entry = std::get_if<EntryRefusal>(&refusal.why);
  const auto* map = entry ? std::get_if<MapRefusal>(entry) : nullptr;
  return map && std::holds_alternative<DataAfterTable>(*map);
}

}  // namespace

// Installs (or with --reverse uninstalls) a patch in one edit; exit 1,
// nothing written, when any entry is refused, 2 when the file is no patch.
int RunPatch(Session& session) {
  const CommandLine& line = session.line();
  const Words& words = session.words();
  // The patch file's name is in line.listing, which must be set by the time the command runs.
  const std::string& file = *line.listing;
  ModPatch patch;
  try {
    patch = ReadModPatch(ReadWholeFile(file));
  } catch (const ListingFileError& error) {
    return session.Print(ListingFileErrorText(error, file, words), Failed);
  }
  // The patch is replaced by its reverse, so that applying it and wording its entries below both
  // use the same entries and numbers.
  if (line.reverse) patch = ReversedPatch(patch);
  FileEdit edit = session.BeginEdit();
  // A file shorter than the leading block is turned away before ApplyModPatch is given the edit.
  if (edit.size() < LeadingBlock) return session.NotAnArchive();
  auto table = std::make_unique<MapTable>();
  const PatchResult result =
      ApplyModPatch(*table, edit, patch, line.dryRun, line.force ? StaleEntries::Apply : StaleEntries::Refuse);
  const std::string changes = ChangesText(result, patch, words);
  // Counts changes and removals together: two changes and one removal make 3. Maps kept or added
  // before are told in the text but not counted, as nothing is done to them.
  const std::string count = words.Count(Text::ChangesOne, Text::ChangesMany,
                                        static_cast<long long>(result.changes.size() + result.removed.size()));
  switch (result.status) {
    case ListingOutcome::Refused: {
      std::string refusals;
      bool conflict = false;
      for (const PatchRefusal& refusal : result.refusals) {
        refusals += PatchRefusalText(refusal, patch, session.archiveName(), words) + "\n";
        // The hint is for refusals where the archive's map is not as the patch expects: a field
        // conflict, or a map that differs from the one to remove. It is printed once after all
        // refusals, however many conflict.
        const auto* entry = std::get_if<EntryRefusal>(&refusal.why);
        conflict = conflict || (entry && std::holds_alternative<FieldConflict>(*entry)) ||
                   std::holds_alternative<MapNotAsRemoved>(refusal.why);
      }
      if (conflict) refusals += words(Text::PatchConflictHint) + "\n";
      // One refusal that says so itself is enough to leave out the closing "nothing written".
      const bool said = std::ranges::any_of(result.refusals, SaysNothingWritten);
      PrintErr(refusals + (said ? "" : words(Text::NothingWritten) + "\n"));
      return Refused;
    }
    case ListingOutcome::Unchanged:
      // A map kept is a map of the patch that stays: the patch did not
      // change "nothing" about it, it chose to leave it.
      if (!result.kept.empty()) return session.Print(changes + words(Text::PatchOnlyKept), Done);
      if (!result.partlyApplied) return session.Print(changes + words(Text::PatchUnchanged), Done);
      return session.Print(changes + words(line.reverse ? Text::PatchAlreadyReversed : Text::PatchAlreadyApplied), Done);
    // A dry run tells the same changes and count as a written edit, but in a sentence of its own.
    case ListingOutcome::Planned: return session.Print(changes + words(Text::ListingDryRun, {count}), Done);
    case ListingOutcome::Written:
      session.PrintNotes(result.notes);
      return session.Print(changes + words(Text::ListingWritten, {count}), Done);
  }
  // Each case above returns, so only a status outside these four comes here.
  return Failed;
}

}  // namespace quelvo
