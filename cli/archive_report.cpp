/*
 * Turns a finished ArchiveReport into messages for a reader or JSON for a program. Both outputs
 * take their sentences from FindingText and LeftoverText, which choose a text by the kind of
 * finding or leftover and fill in its values. The text output uses the caller's language, while
 * the JSON fixes its messages to English and adds short names for programs to compare. The
 * functions share no state of their own; the report and the Words object are passed down through
 * them.
 */
#include "cli/archive_report.h"

#include <nlohmann/json.hpp>

#include "cli/hex_text.h"
#include "engine/code_page.h"
#include "engine/map_edits.h"

namespace quelvo {
namespace {

// "1, 2 and 3", with the language's separators.
std::string LinesText(const std::vector<int>& lines, const Words& words) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The separator goes before each number except the first. With three lines, i = 1 takes the
    // ordinary one and i = 2 the last one, because 2 + 1 equals the size; with two lines only the
    // last one is used.
    if (i > 0) text += words(i + 1 == lines.size() ? Text::LinesLastSeparator : Text::LinesSeparator);
    text += std::to_string(lines[i]);
  }
  return text;
}

// Words only the five stops that are limits. Other stops give an empty string, so callers should
// pass a limit.
std::string LimitText(ScanStop stop, const Words& words) {
  switch (stop) {
    case ScanStop::NameTooLong: return words(Text::LimitNameTooLong);
    case ScanStop::MarkerTooLong: return words(Text::LimitMarkerTooLong);
    case ScanStop::NegativeLength: return words(Text::LimitNegativeLength);
    case ScanStop::RecordTooLarge: return words(Text::LimitRecordTooLarge);
    case ScanStop::CutShort: return words(Text::LimitCutShort);
    default: return "";
  }
}

// A shared text as the window shows it, quoted.
std::string Quoted(const std::string& stored) {
  // The stored bytes are in the archive's code page, so they are decoded first and then written as
  // UTF-8, the encoding the JSON library requires.
  return "\"" + Utf8FromUtf16(WithoutControlCharacters(ArchiveCodePage().Decode(stored).text)) + "\"";
}

// Short names for the JSON output: "end-of-file", "duplicate-id"...
const char* LeftoverKindName(LeftoverName::Kind kind) {
  switch (kind) {
    case LeftoverName::Kind::UnfinishedFile: return "unfinished-file";
    case LeftoverName::Kind::PreviousArchive: return "previous-archive";
    case LeftoverName::Kind::EditLock: return "edit-lock";
  }
  // With no default in the switch, a compiler that checks enum switches can report a kind added
  // without a name. Only a value outside the listed ones gets here.
  return "";
}

const char* NextEditName(LeftoverName::NextEdit next) {
  switch (next) {
    case LeftoverName::NextEdit::Removes: return "removes";
    case LeftoverName::NextEdit::Completes: return "completes";
    case LeftoverName::NextEdit::LeavesAlone: return "leaves-alone";
  }
  return "";
}

const char* LeftAloneName(LeftoverName::Why why) {
  switch (why) {
    // ArchiveReportJson leaves out "because" for None, so this empty string does not reach the
    // output.
    case LeftoverName::Why::None: return "";
    case LeftoverName::Why::Held: return "held";
    case LeftoverName::Why::NotOurs: return "not-a-regular-file";
    case LeftoverName::Why::OneOfSeveral: return "one-of-several";
    case LeftoverName::Why::CannotOpen: return "cannot-open";
  }
  return "";
}

const char* ScanStopName(ScanStop stop) {
  switch (stop) {
    // None means that no stop was met, which TableEndText words as the table ending after the
    // records checked.
    case ScanStop::None: return "not-reached";
    case ScanStop::EndOfData: return "end-of-file";
    case ScanStop::NotAMapRecord: return "not-a-map-record";
    case ScanStop::NameTooShort: return "name-too-short";
    case ScanStop::NameTooLong: return "name-too-long";
    case ScanStop::MarkerTooLong: return "marker-too-long";
    case ScanStop::NegativeLength: return "negative-length";
    case ScanStop::RecordTooLarge: return "record-too-large";
    case ScanStop::CutShort: return "cut-short";
  }
  return "";
}

