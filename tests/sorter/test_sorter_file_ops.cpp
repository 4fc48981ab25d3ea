// The sorter's file operations and name filter, without the program around them.
#include <gtest/gtest.h>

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

TEST(SorterNameFilter, OnlyTheSixteenExtensionsCountAndTheLastDotDecides) {
  const AcceptCase cases[] = {
      {"a.jpg", true},    {"a.JPG", true},    {"a.jpeg", true},  {"a.JPEG", true}, {"a.tif", true},
      {"a.TIF", true},    {"a.tiff", true},   {"a.TIFF", true},  {"a.arw", true},  {"a.ARW", true},
      {"a.dng", true},    {"a.DNG", true},    {"a.cr2", true},   {"a.CR2", true},  {"a.mpo", true},
      {"a.MPO", true},    {"x.tar.jpg", true}, {"photo.Jpg", false}, {"a.jpgx", false},
      {"a.jpg.txt", false}, {"a.png", false}, {"2019.05", false}, {"jpg", false},
  };
  for (const AcceptCase& c : cases) EXPECT_EQ(accepted_extension(c.name), c.accepted) << c.name;
}

class SorterFileOps : public ::testing::Test {
 protected:
  void SetUp() override { set_program_profile(&sorter_profile); }
  TempDir dir{"veldra_fileops"};
};

TEST_F(SorterFileOps, CopyKeepsEveryByteAndAnEmptyFileIsCopiedToo) {
  std::string bytes(200000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  testsupport::write_file(dir / "big.jpg", bytes);
  testsupport::write_file(dir / "empty.jpg", "");
  EXPECT_TRUE(copyFile((dir / "big.jpg").c_str(), (dir / "big2.jpg").c_str()));
  EXPECT_EQ(testsupport::read_file(dir / "big2.jpg"), bytes);
  EXPECT_TRUE(copyFile((dir / "empty.jpg").c_str(), (dir / "empty2.jpg").c_str()));
  EXPECT_TRUE(testsupport::file_exists(dir / "empty2.jpg"));
}

TEST_F(SorterFileOps, AFailedCopyLeavesNoTargetBehind) {
  testsupport::write_file(dir / "a.jpg", "abc");
  EXPECT_FALSE(copyFile((dir / "missing.jpg").c_str(), (dir / "b.jpg").c_str()));
  EXPECT_FALSE(testsupport::file_exists(dir / "b.jpg"));
  EXPECT_FALSE(copyFile((dir / "a.jpg").c_str(), (dir / "nofolder/a.jpg").c_str()));
}

TEST_F(SorterFileOps, AFailedCopyRemovesNothingItDidNotWrite) {
  // The target name is taken by a folder: the copy cannot open it and must not remove it.
  testsupport::write_file(dir / "a.jpg", "abc");
  testsupport::make_dirs(dir / "3/a.jpg");
  EXPECT_FALSE(copyFile((dir / "a.jpg").c_str(), (dir / "3/a.jpg").c_str()));
  EXPECT_TRUE(testsupport::file_exists(dir / "3/a.jpg"));  // the folder is still there
  EXPECT_EQ(testsupport::read_file(dir / "a.jpg"), "abc");
}

TEST_F(SorterFileOps, AFolderIsNoFile) {
  testsupport::make_dirs(dir / "x.jpg");
  testsupport::write_file(dir / "y.jpg", "");
  EXPECT_FALSE(file_exist((dir / "x.jpg").c_str()));
  EXPECT_TRUE(file_exist((dir / "y.jpg").c_str()));
  EXPECT_FALSE(file_exist((dir / "z.jpg").c_str()));
}

}  // namespace
