// Shoots that work against the sorter: links that lead a target back to its
// source, names that sort apart, entries that are no images, a rating beyond
// int, a shoot it may not write, an exiftool that goes away. Nothing of the
// shoot may be lost, and every image says what became of it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/sorter/sorter_shoot.h"

namespace {

using sortertest::Shoot;

// For example (1, 1, 3, "zl/x.jpg") gives "1/1: Rating=3 read from image " followed by the path
// shoot.at gives and ".\n".
std::string rating_read(const Shoot& shoot, int n, int count, int rating, const std::string& rel) {
  return std::to_string(n) + "/" + std::to_string(count) + ": Rating=" + std::to_string(rating) +
         " read from image " + shoot.at(rel) + ".\n";
}

// One picture rated 3 in zl with its original in s.
void one_picture(Shoot& shoot) {
  shoot.image("zl/img_0001_zl.jpg");
  shoot.rate({"zl/img_0001_zl.jpg"}, 3);
  shoot.image("s/img_0001.jpg", 0x112233);
}

// option is the MovingOption passed to the run, and verb is the word the expected message uses for
// that option.
struct SameFileCase {
  const char* name;
  int option;
  bool hard_link;  // else the rating folder is a link to the original's own folder
  const char* verb;
};

const SameFileCase same_file_cases[] = {
    {"CopyIntoAFolderLinkingBack", 1, false, "copied"},
    {"CopyOntoAHardLink", 1, true, "copied"},
    {"MoveIntoAFolderLinkingBack", 2, false, "moved"},
    {"MoveOntoAHardLink", 2, true, "moved"},
};

class SorterSameFile : public ::testing::TestWithParam<SameFileCase> {};

// Both set-ups make s/3/img_0001.jpg name the original itself. Copying or moving onto it would
// write the source over itself.
TEST_P(SorterSameFile, NothingIsCopiedOrMovedOntoTheSourceItself) {
  const SameFileCase& c = GetParam();
  Shoot shoot;
  one_picture(shoot);
  if (c.hard_link) {
    testsupport::make_dirs(shoot.at("s/3"));
    // A hard link gives the target the same file as the source under a second name.
    ASSERT_EQ(link(shoot.at("s/img_0001.jpg").c_str(), shoot.at("s/3/img_0001.jpg").c_str()), 0);
  } else {
    // s/3 pointing at "." makes s/3/img_0001.jpg resolve to s/img_0001.jpg.
    ASSERT_EQ(symlink(".", shoot.at("s/3").c_str()), 0);
  }
  auto before = shoot.tree();

  auto r = shoot.run(shoot.params({{"Sort_org", "3"}, {"MovingOption", std::to_string(c.option)}}));
  EXPECT_EQ(r.status, 0);
  // An unchanged tree shows the source was neither truncated nor removed, and no extra file was
  // left.
  EXPECT_EQ(shoot.tree(), before);
  EXPECT_EQ(shoot.published(), rating_read(shoot, 1, 1, 3, "zl/img_0001_zl.jpg") + "   Image " +
                                   shoot.at("s/img_0001.jpg") + " has NOT been " + c.verb +
                                   " to directory /s/3/: source and target are the same file\n");
}

// The test names are taken from each case's name field.
INSTANTIATE_TEST_SUITE_P(Cases, SorterSameFile, ::testing::ValuesIn(same_file_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SorterFailedCopy, LeavesATargetThatExistedBeforeWholeAndNoScratchFile) {
  Shoot shoot;
  shoot.image("zl/img_0001_zl.jpg");
  shoot.rate({"zl/img_0001_zl.jpg"}, 3);
  testsupport::make_dirs(shoot.at("s/3"));
  // The original is 256 KiB, four times the 64 KiB (65536 bytes) write limit set below, so its
  // copy cannot be completed.
  testsupport::write_file(shoot.at("s/img_0001.jpg"), std::string(256 * 1024, 'x'));
  testsupport::write_file(shoot.at("s/3/img_0001.jpg"), "an earlier copy");
  auto before = shoot.tree();

  // A file size limit below the original's size makes the copy fail half way.
  auto r = shoot.run(shoot.params({{"Sort_org", "3"}, {"MovingOption", "1"}}), {},
                     {"/usr/bin/prlimit", "--fsize=65536"});
  EXPECT_EQ(r.status, 0);
  // The earlier copy at s/3 must still read "an earlier copy", and no scratch file may be added.
  EXPECT_EQ(shoot.tree(), before);
  EXPECT_EQ(shoot.published(), rating_read(shoot, 1, 1, 3, "zl/img_0001_zl.jpg") + "   Image " +
                                   shoot.at("s/img_0001.jpg") +
                                   " has NOT been copied to directory /s/3/: File too large\n");
}

// A sorter killed in the middle of a copy left its hidden scratch copy in the
// rating folder. The next run clears away those that no running sorter owns
// from the folders it copies or moves into, and touches nothing else.
TEST(SorterKilledCopy, ItsScratchCopyIsClearedFromTheFoldersTheNextRunWorksIn) {
  Shoot shoot;
  shoot.image("zl/img_0001_zl.jpg");
  shoot.image("zl/img_0002_zl.jpg");
  shoot.rate({"zl/img_0001_zl.jpg"}, 3);
  shoot.rate({"zl/img_0002_zl.jpg"}, 3);
  shoot.image("s/img_0001.jpg");
  shoot.image("s/img_0002.jpg");
  // A process number that no running process has, standing for the killed sorter.
  const std::string gone = std::to_string(testsupport::gone_process_id());
  // The killed sorter's number, and one that another program now runs under.
  const std::vector<std::string> cleared = {"s/3/.veldra_copy_" + gone + "_0", "s/3/.veldra_copy_1_7"};
  // Names that differ from the pattern are kept: a trailing ".jpg", a missing second number, or
  // another prefix. A matching name in s/5 is kept too, because nothing is sorted into s/5.
  const std::vector<std::string> kept = {"s/5/.veldra_copy_" + gone + "_0",  // no work in s/5
                                         "s/3/.veldra_copy_" + gone + "_0.jpg", "s/3/.veldra_copy_" + gone,
                                         "s/3/.other_" + gone + "_0"};
  testsupport::make_dirs(shoot.at("s/3"));
  testsupport::make_dirs(shoot.at("s/5"));
  for (const std::string& rel : cleared) testsupport::write_file(shoot.at(rel), "partial copy");
  for (const std::string& rel : kept) testsupport::write_file(shoot.at(rel), "not ours");
  // Checking first shows that the later absence comes from the run and not from a failed write.
  for (const std::string& rel : cleared) ASSERT_TRUE(testsupport::file_exists(shoot.at(rel)));

  auto r = shoot.run(shoot.params({{"Sort_org", "3"}, {"MovingOption", "1"}}));
  EXPECT_EQ(r.status, 0) << r.err;
  for (const std::string& rel : cleared) EXPECT_FALSE(testsupport::file_exists(shoot.at(rel))) << rel;
  for (const std::string& rel : kept) EXPECT_EQ(testsupport::read_file(shoot.at(rel)), "not ours") << rel;
  // Both copies are still made after the clearing.
  EXPECT_TRUE(testsupport::file_exists(shoot.at("s/3/img_0001.jpg")));
  EXPECT_TRUE(testsupport::file_exists(shoot.at("s/3/img_0002.jpg")));
}

TEST(SorterPairing, ARatedImageAndTheOriginalOfItsNameStandAtTheSamePosition) {
  // By plain listing order p1.jpg comes before p10.jpg but p1_zl.jpg after p10_zl.jpg.
  Shoot shoot;
  const struct {
    const char* rated;
    const char* original;
    int rating;
  } pictures[] = {{"p1_zl.jpg", "p1.jpg", 1}, {"p2_zl.jpg", "p2.JPG", 2}, {"p10_zl.jpg", "p10.jpg", 5}};
  for (const auto& p : pictures) {
    shoot.image(std::string("zl/") + p.rated);
    shoot.rate({std::string("zl/") + p.rated}, p.rating);
    shoot.image(std::string("s/") + p.original);
  }
  auto r = shoot.run(shoot.params({{"Sort_org", "3"}, {"MovingOption", "2"}}));
  EXPECT_EQ(r.status, 0);
  // By plain byte order zl lists p10_zl, p1_zl, p2_zl, while s lists p1, p10, p2. Pairing by that
  // order would send p1.jpg to s/5 and p10.jpg to s/1; the expected folders are s/1, s/5 and s/2.
  for (const auto& p : pictures)
    EXPECT_TRUE(testsupport::file_exists(shoot.at("s/" + std::to_string(p.rating) + "/" + p.original))) << p.original;
  // Only the last image's lines are published, and p2 comes third because p1 sorts before p10 and
  // p10 before p2.
  EXPECT_EQ(shoot.published(), rating_read(shoot, 3, 3, 2, "zl/p2_zl.jpg") + "   Image " + shoot.at("s/p2.JPG") +
                                   " has been moved to directory /s/2/.\n");
}

TEST(SorterPairing, AnOriginalOfAnotherNameIsNamedInTheImagesMessages) {
  Shoot shoot;
  shoot.image("zl/a_zl.jpg");
  shoot.image("zl/b_zl.jpg");
  // Both images are rated 2.
  shoot.rate({"zl/a_zl.jpg", "zl/b_zl.jpg"}, 2);
  shoot.image("s/a.jpg");
  shoot.image("s/c.jpg");
  auto r = shoot.run(shoot.params({{"Sort_org", "3"}, {"MovingOption", "1"}}));
  EXPECT_EQ(r.status, 0);
  // b_zl.jpg stands second and c.jpg stands second, so they are paired by position. The warning
  // names both files, and the copy still goes ahead.
  EXPECT_EQ(shoot.published(), rating_read(shoot, 2, 2, 2, "zl/b_zl.jpg") + "   Warning: the original " +
                                   shoot.at("s/c.jpg") + " does not bear the name of the rated image " +
                                   shoot.at("zl/b_zl.jpg") + ", they are paired by their position only.\n" +
                                   "   Image " + shoot.at("s/c.jpg") + " has been copied to directory /s/2/.\n");
}

enum class Entry { Pipe, Folder, DanglingLink, Unreadable };

struct HostileCase {
  const char* name;
  Entry entry;
  // For a rated entry the expected text is the reason after "has NOT been read: ". For an original
  // it is the rest of that original's message line.
  bool rated;  // the entry stands for the rated image b_zl.jpg, else for its original b.jpg
  int option;
  std::string expected;  // the last image's messages after its rating line ("" for a rated entry)
};

const std::string not_regular = "it is not a regular file";

// A dangling rated entry reports the system's "No such file or directory", while a dangling
// original is reported as "cannot be found!".
const HostileCase hostile_cases[] = {
    {"RatedPipe", Entry::Pipe, true, 0, not_regular},
    {"RatedFolder", Entry::Folder, true, 2, not_regular},
    {"RatedDanglingLink", Entry::DanglingLink, true, 1, "No such file or directory"},
    {"RatedUnreadable", Entry::Unreadable, true, 2, "Permission denied"},
    {"OriginalPipeRatingTransfer", Entry::Pipe, false, 0, "has been left alone: " + not_regular},
    {"OriginalPipeCopy", Entry::Pipe, false, 1, "has been left alone: " + not_regular},
    {"OriginalFolder", Entry::Folder, false, 2, "has been left alone: " + not_regular},
    {"OriginalDanglingLink", Entry::DanglingLink, false, 2, "cannot be found!"},
    {"OriginalUnreadable", Entry::Unreadable, false, 1, "has been left alone: Permission denied"},
};

// The ASSERTs in this helper return only from the helper, which is why the test checks
// HasFatalFailure afterwards.
void make_entry(Shoot& shoot, Entry entry, const std::string& rel) {
  const std::string path = shoot.at(rel);
  switch (entry) {
    case Entry::Pipe:
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      break;
    case Entry::Folder:
      // exiftool would read the images inside and run their ratings together.
      shoot.image(rel + "/x.jpg");
      shoot.image(rel + "/y.jpg");
      shoot.rate({rel + "/x.jpg", rel + "/y.jpg"}, 5);
      break;
    case Entry::DanglingLink:
      ASSERT_EQ(symlink("gone.jpg", path.c_str()), 0);
      break;
    case Entry::Unreadable:
      shoot.image(rel);
      // rfind with position 0 tests whether rel starts with "zl/", so only a rated entry gets a
      // rating.
      if (rel.rfind("zl/", 0) == 0) shoot.rate({rel}, 3);
      // Mode 0 withholds reading from the running user unless that user bypasses permissions. That
      // is why this kind runs through run_restricted and is skipped when that is unavailable.
      ASSERT_EQ(chmod(path.c_str(), 0), 0);
      break;
  }
}

class SorterHostileEntry : public ::testing::TestWithParam<HostileCase> {};

TEST_P(SorterHostileEntry, IsLeftAloneWithItsReasonAndTheOtherImagesAreSorted) {
  const HostileCase& c = GetParam();
  Shoot shoot;
  if (c.entry == Entry::Unreadable && !shoot.restricted_unavailable().empty())
    GTEST_SKIP() << "an unreadable file cannot be shown here: " << shoot.restricted_unavailable();
  // The folders exist before make_entry runs, because mkfifo and symlink do not create parent
  // folders.
  testsupport::make_dirs(shoot.at("zl"));
  testsupport::make_dirs(shoot.at("s"));
  shoot.image("zl/a_zl.jpg");
  shoot.rate({"zl/a_zl.jpg"}, 2);
  shoot.image("s/a.jpg");
  // Picture b is the hostile one: either its rated image (with a normal original) or its original
  // (with b_zl.jpg rated 3).
  if (c.rated) {
    make_entry(shoot, c.entry, "zl/b_zl.jpg");
    shoot.image("s/b.jpg");
  } else {
    shoot.image("zl/b_zl.jpg");
    shoot.rate({"zl/b_zl.jpg"}, 3);
    make_entry(shoot, c.entry, "s/b.jpg");
  }
  // This stops the test if make_entry failed one of its ASSERTs.
  if (HasFatalFailure()) return;
  const auto before = shoot.tree();

  const std::string params = shoot.params({{"Sort_org", "3"}, {"MovingOption", std::to_string(c.option)}});
  auto r = c.entry == Entry::Unreadable ? shoot.run_restricted(params, {"s"}) : shoot.run(params);
  EXPECT_EQ(r.status, 0);

  if (c.rated)
    EXPECT_EQ(shoot.published(), "2/2: Image " + shoot.at("zl/b_zl.jpg") + " has NOT been read: " + c.expected +
                                     ". None of its files has been touched.\n");
  else
    EXPECT_EQ(shoot.published(),
              rating_read(shoot, 2, 2, 3, "zl/b_zl.jpg") + "   Image " + shoot.at("s/b.jpg") + " " + c.expected + "\n");

  // Picture a is sorted; of picture b nothing has changed.
  auto after = shoot.tree();
  // With option 0 the rating is written into s/a.jpg itself instead of into a rating folder.
  if (c.option == 0) EXPECT_EQ(shoot.rating_of("s/a.jpg"), "2");
  else EXPECT_EQ(after.count("s/2/a.jpg"), 1u);
  // Only option 2 moves, so only then is s/a.jpg gone.
  EXPECT_EQ(after.count("s/a.jpg"), c.option == 2 ? 0u : 1u);
  // No path of picture a contains 'b', so this selects exactly picture b's entries, including
  // files inside a Folder entry.
  auto of_picture_b = [](const std::string& rel) { return rel.find('b') != std::string::npos; };
  // Checking both directions shows that every entry of b kept its state and that no new entry of b
  // appeared.
  for (const auto& entry : before) {
    if (of_picture_b(entry.first)) {
      EXPECT_EQ(after[entry.first], entry.second) << entry.first;
    }
  }
  for (const auto& entry : after) {
    if (of_picture_b(entry.first)) {
      EXPECT_EQ(before.count(entry.first), 1u) << entry.first;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SorterHostileEntry, ::testing::ValuesIn(hostile_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SorterRatingBeyondInt, IsOutOfRangeAndGoesToX) {
  const struct {
    const char* written;
    const char* read;
  } cases[] = {{"4294967300", "2147483647"}, {"-4294967295", "-2147483648"}};
  for (const auto& c : cases) {
    Shoot shoot;
    one_picture(shoot);
    // Wrapped into 32 bits, 4294967300 would read as 4 and -4294967295 as 1.
    auto set = testsupport::run({"/usr/bin/exiftool", "-q", "-q", "-overwrite_original",
                                 std::string("-XMP:Rating=") + c.written, shoot.at("zl/img_0001_zl.jpg")});
    ASSERT_EQ(set.status, 0) << set.err;
    auto r = shoot.run(shoot.params({{"Sort_org", "3"}, {"MovingOption", "2"}}));
    EXPECT_EQ(r.status, 0);
    // An out-of-range rating sends the original to the X folder.
    EXPECT_TRUE(testsupport::file_exists(shoot.at("s/X/img_0001.jpg"))) << c.written;
    EXPECT_EQ(shoot.published(), "1/1: Rating=" + std::string(c.read) + " read from image " +
                                     shoot.at("zl/img_0001_zl.jpg") + ".\n   Image " + shoot.at("s/img_0001.jpg") +
                                     " has been moved to directory /s/X/.\n");
  }
}

// folder is the expected rating folder: "4" (the rating) for options 1 and 2, "A" for options 3 to
// 6.
struct ReadOnlyCase {
  int option;
  const char* folder;
  const char* verb;
};

class SorterReadOnlyShoot : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(SorterReadOnlyShoot, NothingIsLostAndEveryTargetSaysWhy) {
  const ReadOnlyCase& c = GetParam();
  Shoot shoot;
  if (!shoot.restricted_unavailable().empty())
    GTEST_SKIP() << "a read-only shoot cannot be shown here: " << shoot.restricted_unavailable();
  // Each picture has an image in zl, zr and s, and both zl images are rated 4.
  for (const char* n : {"a", "b"}) {
    shoot.image(std::string("zl/") + n + "_zl.jpg");
    shoot.image(std::string("zr/") + n + "_zr.jpg");
    shoot.image(std::string("s/") + n + ".jpg");
  }
  shoot.rate({"zl/a_zl.jpg", "zl/b_zl.jpg"}, 4);
  auto before = shoot.tree();

  // Every target folder is in the read-only shoot, so every copy or move must fail and the tree
  // must stay as it was.
  auto r = shoot.run_restricted(
      shoot.params({{"Sort_org", "3"}, {"Sort_zlr", "1"}, {"MovingOption", std::to_string(c.option)}}), {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shoot.tree(), before);
  std::string expected = rating_read(shoot, 2, 2, 4, "zl/b_zl.jpg");
  for (const char* target : {"s/b.jpg", "zl/b_zl.jpg", "zr/b_zr.jpg"}) {
    // The text before the first '/', e.g. "zr" for "zr/b_zr.jpg", giving targets such as "/zr/4/"
    // or "/zr/A/".
    std::string kind = std::string(target).substr(0, std::string(target).find('/'));
    // The reason is the rating folder's own, not that of the copy or move after it.
    expected += "   Image " + shoot.at(target) + " has NOT been " + c.verb + " to directory /" + kind + "/" +
                c.folder + "/: Permission denied\n";
  }
  EXPECT_EQ(shoot.published(), expected);
}

const ReadOnlyCase read_only_cases[] = {{1, "4", "copied"}, {2, "4", "moved"}, {3, "A", "copied"},
                                        {4, "A", "moved"},  {5, "A", "copied"}, {6, "A", "moved"}};

INSTANTIATE_TEST_SUITE_P(Options, SorterReadOnlyShoot, ::testing::ValuesIn(read_only_cases),
                         [](const auto& info) { return "MovingOption" + std::to_string(info.param.option); });

struct VanishCase {
  const char* name;
  int option;
  int calls;        // exiftool calls that work before it is gone
  int sorted;       // pictures fully handled before that
};

// In the rating-transfer case the first call reads the rating and the next call, which would write
// it, finds no tool, so no picture is completed.
const VanishCase vanish_cases[] = {
    {"MoveAfterTheFirstRead", 2, 1, 1},
    {"CopyAfterTwoReads", 1, 2, 2},
    {"RatingTransferBetweenReadAndWrite", 0, 1, 0},
};

class SorterExiftoolVanishes : public ::testing::TestWithParam<VanishCase> {};

TEST_P(SorterExiftoolVanishes, NoFileMovesOnARatingNotReadAndEveryImageIsReported) {
  const VanishCase& c = GetParam();
  Shoot shoot;
  const char* names[] = {"img_0001", "img_0002", "img_0003"};
  for (const char* n : names) {
    shoot.image(std::string("zl/") + n + "_zl.jpg");
    shoot.image(std::string("s/") + n + ".jpg");
  }
  shoot.rate({"zl/img_0001_zl.jpg", "zl/img_0002_zl.jpg", "zl/img_0003_zl.jpg"}, 4);
  // The working directory's exiftool, which the sorter prefers, removes
  // itself on its last working call. It refuses to stay open for the run, so
  // that each call starts it again and can be counted.
  const std::string tool = shoot.cwd() + "/exiftool";
  // The script counts its starts in "$0.count". The start numbered calls removes the script but
  // still runs the real exiftool, so that call works and the next one fails. With calls = 2: start
  // 1 works, start 2 works and removes the script, and there is no third start.
  testsupport::write_file(tool, "#!/bin/sh\n"
                                "if [ \"$1\" = -stay_open ]; then exit 1; fi\n"
                                "n=$(( $(cat \"$0.count\" 2>/dev/null || echo 0) + 1 ))\n"
                                "echo \"$n\" > \"$0.count\"\n"
                                "if [ \"$n\" -ge " + std::to_string(c.calls) + " ]; then rm -f \"$0\"; fi\n"
                                "exec /usr/bin/exiftool \"$@\"\n");
  // The script must be executable to be run as the exiftool.
  ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
  auto before = shoot.tree();

  auto r = shoot.run(shoot.params({{"Sort_org", "3"}, {"MovingOption", std::to_string(c.option)}}));
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(testsupport::file_exists(tool));
  // Only the last image's lines are published: the failure notice, then image 3's report that none
  // of its files was touched.
  EXPECT_EQ(shoot.published(), "Call to Exiftool failed! Please copy exiftool.exe into Veldra Rating-directory.\n"
                               "3/3: The rating of image " + shoot.at("zl/img_0003_zl.jpg") +
                                   " could not be read, none of its files has been touched.\n");

  auto after = shoot.tree();
  for (int i = 0; i < 3; ++i) {
    const std::string original = std::string("s/") + names[i] + ".jpg";
    const std::string sorted = std::string("s/4/") + names[i] + ".jpg";
    // Only the first sorted pictures reach s/4, and none do for option 0. Only moves remove an
    // original.
    EXPECT_EQ(after.count(sorted), (c.option != 0 && i < c.sorted) ? 1u : 0u) << sorted;
    EXPECT_EQ(after.count(original), (c.option == 2 && i < c.sorted) ? 0u : 1u) << original;
    if (c.option == 0) {
      // With option 0 the originals must keep their content, because no rating write ever
      // succeeded.
      EXPECT_EQ(after.at(original), before.at(original)) << original;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SorterExiftoolVanishes, ::testing::ValuesIn(vanish_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
