// A failed partner check ends the run with status 0: the images before it
// are done, the failing image and the ones after it are not touched.
#include <gtest/gtest.h>

#include "tests/sorter/sorter_shoot.h"

namespace {

using sortertest::Params;
using sortertest::Shoot;

struct CheckCase {
  const char* name;
  std::string root_below;             // folders between the shoot and PathofImages
  std::string folder;                 // rated folder
  std::vector<std::string> rated;     // names in listing order; the last one fails
  Params params;
  int code;
};

const CheckCase check_cases[] = {
    {"ZlNameWithoutMarker", "", "zl", {"img_0001_zl.jpg", "img_0002.jpg"}, {{"Subfolder", "3"}, {"Sort_zlr", "1"}}, 14},
    {"UpperCaseMpoName", "", "ze_mpo", {"img_0001_ze.mpo", "img_0002_ze.MPO"}, {{"Subfolder", "5"}, {"Sort_za", "1"}}, 8},
    {"TwoNameMarkers", "", "za", {"img_0001_za.jpg", "img_0002_zs._za.jpg"}, {{"Subfolder", "2"}, {"Sort_zs", "1"}}, 21},
    {"ShootBelowAZaFolder", "za/", "zs", {"img_0001_zs.jpg"}, {{"Subfolder", "4"}, {"Sort_ze_mpo", "1"}}, 27},
};

class SorterPartnerCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(SorterPartnerCheck, EndsWithStatus0AfterTheEarlierImagesWereDone) {
  const CheckCase& c = GetParam();
  Shoot shoot;
  std::string base = c.root_below;
  for (const std::string& n : c.rated) shoot.image(base + c.folder + "/" + n);
  shoot.rate({base + c.folder + "/" + c.rated[0]}, 3);
  shoot.rate({base + c.folder + "/" + c.rated.back()}, 4);
  // Originals in s beside the rated folder, moved by rating.
  for (std::size_t i = 0; i < c.rated.size(); ++i) shoot.image(base + "s/img_000" + std::to_string(i + 1) + ".jpg");
  testsupport::write_file(shoot.appfile("veldra_sorting_message.txt"), "earlier run\n");

  const std::string pathofimages = shoot.root() + "/" + base;  // ends in '/'
  Params params = c.params;
  params.push_back({"PathofImages", pathofimages});
  params.push_back({"Sort_org", "3"});
  params.push_back({"MovingOption", "2"});
  auto before = shoot.tree();
  auto r = shoot.run(shoot.params(params));
  EXPECT_EQ(r.status, 0);

  const std::size_t n = c.rated.size();
  const std::string failing = pathofimages + c.folder + "/" + c.rated.back();
  char code[8];
  std::snprintf(code, sizeof code, "%02d", c.code);
  // The stop is published, replacing the earlier image's or run's messages.
  EXPECT_EQ(shoot.published(), std::to_string(n) + "/" + std::to_string(n) + ": Rating=4 read from image " +
                                   failing + ".\nError-" + code + " in file name " + failing + "\n");
  EXPECT_FALSE(shoot.has_pending());
  EXPECT_EQ(shoot.readyflag(), " ");

  auto after = shoot.tree();
  const std::string last_original = base + "s/img_000" + std::to_string(n) + ".jpg";
  EXPECT_EQ(after.count(last_original), 1u) << "the failing image's original was touched";
  if (n > 1) {
    // The first image was handled.
    EXPECT_EQ(after.count(base + "s/3/img_0001.jpg"), 1u);
  } else {
    EXPECT_EQ(after, before);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SorterPartnerCheck, ::testing::ValuesIn(check_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
