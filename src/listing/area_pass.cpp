#include "listing/area_pass.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "entries/process.h"
#include "host/PB_DOS.h"
#include "diagnostics/diagnostics.h"
#include "lookup/dir_index.h"
#include "host/dos_path.h"
#include "entries/kilobytes.h"
#include "host/dos_text.h"
#include "lookup/look_ahead.h"
#include "host/screen.h"
#include "listing/area_top.h"
#include "listing/new_files.h"
#include "listing/side_outputs.h"
#include "templates/tmp_process.h"

namespace {

// Resolves the directory that the area's lookups search and warns when it cannot be used.
// A listed name is appended to filepath directly, so that directory is the one of any name
// so appended ("x" here).
void CheckFileDirectory(std::int16_t counter) {
  std::optional<SplitPath> parent = ResolveParent(HostPath(std::string(fa.filepath.data()) + "x"));
  if (!parent)
    Warning("area %d: file directory %s not found", counter, Quoted(fa.filepath.data()).c_str());
  else if (!parent->index->Listed())
    Warning("area %d: cannot read file directory %s: %s", counter, Quoted(fa.filepath.data()).c_str(),
            std::strerror(EACCES));
}

}  // namespace

// A listed name is appended to the file path as it stands, so a path without its final
// separator runs its last directory and every name together. An area is passed once a
// run, and so warned about once.
void CheckFilePath(std::int16_t counter) {
  std::string_view path = fa.filepath.data();
  if (path.empty() || path.ends_with('\\') || path.ends_with('/') || path.ends_with(':')) return;
  Warning("area %d: file path %s does not end in '\\'; its files are looked up as %s", counter,
          Quoted(path).c_str(), Quoted(std::string(path) + "NAME").c_str());
}

// A name that climbs out of its area is named once a run, however many lists hold it.
void WarnOutside(std::int16_t counter, const std::string& name) {
  static std::set<std::string, std::less<>> warned;
  if (!warned.insert(name).second) return;
  Warning("area %d: %s in %s names a file outside the area's directory %s", counter,
          Quoted(name).c_str(), Quoted(fa.listpath.data()).c_str(), Quoted(fa.filepath.data()).c_str());
}

void CreateArea(std::int16_t counter, TextSink& fp, std::int16_t level,
                std::uint64_t& totLength, std::uint32_t& totFiles, std::uint64_t& totDLength,
                std::uint32_t& totDFiles, RunCounts& counts, const AreaOutputs& more) {
  std::uint64_t totAreaLength = 0;
  std::uint32_t totAreaFiles = 0;
  std::uint64_t totAreaDLength = 0;
  std::uint32_t totAreaDFiles = 0;
  // Every lookup of the area sees its directories as they were when the area began.
  LookupPass lookups;

  // The record stays in fa even when the area is left out: the closing sections show the
  // fields of the last record read, listed or not.
  if (ReadFileArea(counter, &fa) == -1) return;
  const Selection* selection = more.selection;
  if (!AreaListed(counter, fa, level, selection != nullptr ? &selection->excludedAreas : nullptr))
    return;
  const DosPatterns* excludedFiles =
      selection != nullptr && !selection->excludedFiles.Empty() ? &selection->excludedFiles : nullptr;

  // The page mirrors the listing: everything but the list lines goes to both at once.
  SideOutputs* side = more.side;
  TeeSink listing(fp, side != nullptr ? side->PageText() : nullptr);
  if (side != nullptr) side->BeginArea(counter, fa);
  if (more.newFiles != nullptr) more.newFiles->BeginArea(counter);

  TmpProcess("AreaHeader", counter, 0, 0, 0, 0, listing);
  ProgressPrintf(" \xFE Area %d : %s\n", counter, ScreenName(fa.name.data()).c_str());
  counts.areasListed += 1;
  CheckFilePath(counter);

  // A list that cannot be opened reads as an empty one: header, footer, totals 0.
  DosTextReader files(fa.listpath.data());
  if (files.IsOpen()) {
    // What the look-ahead read of this very file is read from memory instead.
    if (std::shared_ptr<HeldReads> held = TakeHeldList(files.Opened())) files.UseHeld(std::move(held));
    CheckFileDirectory(counter);
  } else {
    Warning("area %d: cannot open file list %s: %s", counter, Quoted(fa.listpath.data()).c_str(),
            std::strerror(files.OpenError()));
  }
  std::array<char, 256> call;
  LineBuffer text;
  LineParts parts;  // only the JSON document asks for them
  LineParts* wantParts = side != nullptr && side->Json() ? &parts : nullptr;
  bool leftOut = false;  // an excluded entry takes its continuation lines with it
  while (files.ReadLine(call.data(), kLineLimit)) {
    text.Clear();
    ListedLine line = Process(call.data(), totAreaFiles, totAreaDFiles, totAreaDLength, text,
                              excludedFiles, more.dizDescriptions, wantParts);
    if (!line.outsideName.empty()) WarnOutside(counter, line.outsideName);
    if (line.kind != LineKind::kContinuation) leftOut = line.kind == LineKind::kExcluded;
    if (leftOut) continue;

    fp.Write(text.Text());
    if (side != nullptr) side->WriteLine(line, text.Text(), parts);
    if (more.newFiles != nullptr) more.newFiles->Route(line, text.Text());
    if (line.kind == LineKind::kMissing) counts.filesMissing += 1;
    totAreaLength += line.size;
  }

  totLength += totAreaLength;
  totFiles += totAreaFiles;
  totDLength += totAreaDLength;
  totDFiles += totAreaDFiles;
  if (totAreaDFiles != 0) OfferAreaTop(totAreaLength, totAreaFiles, totAreaDLength, totAreaDFiles);

  TmpProcess("AreaFooter", counter, KiloBytes(totAreaLength), totAreaFiles,
             KiloBytes(totAreaDLength), totAreaDFiles, listing);
  if (more.newFiles != nullptr) more.newFiles->EndArea();
  if (side != nullptr) side->EndArea(totAreaLength, totAreaFiles, totAreaDLength, totAreaDFiles);
}
