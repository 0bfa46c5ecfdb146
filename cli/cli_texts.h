#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "words/language.h"

namespace quelvo {

// Every text quelvo-cli says, in every language it speaks: its help, the
// mistakes in its arguments, and every outcome the engine reports (in
// Chinese as the window says it). A text may hold {0}, {1}..., filled in the
// order the words of each language need.
enum class Text {
  // Help.
  HelpIntro, HelpUsage, HelpUsageLine, HelpCommands, HelpOptions, HelpArguments, HelpExamples, HelpArchiveOption,
  HelpHelpOption, HelpExitStatus, HelpCodePage, HelpMore,
  ListSummary, ListJson, ListCsv, ListColumns,
  AddSummary, AddName, AddMusic, AddHidden, NameRule,
  ModifySummary, LineArgument, ModifyName, ModifyMusic, ModifyShown, ModifyHidden,
  CopySummary, CopyOut, CopyNote,
  ApplySummary, ApplyFile, ApplyDryRun, ApplyForce, ApplyNote,
  DiffSummary, DiffOld, DiffNew, DiffJson, DiffNote,
  CheckSummary, CheckJson, CheckNote,
  UndoSummary, UndoOriginal,
  ExampleList, ExampleListJson, ExampleAdd, ExampleAddHidden, ExampleModifyMusic, ExampleModifyName,
  ExampleCopy, ExampleCopyOut, ExampleApplyList, ExampleApplyDryRun, ExampleApply, ExampleCheck,
  ExampleUndo, ExampleUndoOriginal, ExampleListCsv, ExampleApplyCsv, ExampleDiff, ExampleDiffOne, ExampleDiffTwo,
  // Mistakes in the arguments.
  CommandRequired, UnknownCommandSuggest, UnknownCommand, UnknownOptionSuggest, UnknownOption,
  UnexpectedArgument, MissingArgument, OptionNeedsValue, FlagTakesNoValue, ArgumentsNotRead,
  ShownAndHidden, JsonAndCsv, NotALineNumber, NotAFilePath, NotAMusicNumber, MusicOutOfRange, NameNotUtf8, CodePageUnknown, CodePageEmpty,
  // The archive and its files.
  LineNamesNoMap, MapsOne, MapsMany, NotAnArchive, FileProblemLine, ArchiveNotBeside, InternalError, OutOfMemory, OutputNotWritten,
  // The outcome of an edit, and the rules that refuse one.
  MapAdded, MapModified, ShownCharacter, NameCharacterNotInCodePage, NameControlCharacter, NameTooLong, NameTooShort,
  NothingToChange, RecordTooLarge, TableNotWhole, TableFull, TableChangedSinceRead, DataAfterTable,
  FieldConflict, FieldConflictNoBase, FieldName, FieldMusic, FieldVisibility, ListingAlreadyApplied, AddedBefore,
  ListingUnknownKey, ListingUnknownKeyNoHint, NoteBytesAfterTable, ListingValuesDisagree, ListingNotValueWords,
  ListingNewerVersion,
  NoteGroup, NoteHardLinks, NoteNotSynced, NotePreviousKept, NoteOriginalLater, NotePartialTable, CopyWritten, Restored, NothingToRestore,
  // apply and its listing.
  EntryLine, EntryAdded, EntryReason, NoSuchLine, ListedTwice, OtherArchive, NothingWritten,
  ListingUnchanged, ListingDryRun, ListingWritten, ChangesOne, ChangesMany, ChangedMap, ChangedName,
  ChangedMusic, ChangedVisibility, ChangeSeparator, AddedMap, Shown, Hidden,
  ListingNotJson, ListingEndsEarly, ListingNumberTooLarge, ListingNotAList, ListingEntry, ListingNotAMap, ListingNotWholeNumber,
  ListingOutOfRange, ListingNotText, ListingNeedsLineAndId, ListingAddNeedsName, ListingAddVisibility,
  VisibilityNotShownOrHidden,
  // check's report.
  ReportSummary, ReportNothing, RecordsOne, RecordsMany, TableEndsAtFileEnd, TableEndsAtOtherKind, TableEndsAtShortName, TableEndsAfterChecked, TableEndsAtLimit, LimitNameTooLong, LimitMarkerTooLong, LimitNegativeLength, LimitRecordTooLarge, LimitCutShort, FoundTooShort, FoundCountWord, FoundBeyondLimits, FoundPastTwoHundred, FoundSharedId, FoundSharedMarker, FoundSharedName, FoundVisibility, FoundMusic, FoundNameNotClean, FoundBytesAfter, LinesSeparator, LinesLastSeparator,
  LeftoverRemoved, LeftoverAlreadyKept, LeftoverCompleted, LeftoverLock, LeftoverHeld, LeftoverNotOurs, LeftoverOneOfSeveral, LeftoverCannotOpen,
  ListingRow, CsvOpenQuote, CsvAfterQuote, CsvNoColumn, CsvColumnTwice, ListingNotVisibility, ListingNotUtf8,
  FixedFieldChanged, StaleListingHint, NoteListingCodePage, NameKeptAsListed, NameLostAsQuestionMarks,
  NameLostToOtherCodePage, ListingEncodingUndecided, NoteListingBorneOut,
  // diff.
  DiffSame, DiffHeader, DifferencesOne, DifferencesMany, DiffCountWord, DiffMap, DiffMapMoved,
  DiffNameBytes, DiffExtra, DiffNoEditYet, DiffStoryMode, DiffStoryOrder, DiffValueWord,
  DiffAdded, DiffMissing, BytesOne, BytesMany, DiffLeadingBlock, DiffAfterTables, DiffUnderNewTable,
  DiffPastNewEnd, DiffFreedByNewTable, DiffPastOldEnd, DiffUnlisted,
  // The listing as a workbook.
  ListXlsx, ExampleListXlsx, ExampleApplyXlsx, XlsxAndOther, ListingXlsxWritten, WorkbookNotMade,
  WorkbookNotZip, WorkbookNoSheet, WorkbookDamaged, WorkbookPartTooLarge, WorkbookNotXml, WorkbookBadCell,
  WorkbookNoString,
  // Mod patches: diff --patch and patch.
  DiffPatch, ExampleDiffPatch, JsonAndPatch, PatchSummary, PatchFile, PatchDryRun, PatchReverse, PatchForce,
  PatchNote, ExamplePatchDryRun, ExamplePatch, ExamplePatchReverse,
  NotAPatch, PatchNewerVersion, PatchNotUtf8, PatchNeedsKey, PatchEntryTwice, PatchEntry,
  PatchMapAt, PatchNewMap, PatchMapMissing, PatchEntriesShareMap, PatchMapNotAsRemoved, PatchMapNamedOtherwise, PatchMarkerEmpty, PatchMarkerNotPlain,
  PatchTextCharacter,
  PatchTextTooLong, PatchFieldConflict, PatchConflictHint, PatchMapRemoved, PatchAddedBefore, PatchMapKept,
  PatchAlreadyApplied, PatchAlreadyReversed, PatchUnchanged, PatchOnlyKept, PatchLeftOut, PatchTableNotWhole,
  Count  // not a text: how many there are
};

struct TextEntry {
  Text id;
  std::string_view text;  // UTF-8
};

// The table of one language: every text once, in any order.
std::span<const TextEntry> EnglishTexts();
std::span<const TextEntry> ChineseTexts();

// The texts of one language, filled in.
class Words {
 public:
  explicit Words(Language language);
  Language language() const { return language_; }
  std::string operator()(Text id, std::initializer_list<std::string_view> fills = {}) const;
  std::string operator()(Text id, std::span<const std::string> fills) const;
  // "1 map" or "2 maps", as the language counts.
  std::string Count(Text one, Text many, long long n) const;

 private:
  std::string Filled(Text id, std::span<const std::string_view> fills) const;

  Language language_;
  std::span<const TextEntry> table_;
};

}  // namespace quelvo
