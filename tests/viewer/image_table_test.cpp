// The image table's pure parts: trimming, the extension filter, the rating
// CSV reader line by line and file by file, and the rewrite.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "viewer/image_table.h"

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

namespace {

std::string trim(const char* text) {
  std::vector<char> buffer(text, text + std::strlen(text) + 1);
  int length = del_lead_tailor(buffer.data());
  EXPECT_EQ(length, static_cast<int>(std::strlen(buffer.data())));
  return buffer.data();
}

// A table of the given file names at indexes 1..n, columns reserved.
ImageTable table_of(const std::vector<std::string>& names, const std::string& folder = "/pics/") {
  ImageTable t;
  t.path.resize(kMaxImages + 1);
  for (std::size_t i = 0; i < names.size(); ++i) t.path[i + 1] = folder + "/" + names[i];
  t.n = static_cast<int>(names.size());
  reserve_columns(t);
  return t;
}

}  // namespace

TEST(DelLeadTailor, TrimsOnlyBlanks) {
  EXPECT_EQ(trim("  a.jpg  "), "a.jpg");
  EXPECT_EQ(trim("a b"), "a b");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(trim("\tx\t"), "\tx\t");
  EXPECT_EQ(trim(" \tx "), "\tx");
}

TEST(AcceptedExtension, ExactSpellingsOnly) {
  for (const char* name : {"a.jpg", "a.JPG", "a.jpeg", "a.JPEG", "a.tif", "a.TIF", "a.tiff", "a.TIFF",
                           "a.arw", "a.ARW", "a.dng", "a.DNG", "a.cr2", "a.CR2", "a.mpo", "a.MPO",
                           "x.png.jpg", ".jpg"})
    EXPECT_TRUE(accepted_extension(name)) << name;
  for (const char* name : {"a.Jpg", "a.png", "noext", "a.jpg.txt", "a.jpg ", "veldra_rating.csv",
                           "a.", "jpg"})
    EXPECT_FALSE(accepted_extension(name)) << name;
}

struct CsvLineCase {
  const char* what;
  const char* line;
  int index;              // the image looked at
  int rating;             // expected rating of that image
  const char* note;       // expected note
};

TEST(RatingCsvLine, TakesOnlyMatchingLines) {
  const CsvLineCase cases[] = {
      {"as written", "   2; b.JPG;  4; sharp, keep", 2, 4, "sharp, keep"},
      {"no blanks, ';' in the note", "2;b.JPG;5;x;y", 2, 5, "x;y"},
      {"name of another image", "   3; b.JPG;  4; n", 3, -1, ""},
      {"name differs in case", "   2; b.jpg;  4; n", 2, -1, ""},
      {"only two ';'", "   2; b.JPG;  4", 2, -1, ""},
      {"index 0", "0; b.JPG; 4; n", 2, -1, ""},
      {"index -4", "-4; b.JPG; 4; n", 2, -1, ""},
      {"index beyond n", "   5; b.JPG;  4; n", 2, -1, ""},
      {"no ';' at all", "b.JPG 4", 2, -1, ""},
      {"blanks around name and note", "2;  b.JPG  ;3;  two  words  ", 2, 3, "two  words"},
      {"low 8 bits of 300", "2; b.JPG; 300; n", 2, 44, "n"},
      {"-1 stays -1", "2; b.JPG; -1; ", 2, -1, ""},
      {"rating without a number", "2; b.JPG; x; kept", 2, -1, "kept"},
      {"index with leading blanks and tail", "  2x; b.JPG; 1; n", 2, 1, "n"},
      {"tab stays in the note", "2; b.JPG; 1; \tn", 2, 1, "\tn"},
  };
  for (const CsvLineCase& c : cases) {
    ImageTable t = table_of({"a.jpg", "b.JPG", "c.jpg"});
    take_rating_csv_line(c.line, t);
    EXPECT_EQ(t.rating[c.index], c.rating) << c.what;
    EXPECT_EQ(t.note[c.index], c.note) << c.what;
  }
}

TEST(RatingCsvLine, NameWithSemicolonNeverMatches) {
  ImageTable t = table_of({"a;b.jpg"});
  take_rating_csv_line("   1; a;b.jpg;  4; n", t);
  EXPECT_EQ(t.rating[1], -1);
  EXPECT_EQ(t.note[1], "");
}

