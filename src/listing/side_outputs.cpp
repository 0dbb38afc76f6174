#include "listing/side_outputs.h"

#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "diagnostics/allocation.h"
#include "lookup/run_threads.h"

namespace {

// What the area pass gave, as the writer replays it.
enum class Op : char { kPageText, kBeginArea, kLine, kEndArea, kClosing };

// A batch is handed over when it holds this much, and the area pass waits while this many
// are not yet written: what is held stays within about a megabyte.
constexpr std::size_t kBatchBytes = 256 << 10;
// Counts queued batches only: the one being filled is not in the queue yet, and the one being
// replayed has already left it.
constexpr std::size_t kMaxPending = 4;

// An area's totals or the run's, as the footers count them.
struct Totals {
  std::uint64_t length;
  std::uint32_t files;
  std::uint64_t dlength;
  std::uint32_t dfiles;
};

void PutOp(std::string& tape, Op op) { tape.push_back(static_cast<char>(op)); }

// Copies the object's bytes as they lie in memory, so T must be trivially copyable; FILEAREA and
// Totals go through here whole.
template <typename T>
void PutNumber(std::string& tape, T value) {
  tape.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The size goes first because the text has no terminator: "abc" takes 7 bytes, 4 for the size and
// 3 for the text.
void PutText(std::string& tape, std::string_view text) {
  PutNumber(tape, static_cast<std::uint32_t>(text.size()));
  tape.append(text);
}

// Reads a batch back in the order it was written; a batch is only ever read by the
// program that wrote it, so its numbers are in this machine's order and well formed.
class TapeReader {
 public:
  explicit TapeReader(std::string_view tape) : rest_(tape) {}
  bool Done() const { return rest_.empty(); }
  Op NextOp() {
    Op op = static_cast<Op>(rest_.front());
    rest_.remove_prefix(1);
    return op;
  }
  template <typename T>
  T Number() {
    // Values follow one another without padding and may start at an odd address, hence the copy
    // instead of a pointer cast.
    T value;
    std::memcpy(&value, rest_.data(), sizeof value);
    rest_.remove_prefix(sizeof value);
    return value;
  }
  // The view points into the batch, so it must be used up before Work clears that batch.
  std::string_view Text() {
    auto size = Number<std::uint32_t>();
    std::string_view text = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return text;
  }

 private:
  std::string_view rest_;
};

}  // namespace

class SideWriter {
 public:
  SideWriter(HtmlPage* page, ListingStream* pageStream, JsonListing* json,
             ListingStream* jsonStream)
      : page_(page), pageStream_(pageStream), json_(json), jsonStream_(jsonStream) {}

  // Every signal goes to the area pass's thread.
  bool Start() { return StartQuietThread(&thread_, Run, this); }

  // No lock is needed to fill it: the writer thread never touches tape_, only batches already
  // moved to pending_.
  std::string& Tape() { return tape_; }

  // Hands the batch over once it is large enough.
  void Batched() {
    // Called after a complete record, so a record is never split between batches; a batch may
    // exceed the limit by its last record.
    if (tape_.size() >= kBatchBytes) Submit();
  }

