#include "cli/archive_report.h"

#include <nlohmann/json.hpp>

namespace quelvo {

std::string ArchiveReportText(const std::string& archive, const ArchiveReport& report) {
  std::string text = archive + ": " + std::to_string(report.maps) + (report.maps == 1 ? " map" : " maps") +
                     "; the table runs from byte " + std::to_string(TableOffset) + " to byte " +
                     std::to_string(report.tableEnd) + " and ends " + TableEndText(report) + "\n";
  for (const Finding& finding : report.findings) text += finding.message + "\n";
  if (report.findings.empty()) text += "nothing to report\n";
  return text;
}

std::string ArchiveReportJson(const std::string& archive, const ArchiveReport& report) {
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
  nlohmann::ordered_json findings = nlohmann::ordered_json::array();
  for (const Finding& finding : report.findings) {
    nlohmann::ordered_json item;
    item["kind"] = FindingKindName(finding.kind);
    if (finding.offset) item["offset"] = *finding.offset;
    if (!finding.lines.empty()) item["lines"] = finding.lines;
    item["message"] = finding.message;
    findings.push_back(std::move(item));
  }
  out["findings"] = std::move(findings);
  return out.dump(2) + "\n";
}

}  // namespace quelvo
