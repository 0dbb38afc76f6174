#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "host/PB_DOS.h"
#include "host/temp_files.h"

std::array<std::uint8_t, 3> LoginDate{};
std::array<std::uint8_t, 3> LoginTime{};
std::int16_t BaudRate = 0;
const char* SysPath = "C:\\PB\\";

namespace {

// Only async-signal-safe work: the temporary names were prepared when the files were made.
// The action is reset on entry, so the raised signal ends the program as it would have.
extern "C" void RemoveTempFilesAndEnd(int sig) {
  RemoveTempFiles();
  raise(sig);
}

void EndCleanlyOn(int sig) {
  struct sigaction now {};
  // A signal ignored by whoever started the run (nohup) stays ignored.
  if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = RemoveTempFilesAndEnd;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(sig, &action, nullptr);
}

}  // namespace

void ini_PBDOS() {
  // A listing that outgrows the file size limit is reported as a failed write, not
  // ended by a signal halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  // A screen that goes away (a closed pipe) must not cost the listing.
  std::signal(SIGPIPE, SIG_IGN);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) EndCleanlyOn(sig);

  time_t now = std::time(nullptr);
  struct tm t;
  if (localtime_r(&now, &t) == nullptr) return;
  LoginDate = {static_cast<std::uint8_t>(t.tm_mday), static_cast<std::uint8_t>(t.tm_mon + 1),
               static_cast<std::uint8_t>(t.tm_year)};
  LoginTime = {static_cast<std::uint8_t>(t.tm_hour), static_cast<std::uint8_t>(t.tm_min),
               static_cast<std::uint8_t>(t.tm_sec)};
}

std::int16_t Log(std::int8_t, std::string_view) { return 0; }

void HangUp(int status) {
  std::fflush(stdout);
  std::exit(status);
}