  void Submit() {
    if (tape_.empty()) return;
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return pending_.size() < kMaxPending; });
    pending_.push_back(std::move(tape_));
    // A moved-from string has unspecified contents, so it is emptied before it is filled again.
    tape_.clear();
    if (!spare_.empty()) {
      tape_ = std::move(spare_.back());
      spare_.pop_back();
    }
    // Both threads wait on this one condition variable, the area pass for room and the writer for
    // work.
    changed_.notify_all();
  }

  // Writes what is left, then ends the thread.
  void Finish() {
    // The batch in progress must be queued before ending_ is set, or the writer could leave
    // without it.
    Submit();
    End(false);
  }

  // Ends the thread; what it has not written stays unwritten.
  void Stop() { End(true); }

 private:
  void End(bool drop) {
    {
      // Set under the lock so that the writer cannot miss the change between testing its condition
      // and going to sleep.
      std::lock_guard<std::mutex> hold(lock_);
      ending_ = true;
      dropping_ = drop;
    }
    changed_.notify_all();
    // A batch already being replayed is finished first, even on a drop. After the join the caller
    // may delete the object.
    pthread_join(thread_, nullptr);
  }

  static void* Run(void* self) {
    static_cast<SideWriter*>(self)->Work();
    return nullptr;
  }

  void Work() {
    FailAllocationsLocally();
    for (;;) {
      std::string batch;
      {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return !pending_.empty() || ending_; });
        if (dropping_ || pending_.empty()) return;
        batch = std::move(pending_.front());
        pending_.pop_front();
      }
      changed_.notify_all();
      ReplayOrFail(batch);
      batch.clear();
      std::lock_guard<std::mutex> hold(lock_);
      if (spare_.size() < 2) spare_.push_back(std::move(batch));
    }
  }

  // Replays a batch, unless memory ran short for an earlier one: then both outputs have
  // failed as failed writes do, and what comes is taken and dropped, so that the area pass
  // never waits for it.
  void ReplayOrFail(std::string_view batch) {
    if (failed_) return;
    try {
      Replay(batch);
    } catch (const std::bad_alloc&) {
      failed_ = true;
      if (page_ != nullptr) pageStream_->FailWith(ENOMEM);
      if (json_ != nullptr) jsonStream_->FailWith(ENOMEM);
    }
  }

  void Replay(std::string_view batch) {
    TapeReader tape(batch);
    while (!tape.Done()) {
      switch (tape.NextOp()) {
        // No null test for the page: PageText gives out the sink that records this op only when
        // there is a page.
        case Op::kPageText:
          page_->Listing().Write(tape.Text());
          break;
        case Op::kBeginArea: {
          auto counter = tape.Number<std::int16_t>();
          auto area = tape.Number<FILEAREA>();
          if (page_ != nullptr) page_->BeginArea(counter);
          if (json_ != nullptr) json_->BeginArea(counter, area);
          break;
        }
        case Op::kLine:
          ReplayLine(tape);
          break;
        case Op::kEndArea: {
          // Taken off the tape even without a JSON document, since the next op starts right behind
          // it.
          auto t = tape.Number<Totals>();
          if (json_ != nullptr) json_->EndArea(t.length, t.files, t.dlength, t.dfiles);
          break;
        }
        case Op::kClosing: {
          auto t = tape.Number<Totals>();
          if (page_ != nullptr) page_->WriteClosing();
          if (json_ != nullptr) json_->WriteClosing(t.length, t.files, t.dlength, t.dfiles);
          // The syncs that end the outputs are made here too, beside the area pass's own.
          if (page_ != nullptr) pageStream_->Prepare();
          if (json_ != nullptr) jsonStream_->Prepare();
          break;
        }
      }
    }
  }

  void ReplayLine(TapeReader& tape) {
    ListedLine line;
    line.kind = tape.Number<LineKind>();
    line.size = tape.Number<std::uint64_t>();
    line.downloads = tape.Number<std::int32_t>();
    line.mtime = tape.Number<std::int64_t>();
    std::string_view text = tape.Text();
    if (page_ != nullptr) page_->WriteLine(line.kind, text);
    // Without a JSON document WriteLine records no parts, so the record ends here and reading on
    // would eat the next op.
    if (json_ == nullptr) return;
    parts_.name = tape.Text();
    parts_.found = tape.Text();
    parts_.text = tape.Text();
    auto more = tape.Number<std::uint32_t>();
    parts_.more.resize(more);
    for (std::string& m : parts_.more) m = tape.Text();
    json_->WriteLine(line, parts_);
  }

  HtmlPage* page_;
  ListingStream* pageStream_;
  JsonListing* json_;
  ListingStream* jsonStream_;
  pthread_t thread_{};
  std::string tape_;  // the batch the area pass is filling

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::string> pending_;
  std::vector<std::string> spare_;  // written batches, their memory used again
  bool ending_ = false;
  bool dropping_ = false;
  bool failed_ = false;  // the writer's own

  LineParts parts_;  // the writer's own, kept so that its memory is used again
};

namespace {

// At file scope because StopSideWriter, handed to AddRunThreads as a plain function, has no object
// to work from. While it is null, SideOutputs writes directly.
SideWriter* running = nullptr;

}  // namespace

