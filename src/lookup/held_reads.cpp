#include "lookup/held_reads.h"

#include <sys/mman.h>

#include <tuple>
#include <utility>
#include <vector>

#include "lookup/text_reads.h"

namespace {

constexpr std::size_t kKeptRoom = 256 << 10;

// The rooms of reads given up, kept for the next reads as far as kKeptRoom:
// a room used again costs none of the system's work of giving a new one its pages.
class SpareRooms {
 public:
  static SpareRooms& The() {
    // Never destroyed: a thread may still give up a read while the program ends.
    static SpareRooms* spare = new SpareRooms;
    return *spare;
  }
  // A kept room of at least `room` bytes, taken out; null when none is kept.
  std::pair<char*, std::size_t> Take(std::size_t room) {
    std::lock_guard<std::mutex> hold(lock_);
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      if (kept_[i].second < room) continue;
      std::pair<char*, std::size_t> got = kept_[i];
      kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
      bytes_ -= got.second;
      return got;
    }
    return {nullptr, 0};
  }
  void GiveBack() {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [data, room] : kept_) munmap(data, room);
    kept_.clear();
    bytes_ = 0;
  }
  // False when it is not kept: the caller gives it back to the system.
  bool Keep(char* data, std::size_t room) {
    std::lock_guard<std::mutex> hold(lock_);
    if (bytes_ + room > kKeptRoom) return false;
    kept_.emplace_back(data, room);
    bytes_ += room;
    return true;
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<char*, std::size_t>> kept_;
  std::size_t bytes_ = 0;
};

}  // namespace

ReadBytes::ReadBytes(std::size_t room) {
  std::tie(data_, room_) = SpareRooms::The().Take(room);
  if (data_ != nullptr) return;
  void* got = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (got == MAP_FAILED) return;
  data_ = static_cast<char*>(got);
  room_ = room;
}

ReadBytes::~ReadBytes() {
  if (data_ != nullptr && !SpareRooms::The().Keep(data_, room_)) munmap(data_, room_);
}

void GiveBackSpareRooms() { SpareRooms::The().GiveBack(); }

HeldReads::~HeldReads() {
  std::lock_guard<std::mutex> hold(shared_->lock);
  Release((ready_.size() + (current_ ? 1 : 0) + (reading_ ? 1 : 0)) * readSize_);
}

void HeldReads::Release(std::size_t bytes) {
  if (bytes == 0) return;
  shared_->held -= bytes;
  shared_->changed.notify_all();
  shared_->work.notify_one();
}

HeldReads::Read HeldReads::Take() {
  std::unique_lock<std::mutex> hold(shared_->lock);
  if (current_) {
    current_.reset();
    Release(readSize_);
  }
  // The area pass waits only for a read under way, or one that a thread can make now.
  while (ready_.empty() && end_ == kOpen) {
    if (!reading_ && (shared_->stopping || shared_->held + readSize_ > shared_->window)) {
      end_ = kStopped;
      break;
    }
    shared_->changed.wait(hold);
  }
  Read read;
  if (!ready_.empty()) {
    current_ = std::move(ready_.front());
    ready_.pop_front();
    taken_ += static_cast<off_t>(current_->size);
    ++takenReads_;
    read.kind = Read::kBytes;
    read.bytes = current_->View();
    return read;
  }
  switch (end_) {
    case kEnded: read.kind = Read::kEnd; break;
    case kFailed: read.kind = Read::kError; read.error = error_; break;
    case kOpen:
    case kStopped: read.kind = Read::kOwn; read.offset = taken_; break;
  }
  return read;
}

void HeldReads::Made(std::shared_ptr<const ReadBytes> bytes) {
  reading_ = false;
  if (bytes->size == 0) {
    end_ = kEnded;
    Release(readSize_);
  } else {
    ready_.push_back(std::move(bytes));
  }
  shared_->changed.notify_all();
}

void HeldReads::Failed(int error) {
  reading_ = false;
  end_ = kFailed;
  error_ = error;
  Release(readSize_);
}

void HeldReads::Stop() {
  if (end_ == kOpen) end_ = kStopped;
  shared_->changed.notify_all();
}

void HeldReads::Dropped() {
  reading_ = false;
  Stop();
  Release(readSize_);
}
