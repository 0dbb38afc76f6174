// The files one run writes: the listing, and optionally the new-files listing, the web
// page, the JSON document and the ZIP archive that packs the two listings for callers.
// Each is created, written and put in place on its own; a run's status is that of its
// first failure. No output ever replaces a file that the run reads, nor anything but a
// regular file (a directory, a device, a FIFO or a socket stays as it is), and an output
// that is the same file as an earlier one is not written; the log is kept away from them
// all. Two names are compared by the file that a write under them finally replaces.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "host/ini_keys.h"
#include "host/listing_stream.h"
#include "text/text_sink.h"
#include "listing/area_pass.h"
#include "listing/html_page.h"
#include "listing/json_listing.h"
#include "listing/new_files.h"
#include "listing/run_inputs.h"
#include "listing/selection.h"
#include "listing/side_outputs.h"

// The outputs in the order they are created; each is named by its key in parvex.ini.
enum OutputIndex {
  kListingOutput,
  kNewFilesOutput,
  kPageOutput,
  kJsonOutput,
  kZipOutput,
  kOutputCount
};

struct RunOutput {
  std::string name;
  bool wanted = false;  // configured, and not the same file as an output before it
  bool created = false;
  bool written = false;  // complete and in place
  ListingStream stream;
};

class RunOutputs {
 public:
  // Names every output as parvex.ini gives it (the listing ALLFILES.TXT unless AllFiles is
  // set) and reads the run's inputs, and the title when the page or the JSON document is
  // asked for. An output that is the same file as an earlier one gets a warning and is not
  // written; a LogFile that is an input or an output gets a warning and no line. Not
  // `judged` (for a command that writes none of them): the outputs are named as a run
  // names them, without a warning about them and without the title.
  explicit RunOutputs(bool judged = true);
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;

  // Creates every wanted output in order, each with its line " ■ Creating NAME" and, when
  // it cannot be created (an input of the run cannot), its error line; then starts the
  // page (its head and list of areas, from `level` and `selection`) and the new-files
  // listing (the files new since NewDays days before `runStart`) and the JSON document
  // (written by Parvex `version`). False when none was created.
  bool Create(std::int16_t level, const Selection& selection, std::int64_t runStart,
              std::string_view version);

  // Where the text goes: the head to every output, the closing sections to the listing and
  // the page, the area pass's lines to the listing and, through Areas(), to the others.
  TextSink& Head() { return *head_; }
  TextSink& ListingAndPage() { return *listingAndPage_; }
  TextSink& Listing() { return outputs_[kListingOutput].stream; }
  // `dizDescriptions`: bare entries take the FILE_ID.DIZ of their archive.
  AreaOutputs Areas(const Selection& selection, bool dizDescriptions);
  // The page and the JSON document, when either is written: null otherwise.
  SideOutputs* Side() { return side_ ? &*side_ : nullptr; }

  // The ends of the page, of the new-files listing and of the JSON document; `counter` is
  // the area number that the listing's top header gets, the totals are the run's.
  void WriteClosing(std::int16_t counter, std::uint64_t totLength, std::uint32_t totFiles,
                    std::uint64_t totDLength, std::uint32_t totDFiles);
  // Puts every created output in place; the ones that fail get their error line. The
  // archive comes last, its members dated `runStart`: it is written only when every file
  // it packs was put in place, otherwise it fails and an earlier archive stays.
  void Close(time_t runStart);

  const std::string& Name(OutputIndex i) const { return outputs_[i].name; }
  // Configured, and not the same file as an output before it.
  bool Wanted(OutputIndex i) const { return outputs_[i].wanted; }
  // Why Create would refuse or fail to create wanted output `i`, without creating it:
  // empty when it would be created.
  std::string Refusal(OutputIndex i) const;
  // The key that names output `i`.
  static std::string_view KeyOf(OutputIndex i);
  const RunInputs& Inputs() const { return inputs_; }
  int Status() const { return status_; }
  // The names of the outputs put in place, as given, joined by ", ".
  std::string WrittenNames() const;

  // From now on an allocation that fails ends the run as a failed write of the listing:
  // its error line, no output put in place (every temporary file removed), status 3.
  void EndRunOutOfMemory();

 private:
  void Fail(int status) {
    if (status_ == 0) status_ = status;
  }
  TextSink* Stream(OutputIndex i) { return outputs_[i].created ? &outputs_[i].stream : nullptr; }
  void KeepLogAway();
  void WriteFailed(RunOutput& out, const char* reason);
  void CloseArchive(time_t runStart);

  RunInputs inputs_;
  std::array<RunOutput, kOutputCount> outputs_;
  std::string title_;  // of the page and of the JSON document
  std::optional<HtmlPage> page_;
  std::optional<NewFilesListing> newFiles_;
  std::optional<JsonListing> json_;
  std::optional<SideOutputs> side_;
  std::optional<TeeSink> listingAndPage_;
  std::optional<TeeSink> head_;
  int status_ = 0;
  bool packNewFiles_ = false;  // the archive holds the new-files listing too
};
