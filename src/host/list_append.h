// Appending to a file list in place: every byte the list holds stays as it is, and what is
// added goes after it in one write. The list is opened for reading and appending
// (O_APPEND) only when it is a regular file, and read whole; just before the write what was
// appended to it since (its tail) is read again, so that the caller can leave out what
// another writer added meanwhile. A write that is cut short is cut back to where it began;
// then the list is synced.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "lookup/owned_fd.h"

// What went wrong: an exit status (0: nothing) and the reason, for "cannot add to ...: ".
struct AppendFailure {
  int status = 0;
  std::string reason;
  explicit operator bool() const { return status != 0; }
};

class ListAppend {
 public:
  // Opens the list at host path `path`, following links, and reads it whole. Only a
  // regular file is opened, without waiting (a FIFO or a device is refused before it is
  // opened, and what was opened must be a regular file as well). `write`: opened for
  // appending; otherwise (a dry run) only for reading, and asked whether it could be
  // written. The status of a list that cannot be opened is kExitCreate; of one whose read
  // fails, kExitRead.
  AppendFailure Open(const std::string& path, bool write);

  // What the list held when it was opened, and what it is.
  const std::string& Bytes() const { return bytes_; }
  const struct stat& Opened() const { return st_; }

  // Reads what was appended to the list since it was read (nothing, mostly) into *tail.
  AppendFailure ReadTail(std::string* tail);

  // Appends `lineEnd` (the end of a last line that has none) and `text` in one write, then
  // syncs the list and closes it. A write that fails or is cut short is undone (the list is
  // cut back to where the write began, unless another writer appended after it), as is one
  // that cannot be synced: kExitWrite.
  AppendFailure Append(std::string_view lineEnd, std::string_view text);

 private:
  AppendFailure Undo(std::string reason, std::size_t written);
  // Cuts off the `written` bytes that the last write put at the end; false when it cannot.
  bool CutBack(std::size_t written);

  OwnedFd fd_;
  struct stat st_ {};
  std::string bytes_;
  std::size_t end_ = 0;  // what has been read of it
};
