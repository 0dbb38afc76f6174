#include "listing/add.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "diagnostics/exit_status.h"
#include "entries/list_dialect.h"
#include "host/PB_DOS.h"
#include "host/dos_path.h"
#include "host/file_kind.h"
#include "host/file_target.h"
#include "host/list_append.h"
#include "listing/additions.h"
#include "listing/board_search.h"
#include "listing/check_report.h"
#include "listing/outputs.h"
#include "listing/selection.h"
#include "lookup/dir_index.h"
#include "lookup/look_ahead.h"
#include "text/format.h"

namespace {

constexpr char kCtrlZ = 0x1A;

// One list that files are added to, and the areas whose files go to it, in area order.
struct ListPlan {
  std::string listName;  // as the first area's record gives it
  FileTarget target;
  std::vector<AddingArea> areas;
};

// The areas whose lists take files: the listed ones, or those of them that are named, each
// of which must be listed.
std::vector<int> Takers(const RunInputs& inputs, std::int16_t level, const Selection& selection,
                        const std::vector<int>& named) {
  std::optional<std::string> excludeFlags = ReadExcludeFlags();
  std::vector<int> takers;
  for (const AreaFiles& area : inputs.Areas()) {
    LeftOut why = AreaLeftOut(area.number, area.record, level, &selection.excludedAreas, excludeFlags);
    bool wanted = named.empty() || std::find(named.begin(), named.end(), area.number) != named.end();
    if (wanted && why.by != LeftOut::kNothing && !named.empty())
      UsageError(Format("--area %d: area %d %s is not in the listing: %s", area.number, area.number,
                        Quoted(area.record.name.data()).c_str(),
                        LeftOutReason(why, area.record, level).c_str()));
    if (wanted && why.by == LeftOut::kNothing) takers.push_back(area.number);
  }
  for (int n : named)
    if (std::find(takers.begin(), takers.end(), n) == takers.end())
      UsageError(Format("--area %d: %s holds no area %d in use", n, Quoted(kAreaFileName).c_str(), n));
  return takers;
}

class Adder {
 public:
  // `threads`: how many threads may read the files' heads beside this one.
  Adder(BoardSearch& search, const RunOutputs& outputs, const AddOptions& options, int threads)
      : search_(search), outputs_(outputs), options_(options), threads_(threads) {}

  std::vector<ListPlan> Plan(const std::vector<int>& takers);
  void AddTo(const ListPlan& plan);
  // The summary line and the log's part; the exit status.
  int Finish();

 private:
  void Unopened(int area, const std::string& listName, int err);
  void Fail(const ListPlan& plan, const AppendFailure& failure);
  AppendFailure Refusal(const ListPlan& plan) const;
  std::string NamedSince(const ListPlan& plan, const ListAppend& list, const std::string& tail) const;
  void Show(const ListPlan& plan, const Additions& additions);
  void FailWith(int status) {
    if (status_ == 0) status_ = status;
  }

