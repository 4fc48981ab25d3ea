// The message files: one published file per image, holding exactly that
// image's lines, and what happens when a published file exists already.
#include <gtest/gtest.h>

#include "tests/sorter/sorter_shoot.h"

namespace {

using sortertest::Shoot;

// An earlier message file must be replaced, not appended to.
TEST(SorterMessageFile, EachImageReplacesThePublishedFileWithItsOwnLines) {
  Shoot shoot;
  shoot.image("zl/a_zl.jpg");
  shoot.image("zl/b_zl.jpg");
  shoot.rate({"zl/a_zl.jpg"}, 5);
  shoot.rate({"zl/b_zl.jpg"}, 0);
  testsupport::write_file(shoot.appfile("veldra_sorting_message.txt"), "earlier run\n");
  // CopyTopClass with rating 0: nothing is done for the last image.
  auto r = shoot.run(shoot.params({{"Sort_zlr", "1"}, {"MovingOption", "3"}}));
  EXPECT_EQ(r.status, 0);
  // Only the second image's line remains, and rating 0 adds no further lines.
  EXPECT_EQ(shoot.published(), "2/2: Rating=0 read from image " + shoot.root() + "/zl/b_zl.jpg.\n");
  // No pending message file remains once the run ends.
  EXPECT_FALSE(shoot.has_pending());
  EXPECT_EQ(shoot.readyflag(), " ");
  // The first image's zl partner is the rated image; its zr partner does not exist.
  EXPECT_TRUE(testsupport::file_exists(shoot.at("zl/A/a_zl.jpg")));
}

TEST(SorterMessageFile, WithoutTargetsEachImageReportsOnlyItsRating) {
  Shoot shoot;
  shoot.image("zs/p_zs.tif");
  shoot.rate({"zs/p_zs.tif"}, 1);
  // With these settings there is nothing to copy or move, so only the rating line is written.
  auto r = shoot.run(shoot.params({{"Subfolder", "4"}, {"MovingOption", "6"}}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shoot.published(), "1/1: Rating=1 read from image " + shoot.root() + "/zs/p_zs.tif.\n");
}

TEST(SorterMessageFile, GermanTextsAreWrittenByteForByte) {
  Shoot shoot;
  shoot.image("zl/a_zl.jpg");
  shoot.image("s/a.jpg");
  shoot.rate({"zl/a_zl.jpg"}, 3);
  auto r = shoot.run(shoot.params({{"Language", "0"}, {"Sort_org", "3"}, {"VerboseMode", "0"}}));
  EXPECT_EQ(r.status, 0);
  // The strings are split after each hex escape, because "\xFCbernommen" would otherwise read 'b'
  // and 'e' as further hex digits of the escape.
  EXPECT_EQ(shoot.published(), "1/1: Rating=3 aus Bild " + shoot.root() + "/zl/a_zl.jpg gelesen.\n"
                               "   Rating=3 wurde f\xFC" "r Bild " + shoot.root() + "/s/a.jpg \xFC" "bernommen.\n");
}

TEST(SorterMessageFile, AFaultyParameterLineIsPublishedWhetherOrNotAMessageFileExists) {
  // MovingOption 9 lies outside the allowed range and the run ends with status 1.
  const std::string expected = "Error in parameter file:\n"
                               "Input value MovingOption = 9 out of range,\n"
                               "0 << value << 6\n";
  {
    Shoot shoot;
    shoot.image("zl/a_zl.jpg");
    auto r = shoot.run(shoot.params({{"MovingOption", "9"}}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(shoot.published(), expected);
    EXPECT_FALSE(shoot.has_pending());
  }
  {
    Shoot shoot;
    shoot.image("zl/a_zl.jpg");
    // The same error text replaces an earlier message file, and no pending file is left behind.
    testsupport::write_file(shoot.appfile("veldra_sorting_message.txt"), "earlier run\n");
    auto r = shoot.run(shoot.params({{"MovingOption", "9"}}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(shoot.published(), expected);
    EXPECT_FALSE(shoot.has_pending());
    EXPECT_EQ(shoot.readyflag(), " ");
  }
}

}  // namespace