// These strings are values in the JSON output, so changing one changes what programs reading it
// must compare with.
const char* FindingKindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::ArchiveTooShort: return "archive-too-short";
    case FindingKind::CountWordDiffers: return "count-word-differs";
    case FindingKind::RecordBeyondLimits: return "record-beyond-limits";
    case FindingKind::MoreThanTwoHundred: return "more-than-200-maps";
    case FindingKind::DuplicateId: return "duplicate-id";
    case FindingKind::DuplicateMarker: return "duplicate-marker";
    case FindingKind::DuplicateName: return "duplicate-name";
    case FindingKind::UnusualVisibility: return "unusual-visibility";
    case FindingKind::MusicOutOfRange: return "music-out-of-range";
    case FindingKind::NameNotClean: return "name-not-clean";
    case FindingKind::BytesAfterTable: return "bytes-after-table";
  }
  return "";
}

std::string TableEndText(const ArchiveReport& report, const Words& words) {
  switch (report.endedBy) {
    case ScanStop::EndOfData: return words(Text::TableEndsAtFileEnd);
    case ScanStop::NotAMapRecord: return words(Text::TableEndsAtOtherKind);
    case ScanStop::NameTooShort: return words(Text::TableEndsAtShortName);
    case ScanStop::None: return words(Text::TableEndsAfterChecked);
    // The stops left for this branch are exactly the five that LimitText words. A new ScanStop
    // without its own case would also land here, with an empty limit text.
    default: return words(Text::TableEndsAtLimit, {LimitText(report.endedBy, words)});
  }
}

}  // namespace

std::string FindingText(const Finding& finding, const ArchiveReport& report, const Words& words) {
  const std::string number = std::to_string(finding.number);
  // The offset is optional, and reading an empty one is undefined, so a finding without it gets an
  // empty string.
  const std::string offset = finding.offset ? std::to_string(*finding.offset) : std::string();
  const std::string lines = LinesText(finding.lines, words);
  switch (finding.kind) {
    case FindingKind::ArchiveTooShort: return words(Text::FoundTooShort, {number, std::to_string(LeadingBlock)});
    case FindingKind::CountWordDiffers:
      // Count gets both the singular and the plural text along with the number of records, so the
      // choice between them is left to the language's words.
      return words(Text::FoundCountWord,
                   {offset, number, words.Count(Text::RecordsOne, Text::RecordsMany, report.records)});
    case FindingKind::RecordBeyondLimits: return words(Text::FoundBeyondLimits, {offset, LimitText(finding.stop, words)});
    case FindingKind::MoreThanTwoHundred: return words(Text::FoundPastTwoHundred, {number, offset});
    case FindingKind::DuplicateId: return words(Text::FoundSharedId, {lines, number});
    case FindingKind::DuplicateMarker: return words(Text::FoundSharedMarker, {lines, Quoted(finding.text)});
    case FindingKind::DuplicateName: return words(Text::FoundSharedName, {lines, Quoted(finding.text)});
    case FindingKind::UnusualVisibility: return words(Text::FoundVisibility, {lines, number});
    case FindingKind::MusicOutOfRange:
      return words(Text::FoundMusic, {lines, number, std::to_string(MaxMusicNumber)});
    case FindingKind::NameNotClean:
      // The name is given as hex bytes beside the code page's name, not decoded and quoted as
      // shared names are, so the reader sees what is stored.
      return words(Text::FoundNameNotClean, {lines, ArchiveCodePage().name(), HexBytes(finding.text, " ")});
    case FindingKind::BytesAfterTable: return words(Text::FoundBytesAfter, {number, offset});
  }
  return "";
}

