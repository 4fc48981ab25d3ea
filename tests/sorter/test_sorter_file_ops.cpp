// The sorter's file operations and name filter, without the program around them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/profile.h"
#include "sorter/file_ops.h"
#include "sorter/listings.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::TempDir;

struct AcceptCase {
  const char* name;
  bool accepted;
};

// The cases cover eight extensions, each in all-lowercase and all-uppercase form, which makes
// sixteen accepted spellings; a mixed-case "Jpg" is rejected. "x.tar.jpg" is accepted while
// "a.jpg.txt" is rejected, so only the text after the last dot is checked, and a name with no dot
// ("jpg") is rejected.
TEST(SorterNameFilter, OnlyTheSixteenExtensionsCountAndTheLastDotDecides) {
  const AcceptCase cases[] = {
      {"a.jpg", true},    {"a.JPG", true},    {"a.jpeg", true},  {"a.JPEG", true}, {"a.tif", true},
      {"a.TIF", true},    {"a.tiff", true},   {"a.TIFF", true},  {"a.arw", true},  {"a.ARW", true},
      {"a.dng", true},    {"a.DNG", true},    {"a.cr2", true},   {"a.CR2", true},  {"a.mpo", true},
      {"a.MPO", true},    {"x.tar.jpg", true}, {"photo.Jpg", false}, {"a.jpgx", false},
      {"a.jpg.txt", false}, {"a.png", false}, {"2019.05", false}, {"jpg", false},
  };
  // Streaming the name makes a failing expectation report which case broke.
  for (const AcceptCase& c : cases) EXPECT_EQ(accepted_extension(c.name), c.accepted) << c.name;
}

// Each case writes a list file and reads it once, then checks both the returned fault and the
// names collected. The "CR LF" case stops at the empty line, so b.jpg is never read, and the "\r"
// does not end up in the name.
TEST(SorterListFile, ReadsUpToTheFirstEmptyLineAndReturnsItsFaults) {
  set_program_profile(&sorter_profile);
  // 252 characters plus ".jpg" gives 256, which is rejected with NameTooLong. The a.jpg read
  // before it stays in names, so names read before a fault are kept.
  const std::string long_name = std::string(252, 'n') + ".jpg";  // 256 characters
  // A limit of 0 still yields names in the first two cases. With a limit of 2, a third name gives
  // TooMany and keeps the first two; exactly two names give no fault.
  const struct {
    const char* what;
    std::string bytes;
    std::size_t limit;
    ListFault fault;
    std::vector<std::string> names;
  } cases[] = {
      {"filter, file order", "c.MPO\nb.png\nnoext\na.jpg\n", 0, ListFault::None, {"c.MPO", "a.jpg"}},
      {"CR LF, empty line ends", "a.jpg\r\n\r\nb.jpg\r\n", 0, ListFault::None, {"a.jpg"}},
      {"name of 256 characters", "a.jpg\n" + long_name + "\n", 0, ListFault::NameTooLong, {"a.jpg"}},
      {"one past the limit", "a.jpg\nb.jpg\nc.jpg\n", 2, ListFault::TooMany, {"a.jpg", "b.jpg"}},
      {"at the limit", "a.jpg\nb.jpg\n", 2, ListFault::None, {"a.jpg", "b.jpg"}},
  };
  // All cases share one folder, and each case rewrites the same list.txt.
  TempDir dir;
  for (const auto& c : cases) {
    testsupport::write_file(dir / "list.txt", c.bytes);
    std::FILE* list = std::fopen((dir / "list.txt").c_str(), "r");
    // ASSERT_NE ends the whole test if the file cannot be opened, so read_list_file never gets a
    // null stream.
    ASSERT_NE(list, nullptr);
    // A new vector for each case, so the comparison after the call sees only what this call left
    // in it.
    std::vector<std::string> names;
    EXPECT_EQ(read_list_file(list, true, c.limit, names), c.fault) << c.what;
    std::fclose(list);
    EXPECT_EQ(names, c.names) << c.what;
  }
}

// Each test gets the sorter profile and its own temporary folder.
class SorterFileOps : public ::testing::Test {
 protected:
  void SetUp() override { set_program_profile(&sorter_profile); }
  TempDir dir{"veldra_fileops"};
};

TEST_F(SorterFileOps, CopyKeepsEveryByteAndAnEmptyFileIsCopiedToo) {
  std::string bytes(200000, '\0');
  // Each byte is i * 7 reduced modulo 256 (i = 40 gives 280, stored as 24). The data therefore
  // holds zero bytes and every other byte value, not text.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  testsupport::write_file(dir / "big.jpg", bytes);
  testsupport::write_file(dir / "empty.jpg", "");
  EXPECT_TRUE(copyFile((dir / "big.jpg").c_str(), (dir / "big2.jpg").c_str()));
  EXPECT_EQ(testsupport::read_file(dir / "big2.jpg"), bytes);
  EXPECT_TRUE(copyFile((dir / "empty.jpg").c_str(), (dir / "empty2.jpg").c_str()));
  // For the empty source only the target's existence is checked, because there is no content to
  // compare.
  EXPECT_TRUE(testsupport::file_exists(dir / "empty2.jpg"));
}

