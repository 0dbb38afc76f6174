// The reads of one list that the look-ahead makes for the area pass: read for read what the
// area pass would have read itself, taken one after the other while the look-ahead goes on
// reading. The look-ahead may hold the first reads only (the list changed, its memory ran
// short, it stopped): from there on the area pass reads the file by itself.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// What the look-ahead's threads and the area pass share: one lock, a condition for each
// side, and the bytes held in the look-ahead's window.
struct AheadShared {
  std::mutex lock;
  std::condition_variable changed;  // the area pass waits on it (it alone)
  // The threads wait on it for work. One is woken at a time, and each that takes a task
  // wakes the next: waking them all at every change makes each one search for work in turn,
  // under the lock, and with many threads on few processors the search takes the time.
  std::condition_variable work;
  std::size_t window = 0;  // the bytes the look-ahead may hold
  std::size_t held = 0;    // the bytes it holds
  bool stopping = false;
};

// The bytes of one read, as long as it was. Its room is mapped on its own: the reads are the
// largest pieces the look-ahead holds, of every size, and in the heap between smaller pieces
// the room of those freed would stay taken.
struct ReadBytes {
  explicit ReadBytes(std::size_t room);  // Data() is null when the room cannot be had
  ~ReadBytes();
  ReadBytes(const ReadBytes&) = delete;
  ReadBytes& operator=(const ReadBytes&) = delete;
  char* Data() const { return data_; }
  std::string_view View() const { return {data_, size}; }
  std::size_t size = 0;

 private:
  char* data_ = nullptr;
  std::size_t room_ = 0;
};

// Gives the rooms kept of reads given up back to the system: none are wanted any more.
void GiveBackSpareRooms();

class HeldReads {
 public:
  // What the next read of the list gave.
  struct Read {
    enum Kind { kBytes, kEnd, kError, kOwn } kind = kOwn;
    std::string_view bytes;  // kBytes: the bytes read, valid until the next Take
    int error = 0;           // kError: what the read failed with (an errno)
    off_t offset = 0;        // kOwn: where the area pass reads on by itself
  };

  HeldReads(std::shared_ptr<AheadShared> shared, std::size_t readSize)
      : shared_(std::move(shared)), readSize_(readSize) {}
  ~HeldReads();
  HeldReads(const HeldReads&) = delete;
  HeldReads& operator=(const HeldReads&) = delete;

  // The area pass: the next read, waiting while the look-ahead is making it. A read that
  // the look-ahead cannot make now (its window is full, it is stopping) is left to the area
  // pass: kOwn.
  Read Take();

  // The look-ahead's side, with the shared lock held. Each read counts `readSize` bytes in
  // the window from when it is begun until the area pass has taken the one after it.
  std::size_t ReadSize() const { return readSize_; }
  // How many reads the area pass has taken: it is in the last of them.
  std::size_t Taken() const { return takenReads_; }
  bool Open() const { return end_ == kOpen; }
  bool Reading() const { return reading_; }
  void BeginRead() { reading_ = true; }
  // A read made: its bytes, or the end of the file (empty), or a failed read (`error`).
  void Made(std::shared_ptr<const ReadBytes> bytes);
  void Failed(int error);
  // The look-ahead holds no more reads: the area pass reads on from what it has taken.
  void Stop();
  // A read begun that gave nothing to hold: its bytes are given back.
  void Dropped();

 private:
  enum End { kOpen, kEnded, kFailed, kStopped };
  void Release(std::size_t bytes);

  std::shared_ptr<AheadShared> shared_;
  std::size_t readSize_;
  std::deque<std::shared_ptr<const ReadBytes>> ready_;  // made, not yet taken
  std::shared_ptr<const ReadBytes> current_;           // taken last, in use
  bool reading_ = false;
  End end_ = kOpen;
  int error_ = 0;
  off_t taken_ = 0;  // the bytes the area pass has taken
  std::size_t takenReads_ = 0;
};
