/*
 * Checks that the support code captures a listing with CR LF line ends.
 */
#include <gtest/gtest.h>

#include "support/board.h"

TEST(BoardSupport, CapturesListingWithCrlf) {
  Board board;
  EXPECT_EQ(CaptureListing([](ListingStream& fp) { fp.Write("a\nb"); }), "a\r\nb");
}