// Chooses the message in two steps: a reason for leaving the file alone decides first, and only
// without one do the kind and the next edit count. A held edit lock therefore gives LeftoverHeld,
// not LeftoverLock.
std::string LeftoverText(const LeftoverName& leftover, const std::string& archive, const Words& words) {
  const std::string archiveName = PathText(PathFromUtf8(archive).filename());
  const std::string name = PathText(leftover.name);
  const std::string previous = PathText(BackupOfFile(PathFromUtf8(archive), Backup::Previous).filename());
  const std::string original = PathText(BackupOfFile(PathFromUtf8(archive), Backup::Original).filename());
  // Every leftover text is given the same four names in this order, so the order here and in the
  // texts must change together.
  const auto say = [&](Text text) { return words(text, {name, archiveName, previous, original}); };
  using Why = LeftoverName::Why;
  switch (leftover.why) {
    case Why::Held: return say(Text::LeftoverHeld);
    case Why::NotOurs: return say(Text::LeftoverNotOurs);
    case Why::OneOfSeveral: return say(Text::LeftoverOneOfSeveral);
    case Why::CannotOpen: return say(Text::LeftoverCannotOpen);
    case Why::None: break;
  }
  switch (leftover.kind) {
    case LeftoverName::Kind::EditLock: return say(Text::LeftoverLock);
    case LeftoverName::Kind::UnfinishedFile: return say(Text::LeftoverRemoved);
    // The previous archive has two possible messages, so the choice is left to the return below.
    case LeftoverName::Kind::PreviousArchive: break;
  }
  // Any next edit other than Completes is worded as already kept.
  return say(leftover.next == LeftoverName::NextEdit::Completes ? Text::LeftoverCompleted : Text::LeftoverAlreadyKept);
}

std::string ArchiveReportText(const std::string& archive, const ArchiveReport& report, const Words& words) {
  std::string text = words(Text::ReportSummary, {archive, words.Count(Text::MapsOne, Text::MapsMany, report.maps),
                                                 std::to_string(TableOffset), std::to_string(report.tableEnd),
                                                 TableEndText(report, words)}) +
                     "\n";
  // Findings come before leftovers, one message to a line, each in the order the report holds
  // them.
  for (const Finding& finding : report.findings) text += FindingText(finding, report, words) + "\n";
  for (const LeftoverName& leftover : report.leftovers) text += LeftoverText(leftover, archive, words) + "\n";
  if (report.empty()) text += words(Text::ReportNothing) + "\n";
  return text;
}

std::string ArchiveReportJson(const std::string& archive, const ArchiveReport& report) {
  // Fixed to English, so the messages do not vary with the user's language.
  const Words english(Language::English);
  // The ordered type writes keys in the order they are added; the plain json type would sort them
  // by name.
  nlohmann::ordered_json out;
  out["archive"] = archive;
  out["size"] = report.size;
  if (report.countWord) {
    out["countWord"] = *report.countWord;
  } else {
    out["countWord"] = nullptr;  // the archive is too short to hold one
  }
  out["maps"] = report.maps;
  out["records"] = report.records;
  out["tableStart"] = TableOffset;
  out["tableEnd"] = report.tableEnd;
  out["tableEndedBy"] = ScanStopName(report.endedBy);
  // Made an array explicitly, so that a report without findings gives [] and not null. The
  // leftovers below need the same.
  nlohmann::ordered_json findings = nlohmann::ordered_json::array();
  for (const Finding& finding : report.findings) {
    nlohmann::ordered_json item;
    item["kind"] = FindingKindName(finding.kind);
    // Unlike countWord, which is null when absent, offset and lines are left out altogether, so a
    // reader must test for the key.
    if (finding.offset) item["offset"] = *finding.offset;
    if (!finding.lines.empty()) item["lines"] = finding.lines;
    item["message"] = FindingText(finding, report, english);
    findings.push_back(std::move(item));
  }
  out["findings"] = std::move(findings);
  nlohmann::ordered_json leftovers = nlohmann::ordered_json::array();
  for (const LeftoverName& leftover : report.leftovers) {
    nlohmann::ordered_json item;
    item["name"] = PathText(leftover.name);
    item["kind"] = LeftoverKindName(leftover.kind);
    item["nextEdit"] = NextEditName(leftover.next);
    if (leftover.why != LeftoverName::Why::None) item["because"] = LeftAloneName(leftover.why);
    item["message"] = LeftoverText(leftover, archive, english);
    leftovers.push_back(std::move(item));
  }
  out["leftovers"] = std::move(leftovers);
  // Indented by two spaces. By default dump throws on a string that is not valid UTF-8, so each
  // text put in above must be UTF-8.
  return out.dump(2) + "\n";
}

}  // namespace quelvo
