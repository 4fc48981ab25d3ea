// The rating bridge against the real exiftool.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/messages.h"
#include "common/rating.h"
#include "common_fixture.h"
#include "platform/platform.h"

namespace {

const std::string exiftool = platform::find_exiftool("/nonexistent");

class RatingBridge : public ::testing::TestWithParam<const char*> {};

// Names that a shell would have mangled.
const char* const tricky_names[] = {"plain.jpg", "with blank.jpg", "quote\"d 'n' $HOME `id`.tif",
                                    "-starts-with-dash.jpg"};

TEST_P(RatingBridge, WriteThenReadOnJpegAndTiff) {
  ASSERT_FALSE(exiftool.empty()) << "exiftool must be installed";
  CommonEnv env(viewer_profile);
  testsupport::make_dirs(env.dir / "shoot dir");
  std::string image = env.dir / ("shoot dir/" + std::string(GetParam()));
  ASSERT_TRUE(testsupport::write_image(image, 8, 6));

  int rating = 99;
  EXPECT_EQ(ReadRating(exiftool, image, &rating), 0);
  EXPECT_EQ(rating, 0) << "no rating reads 0";
  EXPECT_EQ(env.file("image_rating.txt"), "");

  EXPECT_EQ(WriteRating(exiftool, image, 4), 0);
  EXPECT_EQ(ReadRating(exiftool, image, &rating), 0);
  EXPECT_EQ(rating, 4);
  EXPECT_EQ(env.file("image_rating.txt"), "4");

  WriteRating(exiftool, image, -1);
  EXPECT_EQ(ReadRating(exiftool, image, &rating), 0);
  EXPECT_EQ(rating, -1);
  EXPECT_FALSE(testsupport::file_exists(image + "_original")) << "no backup copy";
  EXPECT_EQ(env.messages(), "");
}

INSTANTIATE_TEST_SUITE_P(Names, RatingBridge, ::testing::ValuesIn(tricky_names));

TEST(RatingBridgeFailure, RelativeImagePathBeginningWithDash) {
  CommonEnv env(viewer_profile);
  ASSERT_TRUE(testsupport::write_image(env.dir / "-x.jpg", 4, 4));
  std::string cwd = platform::working_directory();
  ASSERT_EQ(chdir(env.dir.path().c_str()), 0);
  WriteRating(exiftool, "-x.jpg", 3);
  int rating = 0;
  EXPECT_EQ(ReadRating(exiftool, "-x.jpg", &rating), 0);
  EXPECT_EQ(rating, 3);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST(RatingBridgeFailure, ViewerIsSilentAndKeepsTheRating) {
  CommonEnv env(viewer_profile);
  ASSERT_TRUE(testsupport::write_image(env.dir / "a.jpg", 4, 4));
  int rating = 3;
  EXPECT_EQ(ReadRating(env.dir / "missing/exiftool", env.dir / "a.jpg", &rating), 1);
  EXPECT_EQ(rating, 3);
  EXPECT_EQ(env.messages(), "");
  EXPECT_FALSE(env.exists("veldra_rating_message_ready.txt"));
}

TEST(RatingBridgeFailure, SorterReportsAFailedReadAndKeepsTheMessageFileOpen) {
  CommonEnv env(sorter_profile);
  int rating = 3;
  EXPECT_EQ(ReadRating(env.dir / "missing/exiftool", env.dir / "a.jpg", &rating), 1);
  EXPECT_EQ(rating, 3);
  ASSERT_NE(messagefile, nullptr);
  EXPECT_EQ(env.messages(), "Call to Exiftool failed! Please copy exiftool.exe into Veldra Rating-directory.");
  EXPECT_EQ(env.file("veldra_sorting_message_ready.txt"), " ");
}

TEST(RatingBridgeFailure, SorterFailedWriteIsFollowedByTheCallersText) {
  CommonEnv env(sorter_profile);
  std::string image = env.dir / "gone.jpg";
  EXPECT_EQ(WriteRating(exiftool, image, 4), 1);  // the image does not exist: exiftool fails
  EXPECT_EQ(env.file("veldra_sorting_message_ready.txt"), " ");
  write_message(1687, 4, image.c_str());
  EXPECT_EQ(env.messages(), "Call to Exiftool failed! Please copy exiftool.exe into Veldra Rating-directory."
                            "   Rating=4 has been changed in image " + image + ".\n");
}

// A tool that succeeds but leaves no output file behind.
std::string tool_removing_output(const CommonEnv& env) {
  std::string tool = env.dir / "fake-exiftool";
  testsupport::write_file(tool, "#!/bin/sh\nrm -f \"$APPDATA/Veldra Rating/image_rating.txt\"\nexit 0\n");
  chmod(tool.c_str(), 0755);
  return tool;
}

TEST(RatingBridgeFailure, UnreadableOutputEndsTheViewerWithStatus0Silently) {
  CommonEnv env(viewer_profile);
  int rating = 0;
  EXPECT_EXIT(ReadRating(tool_removing_output(env), env.dir / "a.jpg", &rating), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(env.messages(), "");
}

TEST(RatingBridgeFailure, UnreadableOutputEndsTheSorterWith1590Published) {
  CommonEnv env(sorter_profile);
  int rating = 0;
  EXPECT_EXIT(ReadRating(tool_removing_output(env), env.dir / "a.jpg", &rating), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(env.file("veldra_sorting_message.txt"), "The file image_rating.txt cannot be opened.\n");
  EXPECT_EQ(env.file("veldra_sorting_message_ready.txt"), " ");
}

}  // namespace
