#include "listing/check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "diagnostics/exit_status.h"
#include "entries/diz.h"
#include "host/PB_DOS.h"
#include "host/dos_path.h"
#include "host/ini_keys.h"
#include "listing/board_search.h"
#include "listing/check_report.h"
#include "listing/new_files.h"
#include "listing/outputs.h"
#include "listing/selection.h"
#include "listing/writers.h"
#include "lookup/look_ahead.h"
#include "templates/tmp_process.h"
#include "text/format.h"
#include "text/text_sink.h"

namespace {

std::vector<std::string> gathered;  // warnings not yet placed in the report

// Text that goes nowhere: the template and the header text are read as a run reads them,
// for their warnings only.
class NullSink final : public TextSink {
 public:
  void Write(std::string_view) override {}
};

std::string DayOf(time_t when) {
  struct tm t;
  if (localtime_r(&when, &t) == nullptr) return "unknown date";
  return Format("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

// Once every list has been read (a later list may name a file through ".."), the files of
// each directory that no list names, under the first area of the directory, in area order.
void ReportNotListed(BoardSearch& search, CheckReport& report) {
  for (SearchedDirectory* dir : search.Directories()) {
    report.BeginArea(dir->firstArea, dir->areaName);
    if (!dir->notJudged.empty())
      report.Add(Finding::kInfo, Format("files in no list are not looked for in %s: %s",
                                        Quoted(dir->path).c_str(), dir->notJudged.c_str()));
    search.ForEachUnlisted(*dir, [&report](std::string_view name, const struct stat& st, const DirIndex&) {
      auto size = static_cast<unsigned long long>(st.st_size);
      report.Add(Finding::kNotListed,
                 Format("%s (%llu byte%s, %s) is on disk but in no list", Quoted(name).c_str(), size,
                        size == 1 ? "" : "s", DayOf(st.st_mtime).c_str()));
    });
    gathered.clear();
  }
  report.BeginArea(0, "");
}

// The warnings a run gives about its template and header text, its keys and its outputs.
void CheckSettings(const RunOutputs& outputs, CheckReport& report) {
  NullSink nowhere;
  for (const char* section : {"AreaHeader", "AreaFooter", "AreaTopHeader", "ListFooter"})
    TmpProcess(section, 0, 0, 0, 0, 0, nowhere);
  std::array<char, 256> header{};
  if (GetIniVar(kIniName, kHeaderKey.name, header.data(), kHeaderKey.limit)) AddFile(header.data(), nowhere);
  ReadDizDescriptions();
  if (outputs.Wanted(kNewFilesOutput)) ReadNewDays();
  report.TakeWarnings(gathered);
  for (int i = 0; i < kOutputCount; ++i) {
    OutputIndex out = static_cast<OutputIndex>(i);
    if (!outputs.Wanted(out)) continue;
    std::string refusal = outputs.Refusal(out);
    if (!refusal.empty())
      report.Add(Finding::kOther,
                 Format("%.*s %s cannot be created: %s", static_cast<int>(RunOutputs::KeyOf(out).size()),
                        RunOutputs::KeyOf(out).data(), Quoted(outputs.Name(out)).c_str(),
                        refusal.c_str()));
    report.TakeWarnings(gathered);
  }
}

}  // namespace

void BeginCheck() {
  AllowLog(false);
  DivertWarnings(&gathered);
}

void ReleaseWarningsWhenUnconfigured() {
  std::array<char, 256> value{};
  if (GetIniVar(kIniName, kLevelKey.name, value.data(), kLevelKey.limit) &&
      GetIniVar(kIniName, kTemplateKey.name, value.data(), kTemplateKey.limit))
    return;
  DivertWarnings(nullptr);
  for (const std::string& text : gathered) Warning("%s", text.c_str());
  gathered.clear();
}

int CheckBoard(std::int16_t level, bool quiet, int threads, int growTo) {
  RunOutputs outputs;  // names the outputs and reads the inputs, as a run does
  AllowLog(false);
  Selection selection = ReadSelection();
  CheckReport report(quiet);
  BoardSearch check(level, outputs, selection, report, gathered);
  report.TakeWarnings(gathered);
  CheckSettings(outputs, report);

  int fd = OpenDosFile(kAreaFileName);
  if (fd < 0) {
    report.Add(Finding::kOther, Format("cannot open %s: %s", Quoted(kAreaFileName).c_str(), std::strerror(errno)));
  } else {
    close(fd);
    StartLookAhead(outputs.Inputs().CheckedAreasAhead(), threads, growTo);
    check.Areas();
    StopLookAhead();
    ReportNotListed(check, report);
  }
  report.TakeWarnings(gathered);
  DivertWarnings(nullptr);
  if (!report.Finish(check.checked(), check.listed())) {
    ErrorReason("cannot write the report to standard output: %s", std::strerror(errno));
    return kExitWrite;
  }
  return report.Found() ? kExitFound : kExitComplete;
}