  BoardSearch& search_;
  const RunOutputs& outputs_;
  const AddOptions& options_;
  int threads_;
  int status_ = 0;
  std::uint64_t files_ = 0;
  std::uint64_t lists_ = 0;
};

// A list the search could not open: a warning when there is none (the host makes its
// lists), an error when there is one that cannot be read or is no regular file.
void Adder::Unopened(int area, const std::string& listName, int err) {
  ListPlan plan{listName, {}, {{area, FILEAREA{}, nullptr}}};
  if (err != ENOENT) return Fail(plan, {kExitCreate, std::strerror(err)});
  // The search opens regular files only: anything else it does not find.
  std::optional<std::string> path = WritePath(listName, true);
  struct stat st;
  if (path && stat(path->c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return Fail(plan, {kExitCreate, NotRegularReason(st.st_mode)});
  Warning("area %d: cannot open file list %s: %s; it is not created, and nothing is added to it", area,
          Quoted(listName).c_str(), std::strerror(err));
}

void Adder::Fail(const ListPlan& plan, const AppendFailure& failure) {
  std::string text = Format("area %d: cannot add to file list %s: %s", plan.areas.front().number,
                            Quoted(plan.listName).c_str(), failure.reason.c_str());
  ErrorReason("%s", text.c_str());
  Log(0, text);
  FailWith(failure.status);
}

std::vector<ListPlan> Adder::Plan(const std::vector<int>& takers) {
  std::vector<ListPlan> plans;
  for (int area : takers) {
    FILEAREA record{};
    if (ReadFileArea(static_cast<std::int16_t>(area), &record) == -1) continue;
    std::string listName = record.listpath.data();
    const ListSeen* seen = search_.ListOf(area);
    if (seen == nullptr) continue;
    if (seen->openError != 0) {
      Unopened(area, listName, seen->openError);
      continue;
    }
    SearchedDirectory* dir = search_.DirectoryOf(area);
    if (dir == nullptr || dir->addTo != area) continue;
    if (!dir->notJudged.empty()) {
      Warning("area %d: nothing is added to %s: files in no list are not looked for in %s: %s", area,
              Quoted(listName).c_str(), Quoted(dir->path).c_str(), dir->notJudged.c_str());
      continue;
    }
    std::optional<FileTarget> target = TargetOf(listName, true);
    if (!target) continue;
    auto same = std::find_if(plans.begin(), plans.end(),
                             [&target](const ListPlan& p) { return SameTarget(p.target, *target); });
    if (same == plans.end()) same = plans.insert(plans.end(), ListPlan{listName, *target, {}});
    same->areas.push_back({area, record, dir});
  }
  return plans;
}

// A list that is one of the board's own files or of the run's outputs is never written.
AppendFailure Adder::Refusal(const ListPlan& plan) const {
  if (outputs_.Inputs().HoldsBoardFile(plan.target)) return {kExitCreate, "it is an input of this run"};
  if (search_.Written(plan.target)) return {kExitCreate, "it is an output of this run"};
  return {};
}

void Adder::AddTo(const ListPlan& plan) {
  LookupPass lookups;
  std::optional<std::string> path = WritePath(plan.listName, true);
  if (!path) return Fail(plan, {kExitCreate, std::strerror(ENOENT)});
  if (AppendFailure refused = Refusal(plan)) return Fail(plan, refused);
  ListAppend list;
  if (AppendFailure failed = list.Open(*path, !options_.dryRun)) return Fail(plan, failed);
  // The listing reads a list up to its first Ctrl-Z: lines after it would never be read.
  std::string ends = "its text ends at a Ctrl-Z byte, and lines after it are never read";
  if (list.Bytes().find(kCtrlZ) != std::string::npos) return Fail(plan, {kExitCreate, ends});
  ListDialect dialect = LearnDialect(list.Bytes());
  Additions additions;
  additions.Collect(search_, plan.areas, plan.listName, dialect, threads_);
  if (additions.Count() == 0) return;

  std::string tail;
  if (AppendFailure failed = list.ReadTail(&tail)) return Fail(plan, failed);
  if (tail.find(kCtrlZ) != std::string::npos) return Fail(plan, {kExitCreate, ends});
  additions.LeaveOutNamed(NamedSince(plan, list, tail), plan.areas);
  if (additions.Count() == 0) return;
  std::string_view held = tail.empty() ? std::string_view(list.Bytes()) : tail;
  std::string_view lineEnd;  // for a last line that has none
  if (!held.empty() && held.back() != '\n') lineEnd = dialect.lineEnd;
  if (!options_.dryRun)
    if (AppendFailure failed = list.Append(lineEnd, additions.Text())) return Fail(plan, failed);
  files_ += additions.Count();
  ++lists_;
  Show(plan, additions);
}

// The lines of the list that the search did not see (another writer appended them since,
// or the list was replaced), from the first line the search did not see the beginning of.
std::string Adder::NamedSince(const ListPlan& plan, const ListAppend& list, const std::string& tail) const {
  const ListSeen* seen = search_.ListOf(plan.areas.front().number);
  std::size_t from = static_cast<std::size_t>(seen->size);
  if (seen->dev != list.Opened().st_dev || seen->ino != list.Opened().st_ino || from > list.Bytes().size())
    from = 0;
  std::string since = list.Bytes().substr(from) + tail;
  if (from > 0 && list.Bytes()[from - 1] != '\n') {
    std::size_t nl = since.find('\n');
    since.erase(0, nl == std::string::npos ? since.size() : nl + 1);
  }
  return since;
}

void Adder::Show(const ListPlan& plan, const Additions& additions) {
  if (options_.quiet) return;
  std::string head = Format("area %d %s: %s %s to %s:", plan.areas.front().number,
                            Quoted(plan.areas.front().record.name.data()).c_str(),
                            options_.dryRun ? "would add" : "added", Counted(additions.Count(), "file").c_str(),
                            Quoted(plan.listName).c_str());
  std::string shown = ShownText(head) + "\n";
  for (std::size_t i = 0; i < additions.Count(); ++i) {
    std::string_view lines = additions.Lines(i);
    while (!lines.empty()) {
      std::string_view line = lines.substr(0, lines.find('\n'));
      lines.remove_prefix(std::min(line.size() + 1, lines.size()));
      if (line.ends_with('\r')) line.remove_suffix(1);
      shown += ShownText(line) + "\n";
    }
  }
  std::fwrite(shown.data(), 1, shown.size(), stdout);
}

int Adder::Finish() {
  std::string summary = Format("%s %s to %s", options_.dryRun ? "would add" : "added",
                               Counted(files_, "file").c_str(), Counted(lists_, "list").c_str());
  if (!options_.quiet || files_ > 0) std::printf("%s\n", summary.c_str());
  if (!options_.dryRun) Log(0, summary);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    ErrorReason("cannot write to standard output: %s", std::strerror(errno));
    FailWith(kExitWrite);
  }
  return status_;
}

}  // namespace

int AddFiles(std::int16_t level, const AddOptions& options, int threads, int growTo) {
  RunOutputs outputs(false);  // names the outputs and reads the inputs, as a run does
  if (options.dryRun) AllowLog(false);
  Selection selection = ReadSelection();
  std::vector<int> takers = Takers(outputs.Inputs(), level, selection, options.areas);
  AreaSet named;
  for (int n : options.areas) named.Add(n, n);
  CheckReport silent(true, true);
  std::vector<std::string> gathered;  // warnings are not diverted: this stays empty
  SearchOptions searchOptions{options.areas.empty() ? nullptr : &named, true};
  BoardSearch search(level, outputs, selection, silent, gathered, searchOptions);
  Adder adder(search, outputs, options, threads);
  int fd = OpenDosFile(kAreaFileName);
  if (fd < 0) {
    Warning("cannot open %s: %s; nothing is added", Quoted(kAreaFileName).c_str(), std::strerror(errno));
    return adder.Finish();
  }
  close(fd);
  StartLookAhead(outputs.Inputs().CheckedAreasAhead(), threads, growTo);
  search.Areas();
  StopLookAhead();
  for (const ListPlan& plan : adder.Plan(takers)) adder.AddTo(plan);
  return adder.Finish();
}
