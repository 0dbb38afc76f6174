// A NUL byte in a text read line by line (a list, the template, the header text) ends the
// text of its line, however long the line: the rest of it goes, its line end stays, so the
// next entry still begins a line of its own in every output.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/output.h"
#include "support/text.h"

namespace {

using namespace std::string_literals;

// The head of an entry of a file of 1 KB or less written today.
std::string Head(const std::string& name) {
  return name + std::string(14 - name.size(), ' ') + "    1Kb " + Today() + " ";
}

TEST(NulBytes, EndTheTextOfTheirLineAndKeepItsLineEndInEveryOutput) {
  Board board(false);
  board.Write("parvex.ini", Crlf("Level = 10\nTemplate = LIST\nHeader = HEAD.TXT\nNewFiles = NEW.TXT\n"
                                 "HtmlFile = PAGE.HTM\nJsonFile = LIST.JSN\n"));
  board.Write("LIST.PVX", "AreaHeader\r\n-\r\n[AH <@areaNum>\0 dropped]\r\n[second line]\r\nEnd\r\n"s);
  board.Write("HEAD.TXT", "Welcome\0 dropped\r\nto the board\r\n"s);
  board.WriteAreas({Area("Files", "FILES.BBS", "f/")});
  const std::string tail(589, 'x');
  board.Write("FILES.BBS",
              "A.Z\0IP [1] dropped\r\n"
              "B.ZIP [2] desc\0dropped\r\n"
              "+cont\0dropped\r\n"
              "C.ZIP [3] next\r\n"
              "D.ZIP [4] \0"s + tail + "\r\n"
              "E.ZIP [5] after the long line\r\n");
  for (const char* name : {"B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP"}) board.WriteSized(std::string("f/") + name, 10);
  RunResult r = RunProgram(PARVEX_BINARY, board.dir());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const std::string entries = "A.Z\r\n" + Head("b.zip") + "[2] desc\r\n" + kIndent + "cont\r\n" + Head("c.zip") +
                              "[3] next\r\n" + Head("d.zip") + "[4] \r\n" + Head("e.zip") +
                              "[5] after the long line\r\n";
  EXPECT_EQ(SplitListing(board.Read("ALLFILES.TXT")).rest,
            kSeparator + "\r\nWelcome\r\nto the board\r\n[AH 1\r\n[second line]\r\n" + entries +
                " \xAF 01. Files                                  14       1\r\n");
  // The new-files listing holds the entries only: the text line "A.Z" is no entry.
  std::string news = board.Read("NEW.TXT");
  EXPECT_NE(news.find("\r\n" + entries.substr(entries.find(Head("b.zip")))), std::string::npos) << news;
  std::string page = board.Read("PAGE.HTM");
  for (const std::string& line : {"\r\nA.Z\r\n"s, "</a>[AH 1\r\n[second line]\r\n"s, "\r\nWelcome\r\nto the board\r\n"s,
                                  "\r\n" + Head("c.zip"), "\r\n" + Head("e.zip")})
    EXPECT_NE(page.find(line), std::string::npos) << line << "\n" << page;
  std::string json = board.Read("LIST.JSN");
  for (const char* text : {"\"A.Z\"", "\"[2] desc\"", "\"cont\"", "\"[4] \"", "\"[5] after the long line\""})
    EXPECT_NE(json.find(text), std::string::npos) << text << "\n" << json;
  for (const std::string& output : {board.Read("ALLFILES.TXT"), news, page, json}) {
    EXPECT_EQ(output.find("dropped"), std::string::npos);
    EXPECT_EQ(output.find("xxx"), std::string::npos);
    EXPECT_EQ(output.find('\0'), std::string::npos);
  }
}

}  // namespace
