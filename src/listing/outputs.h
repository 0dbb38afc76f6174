// The files one run writes: the listing, and optionally the new-files listing, the web
// page and the ZIP archive that packs the two listings for callers. Each is created,
// written and put in place on its own; a run's status is that of its first failure.
#pragma once

#include <array>
#include <ctime>
#include <string>
#include <string_view>

#include "host/listing_stream.h"
#include "host/text_sink.h"

struct RunOutput {
  std::string name;
  bool wanted = false;  // configured, and named differently from every output before it
  bool created = false;
  bool written = false;  // complete and in place
  ListingStream stream;
};

enum OutputIndex { kListingOutput, kNewFilesOutput, kPageOutput, kZipOutput, kOutputCount };

class RunOutputs {
 public:
  // The listing under `listingName`; NewFiles, HtmlFile and ZipFile as parvex.ini gives
  // them. An output named like an earlier one gets a warning and is not written.
  explicit RunOutputs(std::string_view listingName);

  // Creates every wanted output in order, each with its line " ■ Creating NAME" and, when
  // it cannot be created, its error line. False when none was created.
  bool Create();
  // Puts every created output in place; the ones that fail get their error line. The
  // archive comes last, its members dated `runStart`: it is written only when every file
  // it packs was put in place, otherwise it fails and an earlier archive stays.
  void Close(time_t runStart);

  RunOutput& operator[](OutputIndex i) { return outputs_[i]; }
  // The stream of a created output, or null.
  TextSink* Stream(OutputIndex i) { return outputs_[i].created ? &outputs_[i].stream : nullptr; }
  int Status() const { return status_; }
  // The names of the outputs put in place, as given, joined by ", ".
  std::string WrittenNames() const;

 private:
  void Fail(int status) {
    if (status_ == 0) status_ = status;
  }
  void WriteFailed(RunOutput& out, const char* reason);
  void CloseArchive(time_t runStart);

  std::array<RunOutput, kOutputCount> outputs_;
  int status_ = 0;
  bool packNewFiles_ = false;  // the archive holds the new-files listing too
};
