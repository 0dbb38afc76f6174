// Reading DOS text files: carriage returns are dropped and a Ctrl-Z byte ends the file. A
// NUL byte ends the text of its line: what follows it up to the line end is dropped, however
// long the line, and the line end is kept, so the next line still starts a line of its own.
// A read that fails (not the end of the file) stops the run as a read failure, so that an
// input cut short can never pass for a complete one.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "lookup/held_reads.h"
#include "lookup/text_reads.h"

class DosTextReader {
 public:
  explicit DosTextReader(std::string_view dosPath);
  ~DosTextReader();
  DosTextReader(const DosTextReader&) = delete;
  DosTextReader& operator=(const DosTextReader&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Why the file could not be opened (an errno), 0 when it is open.
  int OpenError() const { return openError_; }

  // Reads like fgets(buf, limit): at most limit - 1 characters, up to and including the
  // next line end, always terminated. False at the end of the file, with nothing read.
  bool ReadLine(char* buf, int limit);

  // The next character, or -1 at the end of the file.
  int ReadChar();

  // From here on a read that fails ends the file instead of the run, for a reader that
  // reports it itself: ReadError() then tells why (an errno), 0 while none failed.
  void EndAtReadError() { endAtReadError_ = true; }
  int ReadError() const { return readError_; }

  // What the open file is, as it was opened.
  const struct stat& Opened() const { return st_; }
  // Takes the file's content from the reads that the look-ahead makes of it, in their
  // order, instead of reading it; where the look-ahead holds no more, it reads on itself.
  void UseHeld(std::shared_ptr<HeldReads> held);

 private:
  bool Fill();
  // A read failed with `err`: the run ends, or with EndAtReadError the file does.
  bool Failed(int err);
  // Drops the bytes up to and including the next line end: '\n', or -1 at the end of the file.
  int SkipRestOfLine();

  std::string name_;  // as given, for the failure message
  int fd_ = -1;
  int openError_ = 0;
  bool endAtReadError_ = false;
  int readError_ = 0;
  bool ended_ = false;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::unique_ptr<char[]> buf_;
  std::size_t size_ = 0;
  const char* data_ = nullptr;  // what is being read: buf_, or one of the held reads
  struct stat st_ {};
  std::shared_ptr<HeldReads> held_;
};

// Every text line of the program is read with this limit: 254 characters a read.
inline constexpr int kLineLimit = 255;