TEST_F(SorterFileOps, AFailedCopyLeavesNoTargetBehind) {
  testsupport::write_file(dir / "a.jpg", "abc");
  // A missing source must fail without creating the target.
  EXPECT_FALSE(copyFile((dir / "missing.jpg").c_str(), (dir / "b.jpg").c_str()));
  EXPECT_FALSE(testsupport::file_exists(dir / "b.jpg"));
  // A target in a folder that does not exist must fail as well.
  EXPECT_FALSE(copyFile((dir / "a.jpg").c_str(), (dir / "nofolder/a.jpg").c_str()));
}

TEST_F(SorterFileOps, AFailedCopyRemovesNothingItDidNotWrite) {
  // The target name is taken by a folder: the copy cannot open it and must not remove it.
  testsupport::write_file(dir / "a.jpg", "abc");
  // make_dirs creates a folder under the exact name the copy wants to write to.
  testsupport::make_dirs(dir / "3/a.jpg");
  EXPECT_FALSE(copyFile((dir / "a.jpg").c_str(), (dir / "3/a.jpg").c_str()));
  EXPECT_TRUE(testsupport::file_exists(dir / "3/a.jpg"));  // the folder is still there
  // The source is also left unchanged by the failed copy.
  EXPECT_EQ(testsupport::read_file(dir / "a.jpg"), "abc");
}

// The entries are a folder, an empty regular file, a missing name, a FIFO and a symbolic link to a
// missing file. Only the empty regular file counts as existing.
TEST_F(SorterFileOps, OnlyARegularFileIsAFileAndAPipeIsNeverOpened) {
  testsupport::make_dirs(dir / "x.jpg");
  testsupport::write_file(dir / "y.jpg", "");
  ASSERT_EQ(mkfifo((dir / "p.jpg").c_str(), 0644), 0);  // opening it would wait for a writer
  ASSERT_EQ(symlink("gone.jpg", (dir / "d.jpg").c_str()), 0);
  EXPECT_FALSE(file_exist((dir / "x.jpg").c_str()));
  EXPECT_TRUE(file_exist((dir / "y.jpg").c_str()));
  EXPECT_FALSE(file_exist((dir / "z.jpg").c_str()));
  EXPECT_FALSE(file_exist((dir / "p.jpg").c_str()));
  EXPECT_FALSE(file_exist((dir / "d.jpg").c_str()));
  // Opening a FIFO for reading blocks until a writer appears. The copy must therefore decide
  // against the pipe before opening it, or this test would hang.
  EXPECT_FALSE(copyFile((dir / "p.jpg").c_str(), (dir / "p2.jpg").c_str()));
  EXPECT_FALSE(testsupport::file_exists(dir / "p2.jpg"));
}

// The target starts longer than the source. Writing "new" over it without truncating would leave
// "newer and longer", so the exact match shows the target was replaced whole.
TEST_F(SorterFileOps, ACopyReplacesAnExistingTargetAndLeavesNoScratchFile) {
  testsupport::write_file(dir / "a.jpg", "new");
  testsupport::write_file(dir / "b.jpg", "older and longer");
  EXPECT_TRUE(copyFile((dir / "a.jpg").c_str(), (dir / "b.jpg").c_str()));
  EXPECT_EQ(testsupport::read_file(dir / "b.jpg"), "new");
  // Only the two names remain in the folder, so no temporary copy is left next to the target.
  EXPECT_EQ(testsupport::names_in(dir.path()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

// The extension is dropped, along with at most one marker directly before it. In "x_zs_zl.jpg"
// only "_zl" goes, "_zlx" is not a marker, "a.b.jpg" loses only ".jpg", and the case of the name
// is kept.
TEST(SorterPairingName, DropsTheExtensionAndOneNameMarkerBeforeIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"p1_zl.jpg", "p1"}, {"p1_ze.mpo", "p1"}, {"P1.JPG", "P1"},     {"p1_zr.tif", "p1"},
      {"x_zs_zl.jpg", "x_zs"}, {"a.b.jpg", "a.b"}, {"p_zlx.jpg", "p_zlx"},
  };
  for (const auto& c : cases) EXPECT_EQ(pairing_name(c.first), c.second) << c.first;
  // '.' sorts before the digits and '_' after them; the pairing order does not care.
  EXPECT_TRUE(pairing_before("p1_zl.jpg", "p10_zl.jpg"));
  EXPECT_TRUE(pairing_before("p1.jpg", "p10.jpg"));
  // p10 sorts before p2, so the pairing names are compared as text, not as numbers.
  EXPECT_TRUE(pairing_before("p10_zl.jpg", "p2_zl.jpg"));
}

}  // namespace
