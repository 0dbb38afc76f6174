/*
 * Checks how text reaches the screen: whether the locale asks for UTF-8, how code page 437 bytes
 * are turned into it, and when printed lines arrive. The locale tests change the process
 * environment and put it back afterwards. The printing tests swap standard output for a pipe and
 * read it while the program runs, so a line held back in a buffer would be noticed.
 */
#include "host/screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "text/cp437.h"

namespace {

// In order of precedence, the strongest first. The index also selects the slot in saved_.
constexpr const char* kLocaleVars[] = {"LC_ALL", "LC_CTYPE", "LANG"};

// Saves the locale variables and puts them back afterwards.
class LocaleEnv : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      const char* value = std::getenv(kLocaleVars[i]);
      // A variable that is not set leaves its slot empty, which keeps it apart from one set to an
      // empty string.
      if (value != nullptr) saved_[i] = value;
    }
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) Set(kLocaleVars[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  static void Set(const char* name, const char* value) {
    if (value == nullptr) unsetenv(name);
    else setenv(name, value, 1);
  }

 private:
  std::optional<std::string> saved_[3];
};

struct LocaleCase {
  const char* all;  // nullptr: not set
  const char* ctype;
  const char* lang;
  bool utf8;
};

// The first variable that is set and not empty decides alone: LC_ALL=C wins over a UTF-8 LANG,
// while an empty LC_ALL passes the choice on to LC_CTYPE. The spelling may be UTF-8 or utf8 in
// either letter case, with a modifier such as @euro behind it.
TEST_F(LocaleEnv, Utf8IsTakenFromTheFirstSetVariable) {
  const LocaleCase cases[] = {
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "C.utf8", true},
      {nullptr, nullptr, "C.UTF8", true},
      {nullptr, nullptr, "en_US.utf-8", true},
      {nullptr, nullptr, "de_DE.UTF-8@euro", true},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {nullptr, nullptr, "de_DE@euro", false},
      {nullptr, nullptr, "", false},
      {"C", nullptr, "en_US.UTF-8", false},
      {"en_US.UTF-8", "C", "C", true},
      {"", "C.UTF-8", "C", true},
      {"", "", "C.utf8", true},
      {"", "", "", false},
      {nullptr, "POSIX", "en_US.UTF-8", false},
      {nullptr, "en_US.UTF-8", "POSIX", true},
      {"en_US.ISO-8859-1", "en_US.UTF-8", "en_US.UTF-8", false},
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "LC_ALL=" << (c.all ? c.all : "(unset)") << " LC_CTYPE="
                                    << (c.ctype ? c.ctype : "(unset)")
                                    << " LANG=" << (c.lang ? c.lang : "(unset)"));
    Set("LC_ALL", c.all);
    Set("LC_CTYPE", c.ctype);
    Set("LANG", c.lang);
    EXPECT_EQ(LocaleIsUtf8(), c.utf8);
  }
}

TEST(Cp437ToUtf8, ConvertsTheListingGlyphsAndLetters) {
  struct Case {
    // A std::string and not a plain pointer, so that the row with a zero byte inside keeps its
    // three characters.
    std::string cp437;
    std::string utf8;
  } const cases[] = {
      {"\xFE", "\u25A0"},  // the square before screen lines
      {"\xAF", "\u00BB"},
      {"\xC4", "\u2500"},
      {"\x80", "\u00C7"},
      {"\x81", "\u00FC"},
      {"\x82", "\u00E9"},
      {"\x84", "\u00E4"},
      {"\x8E", "\u00C4"},
      {"\x94", "\u00F6"},
      {"\x9A", "\u00DC"},
      {"\xA4", "\u00F1"},
      {"\xE1", "\u00DF"},
      {"\x9C", "\u00A3"},
      {"\xFF", "\u00A0"},
      {"Plain ASCII: 0-9 ~ {} \t\n\x7F", "Plain ASCII: 0-9 ~ {} \t\n\x7F"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"", ""},
      {"\xFE Caf\x82 \xAF M\x81nchen \xC4\xC4", "\u25A0 Caf\u00E9 \u00BB M\u00FCnchen \u2500\u2500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp437);
    // Bytes up to 0x7F stay as they are. Higher ones grow: 0x82 becomes the two bytes C3 A9, and
    // 0xFE the three bytes E2 96 A0.
    EXPECT_EQ(Cp437ToUtf8(c.cp437), c.utf8);
  }
}

// Standard output into a pipe while it lives; what a screen call has written can be taken
// from the pipe at once, without waiting for the program to end.
class StdoutPipe {
 public:
  StdoutPipe() {
    // Text still in the buffer belongs to the real output and must leave before the descriptor is
    // switched.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    int fds[2];
    if (pipe(fds) != 0) ADD_FAILURE() << "pipe";
    reader_ = fds[0];
    // The write end stays open, so a blocking read on the empty pipe would wait forever; this way
    // it returns -1 and Available ends.
    fcntl(reader_, F_SETFL, O_NONBLOCK);
    dup2(fds[1], STDOUT_FILENO);
    // Descriptor 1 is now the only write end.
    close(fds[1]);
  }
  ~StdoutPipe() {
    // The flush comes first, so that leftovers go into the pipe and not to the restored output.
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    if (reader_ >= 0) close(reader_);
  }
  std::string Available() {
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(reader_, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    return text;
  }
  void CloseReader() {
    close(reader_);
    // Keeps the destructor from closing the number a second time, when it may already belong to
    // another file.
    reader_ = -1;
  }

 private:
  int saved_ = -1;
  int reader_ = -1;
};

TEST(Screen, EveryLineReachesThePipeWhenItIsWritten) {
  // The texts are collected here and compared after the pipe is gone, because a failure message
  // printed earlier would itself end up in the pipe.
  std::string first, second, quiet, loudAgain;
  {
    StdoutPipe out;
    ScreenPrintf(" * ERROR * Couldn't read : %s \n\n", "LIST.BBS");
    first = out.Available();
    ProgressPrintf(" - Area %d : %s\n", 1, "Files");
    second = out.Available();
    SetScreenQuiet(true);
    ProgressPrintf(" - Area %d : %s\n", 2, "Hidden");
    ScreenPrintf("* ERROR * Couldn't locate FILECFG.PRO !\n");
    quiet = out.Available();
    SetScreenQuiet(false);
    ProgressPrintf(" - Area %d : %s\n", 3, "Shown");
    loudAgain = out.Available();
  }
  EXPECT_EQ(first, " * ERROR * Couldn't read : LIST.BBS \n\n");
  EXPECT_EQ(second, " - Area 1 : Files\n");
  EXPECT_EQ(quiet, "* ERROR * Couldn't locate FILECFG.PRO !\n");  // errors are never left out
  EXPECT_EQ(loudAgain, " - Area 3 : Shown\n");
}

TEST(Screen, LinesForAScreenThatIsGoneAreDropped) {
  // Writing to a pipe without a reader raises SIGPIPE, which would end the test program; ignored,
  // it becomes a plain write error.
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  std::string after;
  {
    StdoutPipe out;
    out.CloseReader();
    ScreenPrintf("lost\n");
    ProgressPrintf("lost too\n");
  }
  {
    // A second pipe shows that the error does not stick and that the lost lines are not delivered
    // late.
    StdoutPipe out;
    ScreenPrintf("shown\n");
    after = out.Available();
  }
  std::signal(SIGPIPE, previous);
  EXPECT_EQ(after, "shown\n");
}

}  // namespace
