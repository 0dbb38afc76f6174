// The listing as it is written: a DOS text stream (every line end goes out as CR LF) into a
// temporary file beside the listing's name, put in place only when all of it was written.
// Callers who download the listing meanwhile get the previous, complete one.
//
// A listing whose name is a symbolic link replaces the link's final target, so a listing
// linked into a download or web directory stays current and the link stays as it is.
// The temporary file is readable by its owner only until it is complete; it then takes the
// replaced listing's mode, owner and group (as far as the process may set them), or
// 0666 less the umask for a new listing. Its name, ".NAME.HOST.PID.N", lets a later run
// remove what a killed run of this host left behind; while it exists it is registered
// for removal by the ending signals and by a failed end of the run.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "text/text_sink.h"

class ListingStream final : public TextSink {
 public:
  ListingStream() = default;
  ~ListingStream();  // a listing that was not closed is discarded
  ListingStream(const ListingStream&) = delete;
  ListingStream& operator=(const ListingStream&) = delete;

  // Why Create would fail for `dosName`, as a report gives it, or "" when, as far as can be
  // told without making anything, it would succeed: the name resolves, its final target is
  // a regular file or none, and its directory exists and may be written. Nothing is
  // created or removed.
  static std::string CreationRefusal(std::string_view dosName);

  // Starts the listing named `dosName`. False when it cannot be created: the name is empty,
  // ends in "/", lies in a directory that does not exist, is a link whose target's
  // directory does not exist, its final target exists and is no regular file (a directory,
  // a device, a FIFO or a socket is never replaced, and nothing is made beside it), or no
  // temporary file can be made beside it.
  bool Create(std::string_view dosName);

  void Write(std::string_view text) override;
  // Bytes that go out as they are, with no line end changed: the output is no text.
  void WriteBytes(std::string_view bytes);

  // Puts the listing in place and syncs its directory (a failed sync of the directory is
  // only a warning). False when any write, the sync, the close or the rename failed; the
  // temporary file is then removed and an earlier listing stays as it was.
  bool Close();

  // Does the part of Close that takes long: writes out what is buffered, gives the file
  // the replaced one's mode and owner, and syncs it. Close then only puts it in place. A
  // thread that writes the output may call it, once it has written all of it and before
  // Close is called.
  void Prepare();

  // Removes the temporary file: the output is not put in place, an earlier one stays.
  void Discard();

  // The file that Close replaces: the name's final target, as Create resolved it.
  const std::string& FinalPath() const { return finalPath_; }

  // Fails the output as a write that failed with `err` (an errno) does: later writes are
  // dropped, and Close puts nothing in place.
  void FailWith(int err) { Fail(err); }

  bool Failed() const { return failed_; }
  // The system's error (an errno) of the failed creation or of the first failed write.
  int Error() const { return error_; }
  // The reason as a report gives it: the kind of file that is not replaced, or the
  // system's text of Error().
  std::string ErrorText() const;

 private:
  void Flush();
  void Fail(int err);
  void TakeOverAttributes();
  void SyncDirectory();

  int fd_ = -1;
  int slot_ = -1;
  bool failed_ = false;
  bool prepared_ = false;
  int error_ = 0;
  mode_t umask_ = 022;  // the process's, as Create found it
  std::string notRegular_;  // why the final target is not replaced, when that is the error
  std::unique_ptr<char[]> buffer_;  // what is written out when it holds enough
  std::size_t used_ = 0;
  std::string shownName_;
  std::string dir_;
  std::string tempPath_;
  std::string finalPath_;
};

// The host name as it appears in temporary names: "/" can never be part of a file name.
std::string TempHostName();