TEST(RatingCsvFile, WindowsLineEndsLastLineAndLaterLinesWin) {
  TempDir dir;
  write_file(dir / "veldra_rating.csv",
             "   1; a.jpg;  2; first\r\n"
             "   2; b.JPG;  3; note; with ; semicolons \r\n"
             "   1; a.jpg;  5; second\r\n"
             "   3; c.jpg;  1; no line end");
  ImageTable t = table_of({"a.jpg", "b.JPG", "c.jpg"});
  read_rating_csv(dir / "veldra_rating.csv", t);
  EXPECT_EQ(t.rating[1], 5);
  EXPECT_EQ(t.note[1], "second");
  EXPECT_EQ(t.rating[2], 3);
  EXPECT_EQ(t.note[2], "note; with ; semicolons");
  EXPECT_EQ(t.rating[3], 1);
  EXPECT_EQ(t.note[3], "no line end");
}

TEST(RatingCsvFile, LongLineDoesNotEndTheReading) {
  // A long name with a long note makes a line the program itself writes
  // longer than 511 characters; the lines after it must still count.
  std::string name(240, 'n');
  name += ".jpg";
  std::string note(255, 'x');
  TempDir dir;
  write_file(dir / "veldra_rating.csv",
             "   1; " + name + ";  4; " + note + "\n   2; b.jpg;  3; after\n");
  ImageTable t = table_of({name, "b.jpg"});
  read_rating_csv(dir / "veldra_rating.csv", t);
  EXPECT_EQ(t.rating[1], 4);
  EXPECT_EQ(t.note[1], note);
  EXPECT_EQ(t.rating[2], 3);
  EXPECT_EQ(t.note[2], "after");
}

TEST(RatingCsvFile, MissingFileLeavesDefaults) {
  TempDir dir;
  ImageTable t = table_of({"a.jpg"});
  read_rating_csv(dir / "none.csv", t);
  EXPECT_EQ(t.rating[1], -1);
  EXPECT_EQ(t.note[1], "");
}

TEST(RatingCsvRewrite, FormatByteForByteAndRoundTrip) {
  TempDir dir;
  ImageTable t = table_of({"a.jpg", "b.JPG", "c.jpg"}, dir.path());
  t.rating[1] = 2;
  t.note[1] = "sharp; keep";
  t.rating[3] = 44;
  const std::string csv = dir / "veldra_rating.csv";
  ASSERT_TRUE(write_rating_csv(csv, t));
  EXPECT_EQ(read_file(csv),
            "   1; a.jpg;  2; sharp; keep\n"
            "   2; b.JPG; -1; \n"
            "   3; c.jpg; 44; \n");

  ImageTable back = table_of({"a.jpg", "b.JPG", "c.jpg"}, dir.path());
  read_rating_csv(csv, back);
  EXPECT_EQ(back.rating, t.rating);
  EXPECT_EQ(back.note, t.note);
}

TEST(RatingCsvRewrite, FailureKeepsTheOldFileAndLeavesNoScratch) {
  TempDir dir;
  ImageTable t = table_of({"a.jpg"}, dir.path());
  // The target is a folder: the finished file cannot be put in its place.
  testsupport::make_dirs(dir / "veldra_rating.csv");
  EXPECT_FALSE(write_rating_csv(dir / "veldra_rating.csv", t));
  EXPECT_TRUE(read_file(dir / "veldra_rating.csv").empty());
  // A folder that does not exist: nothing can be created.
  EXPECT_FALSE(write_rating_csv(dir / "missing/veldra_rating.csv", t));
  // No scratch file is left behind.
  testsupport::RunResult ls = testsupport::run({"ls", "-A", dir.path()});
  EXPECT_EQ(ls.out, "veldra_rating.csv\n");
}

TEST(RatingCsvRewrite, KeepsTheFileMode) {
  TempDir dir;
  const std::string csv = dir / "veldra_rating.csv";
  write_file(csv, "old\n");
  ASSERT_EQ(chmod(csv.c_str(), 0640), 0);
  ImageTable t = table_of({"a.jpg"}, dir.path());
  ASSERT_TRUE(write_rating_csv(csv, t));
  struct stat st;
  ASSERT_EQ(stat(csv.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(read_file(csv), "   1; a.jpg; -1; \n");
}
