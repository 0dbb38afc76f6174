// The listing as it is written: a DOS text stream (every line end goes out as CR LF) into a
// temporary file beside the listing's name, put in place only when all of it was written.
// Callers who download the listing meanwhile get the previous, complete one.
#pragma once

#include <string>
#include <string_view>

#include "host/text_sink.h"

class ListingStream final : public TextSink {
 public:
  ListingStream() = default;
  ~ListingStream();  // a listing that was not closed is discarded
  ListingStream(const ListingStream&) = delete;
  ListingStream& operator=(const ListingStream&) = delete;

  // Starts the listing named `dosName`. False when it cannot be created: the name is empty,
  // ends in "/", lies in a directory that does not exist, is a directory, or no temporary
  // file can be made beside it.
  bool Create(std::string_view dosName);

  void Write(std::string_view text) override;

  // Puts the listing in place. False when any write, the close or the rename failed; the
  // temporary file is then removed and an earlier listing stays as it was.
  bool Close();

  bool Failed() const { return failed_; }

 private:
  void Flush();
  void Discard();

  int fd_ = -1;
  bool failed_ = false;
  std::string buffer_;
  std::string tempPath_;
  std::string finalPath_;
};
