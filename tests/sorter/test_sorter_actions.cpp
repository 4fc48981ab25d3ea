// The seven MovingOptions over the targets of each rated image, on a shoot
// with originals and every partner kind.
#include <gtest/gtest.h>

#include <map>

#include "tests/sorter/sorter_shoot.h"

namespace {

using sortertest::Params;
using sortertest::Shoot;

// Five pictures, rated in their zl view file; ratings -1 and 7 lie outside 0..5.
const int ratings[] = {5, 3, 0, -1, 7};
// bases[k] belongs with ratings[k]: img_0004 gets -1, img_0005 gets 7.
const char* const bases[] = {"img_0001", "img_0002", "img_0003", "img_0004", "img_0005"};

struct File {
  std::string folder;  // relative to the shoot
  std::string name;
};

// Each picture gets eight files in colours rgb to rgb+7, so every file's bytes differ and a file
// landing in the wrong place shows in the tree comparison; k=0 gives 0x102030 for zl and 0x102031
// for zr. Only the zl file is rated.
void make_shoot(Shoot& shoot) {
  for (int k = 0; k < 5; ++k) {
    std::string b = bases[k];
    unsigned rgb = 0x102030u * static_cast<unsigned>(k + 1);
    shoot.image("zl/" + b + "_zl.jpg", rgb);
    shoot.image("zr/" + b + "_zr.jpg", rgb + 1);
    shoot.image("za/" + b + "_za.jpg", rgb + 2);
    shoot.image("zs/" + b + "_zs.jpg", rgb + 3);
    shoot.image("ze_mpo/" + b + "_ze.mpo", rgb + 4);
    shoot.image("s/" + b + ".jpg", rgb + 5);
    shoot.image("l/" + b + ".JPG", rgb + 6);
    shoot.image("r/" + b + ".tif", rgb + 7);
    shoot.rate({"zl/" + b + "_zl.jpg"}, ratings[k]);
  }
}

// Chooses both which Sort_ keys settings switches on and which files targets lists, so the two
// always agree.
enum Partners { NoPartners, ZlrOnly, AllPartners };

// The files of picture k that the settings make targets, in target order.
std::vector<File> targets(int k, int sort_org, Partners partners) {
  // Sort_org 3 adds the original in s, 4 adds the l and r originals, and any other value adds
  // none. Example: k=0, Sort_org 4, ZlrOnly gives l/img_0001.JPG, r/img_0001.tif,
  // zl/img_0001_zl.jpg, zr/img_0001_zr.jpg.
  std::string b = bases[k];
  std::vector<File> t;
  if (sort_org == 3) t.push_back({"s", b + ".jpg"});
  if (sort_org == 4) t.push_back({"l", b + ".JPG"}), t.push_back({"r", b + ".tif"});
  if (partners == AllPartners) t.push_back({"za", b + "_za.jpg"});
  if (partners != NoPartners) t.push_back({"zl", b + "_zl.jpg"}), t.push_back({"zr", b + "_zr.jpg"});
  if (partners == AllPartners) t.push_back({"zs", b + "_zs.jpg"}), t.push_back({"ze_mpo", b + "_ze.mpo"});
  return t;
}

// Sort_zlr is on for ZlrOnly and AllPartners alike; the other three partner keys only for
// AllPartners.
Params settings(int option, int sort_org, Partners partners, int lower, int upper) {
  std::string all = partners == AllPartners ? "1" : "0";
  return {{"MovingOption", std::to_string(option)},
          {"Sort_org", std::to_string(sort_org)},
          {"Sort_za", all},
          {"Sort_zlr", partners == NoPartners ? "0" : "1"},
          {"Sort_zs", all},
          {"Sort_ze_mpo", all},
          {"LowerThreshold", std::to_string(lower)},
          {"UpperThreshold", std::to_string(upper)}};
}

struct SortCase {
  const char* name;
  int option;
  int sort_org;
  Partners partners;
  int lower, upper;
  // A rating missing from folders leaves that picture's files where they are; an empty map expects
  // no change at all.
  std::map<int, std::vector<std::string>> folders;  // rating -> folders it lands in
};

// Ratings outside 0..5 go into X.
const std::map<int, std::vector<std::string>> by_rating = {
    {5, {"5"}}, {3, {"3"}}, {0, {"0"}}, {-1, {"X"}}, {7, {"X"}}};
const std::map<int, std::vector<std::string>> three_classes = {
    {5, {"A"}}, {3, {"B"}}, {0, {"C"}}, {-1, {"C"}}, {7, {"A"}}};
// LowerThreshold 3 above UpperThreshold 2: rating 3 meets both "A" and "C".
const std::map<int, std::vector<std::string>> overlap_copied = {
    {5, {"A"}}, {3, {"A", "C"}}, {0, {"C"}}, {-1, {"C"}}, {7, {"A"}}};
// A moved file can land in one folder only, so rating 3 ends in A alone, while overlap_copied puts
// a copy in both A and C.
const std::map<int, std::vector<std::string>> overlap_moved = {
    {5, {"A"}}, {3, {"A"}}, {0, {"C"}}, {-1, {"C"}}, {7, {"A"}}};

// Options 1 and 2 sort by rating, 3 and 4 fill only the top class A, 5 and 6 the three classes.
const SortCase sort_cases[] = {
    {"CopyByRatingOriginalsInS", 1, 3, AllPartners, 0, 1, by_rating},
    {"CopyByRatingNoTargets", 1, 0, NoPartners, 0, 1, {}},
    {"MoveByRatingOriginalsInLR", 2, 4, AllPartners, 0, 1, by_rating},
    {"MoveByRatingPartnersOnly", 2, 0, AllPartners, 0, 1, by_rating},
    {"CopyTopClassLR", 3, 4, ZlrOnly, 0, 4, {{5, {"A"}}, {7, {"A"}}}},
    {"MoveTopClassDefaults", 4, 3, AllPartners, 0, 1, {{5, {"A"}}, {3, {"A"}}, {7, {"A"}}}},
    {"CopyThreeClasses", 5, 3, AllPartners, 2, 4, three_classes},
    {"MoveThreeClasses", 6, 4, AllPartners, 2, 4, three_classes},
    {"CopyThreeClassesOverlapping", 5, 0, AllPartners, 3, 2, overlap_copied},
    {"MoveThreeClassesOverlapping", 6, 3, ZlrOnly, 3, 2, overlap_moved},
};

class SorterMovingOption : public ::testing::TestWithParam<SortCase> {};

TEST_P(SorterMovingOption, EveryTargetEndsInItsFolderAndNothingElseChanges) {
  const SortCase& c = GetParam();
  Shoot shoot;
  make_shoot(shoot);
  auto before = shoot.tree();

  auto r = shoot.run(shoot.params(settings(c.option, c.sort_org, c.partners, c.lower, c.upper)));
  ASSERT_EQ(r.status, 0) << r.err;

  // Odd options copy and even ones move, so only moves remove the file from its old place.
  const bool copies = c.option % 2 == 1;
  auto expected = before;
  for (int k = 0; k < 5; ++k) {
    auto landing = c.folders.find(ratings[k]);
    if (landing == c.folders.end()) continue;
    for (const File& f : targets(k, c.sort_org, c.partners)) {
      std::string content = before.at(f.folder + "/" + f.name);
      if (!copies) expected.erase(f.folder + "/" + f.name);
      for (const std::string& d : landing->second) {
        // The rating folder is expected too, since tree lists folders as "rel/".
        expected[f.folder + "/" + d + "/"] = "";
        expected[f.folder + "/" + d + "/" + f.name] = content;
      }
    }
  }
  EXPECT_EQ(shoot.tree(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SorterMovingOption, ::testing::ValuesIn(sort_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TransferCase {
  const char* name;
  int sort_org;
  Partners partners;
};

class SorterRatingTransfer : public ::testing::TestWithParam<TransferCase> {};

TEST_P(SorterRatingTransfer, TheRatingIsWrittenIntoEveryTargetAndReadBackByExiftool) {
  const TransferCase& c = GetParam();
  Shoot shoot;
  make_shoot(shoot);
  auto before = shoot.tree();

  // MovingOption 0 writes the rating into the targets instead of moving them.
  auto r = shoot.run(shoot.params(settings(0, c.sort_org, c.partners, 0, 1)));
  ASSERT_EQ(r.status, 0) << r.err;

  auto after = shoot.tree();
  std::map<std::string, bool> is_target;
  for (int k = 0; k < 5; ++k)
    for (const File& f : targets(k, c.sort_org, c.partners)) {
      std::string rel = f.folder + "/" + f.name;
      is_target[rel] = true;
      // Ratings -1 and 7 are expected back unchanged, not clamped to 0..5.
      EXPECT_EQ(shoot.rating_of(rel), std::to_string(ratings[k])) << rel;
    }
  // Equal sizes: rating writes happen in place and leave no backup or scratch files.
  ASSERT_EQ(after.size(), before.size());  // nothing created, nothing moved
  for (const auto& [rel, content] : before) {
    if (is_target.count(rel)) continue;
    if (rel.rfind("zl/", 0) == 0) continue;  // the rated images keep their own ratings
    EXPECT_EQ(after.at(rel), content) << rel << " is no target but changed";
  }
}

const TransferCase transfer_cases[] = {
    {"PartnersOnly", 0, AllPartners},
    {"OriginalsInS", 3, AllPartners},
    {"OriginalsInLR", 4, ZlrOnly},
};

INSTANTIATE_TEST_SUITE_P(Cases, SorterRatingTransfer, ::testing::ValuesIn(transfer_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SorterRatingTransfer, EachTargetIsReportedInTargetOrder) {
  Shoot shoot;
  make_shoot(shoot);
  auto r = shoot.run(shoot.params(settings(0, 4, ZlrOnly, 0, 1)));
  ASSERT_EQ(r.status, 0);
  const std::string root = shoot.root();
  // Only the last picture's block is expected in the published message, its targets in the order
  // targets() lists them: l, r, zl, zr.
  EXPECT_EQ(shoot.published(), "5/5: Rating=7 read from image " + root + "/zl/img_0005_zl.jpg.\n"
                               "   Rating=7 has been changed in image " + root + "/l/img_0005.JPG.\n"
                               "   Rating=7 has been changed in image " + root + "/r/img_0005.tif.\n"
                               "   Rating=7 has been changed in image " + root + "/zl/img_0005_zl.jpg.\n"
                               "   Rating=7 has been changed in image " + root + "/zr/img_0005_zr.jpg.\n");
}

TEST(SorterMovingOption, OriginalsInPathAreMovedIntoFoldersBesideThem) {
  // Subfolder 1: the rated images lie in PathofImages and are their own originals.
  Shoot shoot;
  shoot.image("b.jpg");
  shoot.image("a.tif");
  shoot.rate({"a.tif"}, 2);
  shoot.rate({"b.jpg"}, 6);
  auto r = shoot.run(shoot.params({{"Subfolder", "1"}, {"Sort_org", "1"}, {"MovingOption", "2"}}));
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(testsupport::file_exists(shoot.at("2/a.tif")));
  EXPECT_TRUE(testsupport::file_exists(shoot.at("X/b.jpg")));
  // b.jpg (rating 6, so X) is expected as the second and last image; the read line shows root
  // followed by "//" while the move line shows a single slash.
  EXPECT_EQ(shoot.published(), "2/2: Rating=6 read from image " + shoot.root() + "//b.jpg.\n"
                               "   Image " + shoot.root() + "/b.jpg has been moved to directory /X/.\n");
}

}  // namespace
