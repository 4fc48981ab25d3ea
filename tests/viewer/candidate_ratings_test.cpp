// The ratings a MinRating search reads ahead, against each image read alone
// with the real exiftool: along a forward search that wraps twice (autoplay)
// and a backward one down to StartwithImage.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/exiftool_session.h"
#include "common/rating.h"
#include "platform/platform.h"
#include "tests/common/common_fixture.h"
#include "viewer/candidate_ratings.h"
#include "viewer/navigation.h"

namespace {

const int kImages = 12;

class CandidateRatingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    v.exiftool = platform::find_exiftool("/nonexistent");
    ASSERT_FALSE(v.exiftool.empty()) << "exiftool must be installed";
    v.table.n = kImages;
    v.table.path.assign(kImages + 1, "");
    for (int i = 1; i <= kImages; ++i) {
      v.table.path[i] = env.dir / ("img_" + std::to_string(100 + i) + ".jpg");
      if (i == 3) {
        testsupport::write_file(v.table.path[i], "");  // exiftool fails on it
        continue;
      }
      ASSERT_TRUE(testsupport::write_image(v.table.path[i], 8, 6));
    }
    for (int i : {1, 7, 12}) {
      ASSERT_EQ(WriteRating(v.exiftool, v.table.path[i], i == 12 ? 5 : i % 5), 0);
    }
    for (int i = 1; i <= kImages; ++i) {
      testing::internal::CaptureStderr();
      alone.push_back(read_image_rating(v, i));
      alone_errors.push_back(testing::internal::GetCapturedStderr());
      alone_output.push_back(env.file("image_rating.txt"));
    }
    ASSERT_NE(alone_errors[2], "") << "exiftool's line for the empty file";
  }

  // Asks for the ratings in this order; each must be what the image's own
  // read gave, the terminal must show what those reads show, and the file
  // must end as the last image's own read left it.
  void expect_as_alone(bool forward, const std::vector<int>& order) {
    testsupport::write_file(appdata_path("image_rating.txt"), "before");
    std::string errors;
    testing::internal::CaptureStderr();
    CandidateRatings ratings(v, forward);
    for (int i : order) {
      EXPECT_EQ(ratings.rating(i), alone[i - 1]) << "image " << i;
      errors += alone_errors[i - 1];
    }
    ratings.finish();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), errors);
    EXPECT_EQ(env.file("image_rating.txt"), alone_output[order.back() - 1]);
  }

  CommonEnv env{viewer_profile};
  Viewer v;
  std::vector<int> alone;                 // by index - 1
  std::vector<std::string> alone_output;  // image_rating.txt after each
  std::vector<std::string> alone_errors;  // what each read printed
};

TEST_F(CandidateRatingsTest, ForwardRoundsWithAutoplayReadAsAlone) {
  v.autoplay.on = true;
  std::vector<int> order;
  for (int round = 0; round < 2; ++round)
    for (int k = 0; k < kImages; ++k) order.push_back((4 + k) % kImages + 1);  // 5 .. 12, 1 .. 4
  order.push_back(5);
  expect_as_alone(true, order);
  // A search that settles at once, and one that settles on the unreadable image.
  expect_as_alone(true, {1});
  expect_as_alone(true, {2, 3});
  // The unreadable image read ahead but never asked for leaves no line.
  expect_as_alone(true, {1, 2});
}

TEST_F(CandidateRatingsTest, BackwardDownToTheStartImageReadsAsAlone) {
  v.settings.StartwithImage = 4;
  expect_as_alone(false, {12, 11, 10, 9, 8, 7, 6, 5, 4});
  // The key's target below StartwithImage: the search looks at it alone.
  expect_as_alone(false, {2});
}

// An image that hangs exiftool inside a group read ahead: the group gives
// way to reads of one image at a time, so only that image waits out the
// read bound once more, and the kept exiftool is started anew, never given
// up. The read bound is far above what any other read takes on a busy
// machine, so the starts counted do not depend on its speed: the first, one
// after the group (or an earlier one) passed its own bound, one after the
// image's own read passed the read bound. Halving the group would pass
// bounds, and start exiftool, more often.
TEST_F(CandidateRatingsTest, AnImageThatHangsExiftoolWaitsAloneAndEveryOtherReadsAsAlone) {
  const std::string starts = env.dir / "starts";
  const std::string real = v.exiftool;
  v.exiftool = env.dir / "exiftool";
  testsupport::write_fake_exiftool(v.exiftool, real, starts, "img_106.jpg", 60);
  exiftool_session_reset();
  exiftool_session_set_timeout_ms(5000);

  const auto begin = std::chrono::steady_clock::now();
  CandidateRatings ratings(v, true);
  for (int i = 2; i <= kImages; ++i) EXPECT_EQ(ratings.rating(i), i == 6 ? -1 : alone[i - 1]) << "image " << i;
  const auto took = std::chrono::steady_clock::now() - begin;
  // Asked for once more (an autoplay round): the file ends with its output.
  EXPECT_EQ(ratings.rating(5), alone[4]);
  ratings.finish();
  EXPECT_EQ(env.file("image_rating.txt"), alone_output[4]);

  exiftool_session_set_timeout_ms(30000);
  exiftool_session_reset();
  EXPECT_LT(took, std::chrono::seconds(20)) << "not the 60 s the image holds exiftool";
  EXPECT_EQ(testsupport::read_file(starts), "start\nstart\nstart\n");
}

// A group read ahead that holds the image the search settles on and an
// image after it that holds exiftool: the group gives way after its own
// short bound, and the search reads the image it needs alone, as the search
// that reads one image at a time would; the read bound (30 s) is never
// waited out for an image the search does not need. An image that answers
// slowly but within the read bound reads as alone.
TEST_F(CandidateRatingsTest, AGroupThatPassesItsOwnBoundNeverHoldsUpTheImagesTheSearchNeeds) {
  struct Case {
    const char* what;
    int held_s;                // how long exiftool is held by image 6
    std::vector<int> asked;    // the candidates of the search, in order
    int most_ms;               // the search takes at most this (read bound: 30 s)
  };
  const Case cases[] = {
      {"image 6 never answers and is not needed", 60, {4, 5}, 15000},
      {"image 6 answers after 3 s and is needed", 3, {4, 5, 6, 7, 8}, 20000},
  };
  const std::string real = v.exiftool;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    v.exiftool = env.dir / "exiftool";
    testsupport::write_fake_exiftool(v.exiftool, real, env.dir / "starts", "img_106.jpg", c.held_s);
    exiftool_session_reset();
    exiftool_session_set_timeout_ms(30000);

    testsupport::write_file(appdata_path("image_rating.txt"), "before");
    const auto begin = std::chrono::steady_clock::now();
    CandidateRatings ratings(v, true);
    for (int i : c.asked) EXPECT_EQ(ratings.rating(i), alone[i - 1]) << "image " << i;
    ratings.finish();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    EXPECT_EQ(env.file("image_rating.txt"), alone_output[c.asked.back() - 1]);
    EXPECT_LT(took.count(), c.most_ms);
    exiftool_session_reset();
  }
}

}  // namespace