// Does nothing once the writer is gone, so it may follow Finish or an earlier stop, as it does
// from the destructor.
void StopSideWriter() {
  if (running == nullptr) return;
  running->Stop();
  delete running;
  running = nullptr;
}

SideOutputs::SideOutputs(HtmlPage* page, ListingStream* pageStream, JsonListing* json,
                         ListingStream* jsonStream)
    : page_(page), pageStream_(pageStream), json_(json), jsonStream_(jsonStream), pageText_(*this) {}

SideOutputs::~SideOutputs() { StopSideWriter(); }

bool SideOutputs::StartWriter() {
  // True when a writer already runs; false, with no thread made, when there is neither a page nor
  // a JSON document.
  if (running != nullptr || (page_ == nullptr && json_ == nullptr)) return running != nullptr;
  auto* writer = new SideWriter(page_, pageStream_, json_, jsonStream_);
  if (!writer->Start()) {
    delete writer;
    return false;
  }
  running = writer;
  AddRunThreads(StopSideWriter);
  return true;
}

void SideOutputs::PageSink::Write(std::string_view text) {
  if (running == nullptr) {
    side_.page_->Listing().Write(text);
    return;
  }
  std::string& tape = running->Tape();
  PutOp(tape, Op::kPageText);
  PutText(tape, text);
  running->Batched();
}

void SideOutputs::BeginArea(std::int16_t counter, const FILEAREA& area) {
  if (running == nullptr) {
    if (page_ != nullptr) page_->BeginArea(counter);
    if (json_ != nullptr) json_->BeginArea(counter, area);
    return;
  }
  // Does not check the batch size; this short record goes out with whatever is recorded after it.
  std::string& tape = running->Tape();
  PutOp(tape, Op::kBeginArea);
  PutNumber(tape, counter);
  PutNumber(tape, area);
}

void SideOutputs::WriteLine(const ListedLine& line, std::string_view text,
                            const LineParts& parts) {
  if (running == nullptr) {
    if (page_ != nullptr) page_->WriteLine(line.kind, text);
    if (json_ != nullptr) json_->WriteLine(line, parts);
    return;
  }
  std::string& tape = running->Tape();
  PutOp(tape, Op::kLine);
  PutNumber(tape, line.kind);
  PutNumber(tape, line.size);
  PutNumber(tape, line.downloads);
  PutNumber(tape, line.mtime);
  PutText(tape, text);
  // The same test as in ReplayLine, on the same pointer; the two must change together.
  if (json_ != nullptr) {
    PutText(tape, parts.name);
    PutText(tape, parts.found);
    PutText(tape, parts.text);
    PutNumber(tape, static_cast<std::uint32_t>(parts.more.size()));
    for (const std::string& m : parts.more) PutText(tape, m);
  }
  running->Batched();
}

void SideOutputs::EndArea(std::uint64_t totAreaLength, std::uint32_t totAreaFiles,
                          std::uint64_t totAreaDLength, std::uint32_t totAreaDFiles) {
  if (running == nullptr) {
    if (json_ != nullptr) json_->EndArea(totAreaLength, totAreaFiles, totAreaDLength, totAreaDFiles);
    return;
  }
  std::string& tape = running->Tape();
  PutOp(tape, Op::kEndArea);
  PutNumber(tape, Totals{totAreaLength, totAreaFiles, totAreaDLength, totAreaDFiles});
  running->Batched();
}

void SideOutputs::WriteClosing(std::uint64_t totLength, std::uint32_t totFiles,
                               std::uint64_t totDLength, std::uint32_t totDFiles) {
  if (running == nullptr) {
    if (page_ != nullptr) page_->WriteClosing();
    if (json_ != nullptr) json_->WriteClosing(totLength, totFiles, totDLength, totDFiles);
    return;
  }
  std::string& tape = running->Tape();
  PutOp(tape, Op::kClosing);
  PutNumber(tape, Totals{totLength, totFiles, totDLength, totDFiles});
  // Submitted whatever its size, so the writer can start on the closing while the area pass does
  // its own.
  running->Submit();
}

void SideOutputs::Finish() {
  if (running == nullptr) return;
  running->Finish();
  // Finish has joined the thread by now, so nothing else uses the object.
  delete running;
  running = nullptr;
}
