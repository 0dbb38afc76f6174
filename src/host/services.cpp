#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "host/PB_DOS.h"

std::array<std::uint8_t, 3> LoginDate{};
std::array<std::uint8_t, 3> LoginTime{};
std::int16_t BaudRate = 0;
const char* SysPath = "C:\\PB\\";

void ini_PBDOS() {
  // A listing that outgrows the file size limit is reported as a failed write, not
  // ended by a signal halfway.
  std::signal(SIGXFSZ, SIG_IGN);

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
