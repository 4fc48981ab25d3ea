// The MinRating search over a long run of images under Xvfb with the real
// exiftool: the search reads its candidates ahead in groups, and must still
// settle where reading each one alone settles, show and store the same
// ratings, and leave image_rating.txt holding the last read's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "running_viewer.h"
#include "tests/support/xmp_packet.h"

namespace {

const int kCount = 60;
const int kRated = 45;  // img_45.jpg: the one image besides img_1.jpg rated at least 1

// The index of img_<number>.jpg in the viewer's listing (names in byte order).
int listed(int number) {
  std::vector<std::string> names;
  for (int k = 1; k <= kCount; ++k) names.push_back("img_" + std::to_string(k) + ".jpg");
  std::sort(names.begin(), names.end());
  const std::string name = "img_" + std::to_string(number) + ".jpg";
  return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin()) + 1;
}

struct Where {
  const char* name;
  bool relative;  // PathofImages "./pics" below the working directory
};

void PrintTo(const Where& w, std::ostream* os) { *os << w.name; }

class LongSearchOnX : public RunningViewerOnX, public ::testing::WithParamInterface<Where> {
 protected:
  void SetUp() override {
    RunningViewerOnX::SetUp();
    if (IsSkipped()) return;
    if (GetParam().relative) {
      pics = work + "/pics";
      testsupport::make_dirs(pics);
    }
  }

  // Writes the rating text into the image's XMP as it stands.
  void craft(int index, const std::string& value) {
    const std::string packet = root / "packet.xmp";
    testsupport::write_file(packet, testsupport::xmp_rating_packet(value));
    ASSERT_EQ(testsupport::run({"exiftool", "-q", "-q", "-overwrite_original", "-xmp<=" + packet, image(index)})
                  .status,
              0);
  }

  std::string path_setting() const { return GetParam().relative ? "./pics" : pics; }

  std::string shown(int number, int rating) const {
    return std::to_string(listed(number)) + "/" + std::to_string(kCount) + ": Rating = " +
           std::to_string(rating) + " read from image " + path_setting() + "//img_" + std::to_string(number) +
           ".jpg.\n";
  }

  std::string rating_output() const { return testsupport::read_file(app + "/Veldra Rating/image_rating.txt"); }
};

