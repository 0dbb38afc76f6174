#include "lookup/held_reads.h"

#include <utility>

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
