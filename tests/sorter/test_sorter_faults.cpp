// Where a plain run of the design would lose or misplace files or report a
// failure as success, the sorter reports the failure and touches nothing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "tests/sorter/sorter_shoot.h"

namespace {

using sortertest::Shoot;

// Matched verbatim; where a test expects more text right after it, nothing separates the two.
const std::string exiftool_failed =
    "Call to Exiftool failed! Please copy exiftool.exe into Veldra Rating-directory.";

// Three pictures rated in zl with originals in s; picture 2's rated file is
// empty, so exiftool cannot read its rating.
void shoot_with_unreadable_rating(Shoot& shoot, const char* second) {
  // Pictures 1 and 3 get rating 4 and an original in s; picture 2 also has an original and a zr
  // partner, so a wrong move of it would show.
  shoot.image("zl/img_0001_zl.jpg");
  shoot.image("zl/img_0003_zl.jpg");
  // An empty file has no rating exiftool could read.
  testsupport::write_file(shoot.at(std::string("zl/") + second), "");
  shoot.rate({"zl/img_0001_zl.jpg", "zl/img_0003_zl.jpg"}, 4);
  for (const char* n : {"s/img_0001.jpg", "s/img_0002.jpg", "s/img_0003.jpg"}) shoot.image(n);
  shoot.image("zr/img_0002_zr.jpg");
}

TEST(SorterUnreadRating, TheImageIsReportedAndLeftAloneAndTheRunGoesOn) {
  Shoot shoot;
  shoot_with_unreadable_rating(shoot, "img_0002_zl.jpg");
  auto r = shoot.run(shoot.params({{"Sort_org", "3"}, {"Sort_zlr", "1"}, {"MovingOption", "2"}}));
  EXPECT_EQ(r.status, 0);
  auto after = shoot.tree();
  // Pictures 1 and 3 are moved by their rating 4.
  EXPECT_EQ(after.count("s/4/img_0001.jpg"), 1u);
  EXPECT_EQ(after.count("s/4/img_0003.jpg"), 1u);
  EXPECT_EQ(after.count("zl/4/img_0003_zl.jpg"), 1u);
  // Picture 2 would otherwise have been moved with picture 1's rating.
  EXPECT_EQ(after.count("s/img_0002.jpg"), 1u);
  EXPECT_EQ(after.count("zl/img_0002_zl.jpg"), 1u);
  EXPECT_EQ(after.count("zr/img_0002_zr.jpg"), 1u);
}

TEST(SorterUnreadRating, ItsMessageFileIsHandedOverAsUsual) {
  Shoot shoot;
  // Named 0009, the unreadable image comes after 0001 and 0003, so its message is the one
  // published.
  shoot_with_unreadable_rating(shoot, "img_0009_zl.jpg");  // now the last image
  shoot.image("s/img_0009.jpg");
  std::remove(shoot.at("s/img_0002.jpg").c_str());
  auto r = shoot.run(shoot.params({{"Sort_org", "3"}, {"MovingOption", "1"}}));
  EXPECT_EQ(r.status, 0);
  // The published text is the exiftool failure line followed by the third image's own report.
  EXPECT_EQ(shoot.published(), exiftool_failed + "\n3/3: The rating of image " + shoot.root() +
                                   "/zl/img_0009_zl.jpg could not be read, none of its files has been touched.\n");
  EXPECT_FALSE(shoot.has_pending());
  // Copying by rating did nothing for the unread picture.
  EXPECT_FALSE(testsupport::file_exists(shoot.at("s/4/img_0009.jpg")));
}

struct NotDoneCase {
  const char* name;
  int option;
  bool rating_folder_is_a_file;  // else a file of the same name waits in the rating folder
  std::string expected_tail;      // after "   Image <path> has NOT been ..."
};

// The tail shows why the move or copy did not happen: a same-named file already in s/3, or s/3
// being a file.
const NotDoneCase not_done_cases[] = {
    {"MoveOntoAnExistingFile", 2, false, "moved to directory /s/3/: a file of that name exists there already\n"},
    {"MoveIntoAFile", 2, true, "moved to directory /s/3/: Not a directory\n"},
    {"CopyIntoAFile", 1, true, "copied to directory /s/3/: Not a directory\n"},
};

class SorterNotDone : public ::testing::TestWithParam<NotDoneCase> {};

TEST_P(SorterNotDone, AMoveOrCopyThatDidNotHappenIsNotReportedAsDone) {
  const NotDoneCase& c = GetParam();
  Shoot shoot;
  shoot.image("zl/img_0001_zl.jpg");
  shoot.rate({"zl/img_0001_zl.jpg"}, 3);
  shoot.image("s/img_0001.jpg", 0x112233);
  // Either s/3 is a plain file, or it already holds an img_0001.jpg in another colour, so an
  // overwrite would change the tree.
  if (c.rating_folder_is_a_file)
    testsupport::write_file(shoot.at("s/3"), "not a folder");
  else
    shoot.image("s/3/img_0001.jpg", 0x445566);
  auto before = shoot.tree();

  auto r = shoot.run(shoot.params({{"Sort_org", "3"}, {"MovingOption", std::to_string(c.option)}}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shoot.published(), "1/1: Rating=3 read from image " + shoot.root() + "/zl/img_0001_zl.jpg.\n"
                               "   Image " + shoot.root() + "/s/img_0001.jpg has NOT been " + c.expected_tail);
  // Neither the source nor anything in s/3 changed.
  EXPECT_EQ(shoot.tree(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SorterNotDone, ::testing::ValuesIn(not_done_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The original in s is no image, so exiftool cannot write into it with the default MovingOption 0.
TEST(SorterFailedRatingWrite, IsNotReportedAsChanged) {
  Shoot shoot;
  shoot.image("zl/img_0001_zl.jpg");
  shoot.rate({"zl/img_0001_zl.jpg"}, 2);
  testsupport::make_dirs(shoot.at("s"));
  testsupport::write_file(shoot.at("s/img_0001.jpg"), "not an image");
  auto r = shoot.run(shoot.params({{"Sort_org", "3"}}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shoot.published(), "1/1: Rating=2 read from image " + shoot.root() + "/zl/img_0001_zl.jpg.\n" +
                                   exiftool_failed + "   Rating=2 has NOT been written into image " +
                                   shoot.root() + "/s/img_0001.jpg!\n");
}

TEST(SorterFailedRatingWrite, NamesExiftoolsScratchFileLeftBesideTheImage) {
  Shoot shoot;
  shoot.image("zl/img_0001_zl.jpg");
  shoot.rate({"zl/img_0001_zl.jpg"}, 2);
  // A valid image, so the write fails only because of the leftover scratch file beside it.
  shoot.image("s/img_0001.jpg");
  // What an exiftool killed in the middle of a write leaves behind.
  testsupport::write_file(shoot.at("s/img_0001.jpg_exiftool_tmp"), "partial copy");
  auto r = shoot.run(shoot.params({{"Sort_org", "3"}}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shoot.published(),
            "1/1: Rating=2 read from image " + shoot.root() + "/zl/img_0001_zl.jpg.\n" + exiftool_failed +
                "   Rating=2 has NOT been written into image " + shoot.root() + "/s/img_0001.jpg!\n" +
                "   exiftool's scratch file " + shoot.root() +
                "/s/img_0001.jpg_exiftool_tmp of an interrupted write stands beside the image: no rating "
                "can be written into the image while it is there. Please remove that file.\n");
  // The image got no rating at all.
  EXPECT_EQ(shoot.rating_of("s/img_0001.jpg"), "");
}

TEST(SorterUncheckedFolders, APartnerDerivedForAnEarlierImageIsNeverReused) {
  // Subfolder 1 below a zl folder: a_zl.jpg has a za partner, b.jpg has none.
  Shoot shoot;
  // Only a_zl.jpg carries the zl marker, so only it has a za partner (a_za.jpg); b.jpg has none,
  // and za/b.jpg must stay as it was.
  shoot.image("zl/a_zl.jpg");
  shoot.image("zl/b.jpg");
  shoot.rate({"zl/a_zl.jpg"}, 2);
  shoot.rate({"zl/b.jpg"}, 5);
  shoot.image("za/a_za.jpg");
  shoot.image("za/b.jpg");
  auto before = shoot.tree();

  auto r = shoot.run(shoot.params({{"PathofImages", shoot.at("zl")}, {"Subfolder", "1"}, {"Sort_za", "1"}}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shoot.rating_of("za/a_za.jpg"), "2");
  EXPECT_EQ(shoot.tree().at("za/b.jpg"), before.at("za/b.jpg"));
  // The last image gets no partner line at all, so nothing derived for a_zl.jpg was carried over
  // to b.jpg.
  EXPECT_EQ(shoot.published(), "2/2: Rating=5 read from image " + shoot.root() + "/zl//b.jpg.\n");
}

TEST(SorterUncheckedFolders, WithoutMarkersThereIsNoPartnerAndTheRunGoesOn) {
  Shoot shoot;
  shoot.image("x.jpg");
  shoot.image("y.jpg");
  auto before = shoot.tree();
  // x.jpg and y.jpg are unrated and carry no markers, so despite MovingOption 2 nothing has a
  // target; the report shows Rating=0 and the tree stays unchanged.
  auto r = shoot.run(shoot.params({{"Subfolder", "0"}, {"Sort_zlr", "1"}, {"Sort_ze_mpo", "1"}, {"MovingOption", "2"}}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shoot.published(), "2/2: Rating=0 read from image " + shoot.root() + "//y.jpg.\n");
  EXPECT_EQ(shoot.tree(), before);
}

// Processes still running with the shoot's application data folder in their
// environment: the sorter's exiftool would be one.
int processes_of(const Shoot& shoot) {
  // An entry counts only when it is bounded by NUL bytes or the ends of the environ data, so
  // APPDATA=<app>/x or APPDATA=<app>x does not match; a process whose environ cannot be read gives
  // empty data and is not counted.
  const std::string entry = "APPDATA=" + shoot.app();
  int found = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (dirent* e = readdir(proc)) {
    std::ifstream env(std::string("/proc/") + e->d_name + "/environ", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(env)), std::istreambuf_iterator<char>());
    std::size_t at = bytes.find(entry);
    if (at != std::string::npos && (at == 0 || bytes[at - 1] == '\0') &&
        (at + entry.size() == bytes.size() || bytes[at + entry.size()] == '\0'))
      ++found;
  }
  closedir(proc);
  return found;
}

TEST(SorterExiftool, NoneOutlivesTheRunNorAPartnerCheckStop) {
  Shoot shoot;
  shoot.image("zl/img_0001_zl.jpg");
  shoot.image("zr/img_0001_zr.jpg");
  // Without a marker in its name the second image fails the partner check, and the run stops after
  // the first one is done.
  shoot.image("zl/img_0002.jpg");  // no marker: the partner check stops the run
  shoot.rate({"zl/img_0001_zl.jpg", "zl/img_0002.jpg"}, 2);

  auto r = shoot.run(shoot.params({{"Sort_zlr", "1"}}));
  EXPECT_EQ(r.status, 0) << r.err;
  // The first image's partner was written before the stop.
  EXPECT_EQ(shoot.rating_of("zr/img_0001_zr.jpg"), "2");
  EXPECT_NE(shoot.published().find("Error-14"), std::string::npos) << shoot.published();
  // Zero means no exiftool started by the run was still alive after it ended.
  EXPECT_EQ(processes_of(shoot), 0);
}

TEST(SorterExiftool, AReadThatNeverAnswersIsReportedAndTheRunGoesOnWithAFreshExiftool) {
  Shoot shoot;
  for (const char* n : {"zl/img_0001_zl.jpg", "zl/img_0002_zl.jpg", "zl/img_0003_zl.jpg", "s/img_0001.jpg",
                        "s/img_0002.jpg", "s/img_0003.jpg"})
    shoot.image(n);
  shoot.rate({"zl/img_0001_zl.jpg", "zl/img_0002_zl.jpg", "zl/img_0003_zl.jpg"}, 4);
  const std::string starts = shoot.cwd() + "/starts";
  // The fake exiftool records each of its starts in starts and holds the read of img_0002_zl for
  // 60 s.
  testsupport::write_fake_exiftool(shoot.cwd() + "/exiftool", "/usr/bin/exiftool", starts, "img_0002_zl", 60);
  auto before = shoot.tree();

  auto start = std::chrono::steady_clock::now();
  // The sorter is told to give up an exiftool call after 5000 ms.
  auto r = shoot.run(shoot.params({{"Sort_org", "3"}, {"MovingOption", "2"}}), {"VELDRA_EXIFTOOL_TIMEOUT_MS=5000"});
  auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_LT(took, 20) << "the held read was given up after its bound, not after the 60 s it is held";
  auto after = shoot.tree();
  EXPECT_EQ(after.count("s/4/img_0001.jpg"), 1u);
  EXPECT_EQ(after.count("s/4/img_0003.jpg"), 1u);
  EXPECT_EQ(after.count("s/img_0002.jpg"), 1u) << "nothing done on a rating that was not read";
  EXPECT_EQ(after.at("zl/img_0002_zl.jpg"), before.at("zl/img_0002_zl.jpg"));
  // Two starts: the first exiftool, held on picture 2, and the fresh one that read picture 3.
  EXPECT_EQ(testsupport::read_file(starts), "start\nstart\n") << "image 3 was read by a fresh exiftool";
  EXPECT_EQ(processes_of(shoot), 0);
}

}  // namespace
