/*
 * Checks which listing lines are copied to the list of new files, and how the number of days is
 * read. Route decides on a file by its time, and a continuation shares the fate of the line before
 * it, so the order of the calls matters.
 */
#include "listing/new_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "templates/tmp_process.h"

namespace {

ListedLine Found(std::int64_t mtime) { return {LineKind::kFound, 100, 2, mtime}; }
// The other fields are zero, including the time.
ListedLine Other(LineKind kind) { return {kind}; }

TEST(NewFilesListing, AFileIsNewFromTheFirstSecondOfTheWindowOn) {
  Template = {};  // no template: only the routed lines are written
  const std::int64_t since = NewSince(1'000'000, 7);
  ASSERT_EQ(since, 1'000'000 - 7 * 86400);

  LineBuffer out;
  NewFilesListing news(out, since);
  news.BeginArea(1);
  news.Route(Found(since), "on the edge\n");
  news.Route(Other(LineKind::kContinuation), " its continuation\n");
  // The window starts at 1,000,000 - 604,800 = 395,200, and one second less is already too old.
  news.Route(Found(since - 1), "a second too old\n");
  news.Route(Other(LineKind::kContinuation), " not copied\n");
  // There is no upper limit, so a file dated 400 days after the start counts as new.
  news.Route(Found(since + 400 * 86400), "from the future\n");
  news.Route(Other(LineKind::kComment), "a comment\n");
  news.Route(Other(LineKind::kContinuation), " after a comment: not copied\n");
  // A copied file comes first again, so that the dropped continuation below can only be due to the
  // missing entry. The excluded entry is tested in the same way.
  news.Route(Found(since), "new\n");
  news.Route(Other(LineKind::kMissing), "missing\n");
  news.Route(Other(LineKind::kContinuation), " after a missing entry: not copied\n");
  news.Route(Found(since), "new\n");
  news.Route(Other(LineKind::kExcluded), "");
  news.Route(Other(LineKind::kContinuation), " after an excluded entry: not copied\n");
  news.EndArea();
  EXPECT_EQ(out.Text(), "on the edge\n its continuation\nfrom the future\nnew\nnew\n");
}

TEST(ParseNewDays, WholeDaysFromOneTo3650) {
  struct Case {
    const char* value;
    int days;
  };
  // Leading zeros are accepted, but a sign, a blank or a letter is not. Such values and those
  // outside 1 to 3650 give 7, as does a number too large for an int.
  for (const Case& c : std::vector<Case>{{"1", 1}, {"7", 7}, {"30", 30}, {"3650", 3650},
                                         {"0030", 30}, {"0", 7}, {"3651", 7}, {"-1", 7},
                                         {"+5", 7}, {" 5", 7}, {"5 ", 7}, {"5x", 7}, {"", 7},
                                         {"99999999999", 7}}) {
    EXPECT_EQ(ParseNewDays(c.value), c.days) << "'" << c.value << "'";
  }
}

}  // namespace