TEST_P(LongSearchOnX, SettlesWhereEachReadAloneWouldAndKeepsTheLastOutput) {
  // img_1 rated 2; then images without a rating, one exiftool cannot read,
  // two whose rating text reads as 0 alone (a NUL before the 5, a letter),
  // and img_45 whose rating text reads as 4.
  std::vector<int> ratings(kCount, kUntagged);
  ratings[0] = 2;
  ratings[19] = kUnreadable;
  make_shoot(ratings);
  craft(30, "&#0;5");
  craft(35, "x5");
  craft(kRated, "4 stars");

  ASSERT_EQ(start_viewer(settings("PathofImages=" + path_setting() + "\nMinRating=1\n")), "");
  std::vector<std::string> expected{"full 1", "full 1", "preload 2"};
  EXPECT_EQ(loads(), expected);
  EXPECT_EQ(messages(), shown(1, 2));

  // img_45.jpg is listed at 40 (img_1, img_10 ... img_19, img_2, ...).
  const int at = listed(kRated);
  ASSERT_EQ(at, 40);
  const std::vector<std::string> settled{"full " + std::to_string(at), "preload " + std::to_string(at + 1)};
  struct Step {
    const char* key;
    const char* what;
  };
  const Step steps[] = {
      {"space", "forward over 2..39 (the unreadable and the crafted among them) onto 40"},
      {"space", "forward over 41..60: nothing rated, the move is undone"},
      {"End", "backward from 60 over 59..41 onto 40, the last candidate read ahead"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(press_together({step.key}));
    expected.insert(expected.end(), settled.begin(), settled.end());
    ASSERT_TRUE(wait_loads(expected.size())) << testing::PrintToString(loads());
    EXPECT_EQ(loads(), expected);
    EXPECT_EQ(messages(), shown(kRated, 4));
    EXPECT_EQ(rating_output(), "4 stars");
  }

  ASSERT_TRUE(press_together({"Home"}));
  expected.insert(expected.end(), {"full 1", "preload 2"});
  ASSERT_TRUE(wait_loads(expected.size()));
  EXPECT_EQ(messages(), shown(1, 2));
  EXPECT_EQ(rating_output(), "2");

  EXPECT_EQ(quit(), 0);
  EXPECT_EQ(loads(), expected);
  std::vector<int> csv(kCount, -1);
  csv[0] = 2;
  csv[at - 1] = 4;
  EXPECT_EQ(csv_ratings(), csv);
}

const Where kWheres[] = {{"AbsolutePath", false}, {"RelativePath", true}};

INSTANTIATE_TEST_SUITE_P(Search, LongSearchOnX, ::testing::ValuesIn(kWheres),
                         [](const ::testing::TestParamInfo<Where>& info) { return std::string(info.param.name); });

// What reaches the terminal is what reading each candidate alone prints:
// exiftool's error line of an unreadable image once, when the search looks
// at it, and nothing for one that was read ahead but never looked at.
class SearchConsoleOnX : public RunningViewerOnX {
 protected:
  static constexpr int kPairs = 300;

  std::string left(int number) const {
    char name[32];
    std::snprintf(name, sizeof name, "/zl/img_%03d_zl.jpg", number);
    return pics + name;
  }

  // Pairs of view files rated 0, one rated 3, two left views empty.
  void make_pairs(int rated, const std::vector<int>& empty) {
    testsupport::make_dirs(pics + "/zl");
    testsupport::make_dirs(pics + "/zr");
    const std::string zero = root / "zero.jpg", three = root / "three.jpg";
    for (const std::string& path : {zero, three}) ASSERT_TRUE(testsupport::write_image(path, 64, 48));
    for (const auto& [path, rating] : {std::pair<std::string, int>{zero, 0}, {three, 3}})
      ASSERT_EQ(testsupport::run({"exiftool", "-XMP:Rating=" + std::to_string(rating), "-overwrite_original",
                                  "-q", "-q", path})
                    .status,
                0);
    for (int k = 1; k <= kPairs; ++k) {
      std::string right = left(k);
      right.replace(right.find("/zl/"), 4, "/zr/");
      right.replace(right.find("_zl."), 4, "_zr.");
      std::filesystem::copy_file(zero, right);
      if (std::find(empty.begin(), empty.end(), k) != empty.end())
        testsupport::write_file(left(k), "");
      else
        std::filesystem::copy_file(k == rated ? three : zero, left(k));
    }
  }

  // How often the terminal names the image, each time in exiftool's line
  // for an empty file.
  int lines_naming(int number) const {
    std::istringstream in(testsupport::read_file(console_log));
    const std::string name = left(number).substr(pics.size() + 4);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.find(name) == std::string::npos) continue;
      EXPECT_EQ(line.rfind("Error: File is empty - ", 0), 0u) << line;
      ++count;
    }
    return count;
  }
};

TEST_F(SearchConsoleOnX, AnImagesErrorLineComesOnceWhenTheSearchLooksAtIt) {
  make_pairs(200, {150, 230});
  console_log = root / "console.txt";
  // Start-up: the search passes over 1 .. 199, 150 among them, onto 200;
  // 230 lies in a group read ahead but is never looked at.
  ASSERT_EQ(start_viewer(settings("Subfolder=3\nMinRating=1\n")), "");
  std::vector<std::string> expected{"full 1", "full 200", "preload 201"};
  EXPECT_EQ(loads(), expected);
  EXPECT_EQ(lines_naming(150), 1);
  EXPECT_EQ(lines_naming(230), 0);

  // Space: the search passes over 201 .. 300, 230 among them; nothing there
  // is rated, so the move is undone.
  ASSERT_TRUE(press_together({"space"}));
  expected.insert(expected.end(), {"full 200", "preload 201"});
  ASSERT_TRUE(wait_loads(expected.size())) << testing::PrintToString(loads());
  EXPECT_EQ(loads(), expected);
  EXPECT_EQ(quit(), 0);
  EXPECT_EQ(lines_naming(150), 1);
  EXPECT_EQ(lines_naming(230), 1);
}

}  // namespace
