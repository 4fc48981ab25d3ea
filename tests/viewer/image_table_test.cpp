// The image table's pure parts: trimming, the extension filter, the rating
// CSV reader line by line and file by file, and the rewrite.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/profile.h"
#include "tests/support/test_support.h"
#include "viewer/image_table.h"

using platform::RewriteResult;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::Unchangeable;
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

TEST(ImageList, FiltersTheListAndReturnsWhatStopsTheRun) {
  set_program_profile(&viewer_profile);
  TempDir dir;
  testsupport::make_dirs(dir / "folder.jpg");
  const std::string absolute = dir.path() + "/";
  const std::string long_name = std::string(252, 'n') + ".jpg";  // 256 characters
  // PathofImages, the empty folder part, '/' and the name: 255 characters.
  const std::string long_path_name = std::string(255 - absolute.size() - 1 - 4, 'p') + ".jpg";
  const struct {
    const char* what;
    std::string pathofimages, bytes;
    ListingEnd end;
    std::vector<std::string> names;
  } cases[] = {
      {"filter", absolute, "a.jpg\nl\nr\nfolder.jpg\nc.png\nveldra_rating.csv\nb.JPG\n",
       ListingEnd::Complete, {"a.jpg", "b.JPG"}},
      {"empty line ends the list", absolute, "a.jpg\r\n\r\nb.jpg\r\n", ListingEnd::Complete, {"a.jpg"}},
      {"name of 256 characters", absolute, "a.jpg\n" + long_name + "\n", ListingEnd::NameTooLong,
       {"a.jpg"}},
      {"path of 256 characters", absolute, "p" + long_path_name + "\n", ListingEnd::PathTooLong, {}},
      {"path of 255 characters", absolute, long_path_name + "\n", ListingEnd::Complete,
       {long_path_name}},
      {"relative with ..", "../pics/", "l\nr\na.jpg\n", ListingEnd::RelativeWithDots, {}},
      {"relative without a dot", "pics/", "a.jpg\n", ListingEnd::RelativeWithoutDot, {}},
      {"relative fault met by no entry", "pics/", "l\nr\n", ListingEnd::Complete, {}},
  };
  for (const auto& c : cases) {
    write_file(dir / "list.txt", c.bytes);
    std::FILE* list = std::fopen((dir / "list.txt").c_str(), "r");
    ASSERT_NE(list, nullptr);
    ViewerSettings s;
    s.PathofImages = c.pathofimages;
    s.Subfolder = 1;
    ImageTable t;
    const ListingStop stop = read_image_list(list, s, t);
    std::fclose(list);
    EXPECT_EQ(stop.end, c.end) << c.what;
    ASSERT_EQ(t.n, static_cast<int>(c.names.size())) << c.what;
    for (int i = 1; i <= t.n; ++i)
      EXPECT_EQ(t.path[static_cast<std::size_t>(i)], c.pathofimages + "/" + c.names[i - 1]) << c.what;
    if (c.end == ListingEnd::PathTooLong) {
      EXPECT_EQ(stop.path, absolute + "/p" + long_path_name) << c.what;
    }
  }
}

// Each line goes to the image its name field names, whatever its index;
// every other image stays as it was.
TEST(RatingCsvLine, TakesLinesByFileName) {
  const CsvLineCase cases[] = {
      {"as written", "   2; b.JPG;  4; sharp, keep", 2, 4, "sharp, keep"},
      {"no blanks, ';' in the note", "2;b.JPG;5;x;y", 2, 5, "x;y"},
      {"index of another image", "   3; b.JPG;  4; n", 2, 4, "n"},
      {"name of no listed image", "   2; gone.jpg;  4; n", 2, -1, ""},
      {"name differs in case", "   2; b.jpg;  4; n", 2, -1, ""},
      {"only two ';'", "   2; b.JPG;  4", 2, -1, ""},
      {"index 0", "0; b.JPG; 4; n", 2, 4, "n"},
      {"index -4", "-4; b.JPG; 4; n", 2, 4, "n"},
      {"index beyond n", "   5; b.JPG;  4; n", 2, 4, "n"},
      {"index without a number", "x; b.JPG; 4; n", 2, 4, "n"},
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
    for (int i = 1; i <= t.n; ++i) {
      if (i == c.index) continue;
      EXPECT_EQ(t.rating[i], -1) << c.what << ", image " << i;
      EXPECT_EQ(t.note[i], "") << c.what << ", image " << i;
    }
  }
}

TEST(RatingCsvLine, NulEndsTheLineAndATrailingCrIsLineEnd) {
  // Both would change the note between one run's rewrite and the next read.
  using std::string_literals::operator""s;
  const struct {
    const char* what;
    std::string line;
    int rating;
    std::string note;
  } cases[] = {
      {"NUL inside the note", "2; b.JPG; 5; x;y\0 rest"s, 5, "x;y"},
      {"NUL inside the name", "2; b.J\0PG; 5; n"s, -1, ""},
      {"CR ending the note", "2; b.JPG; 5; x;y\r", 5, "x;y"},
      {"CRs and blanks ending the note", "2; b.JPG; 5; x \r \r", 5, "x"},
      {"CR inside the note stays", "2; b.JPG; 5; a\rb", 5, "a\rb"},
  };
  for (const auto& c : cases) {
    ImageTable t = table_of({"a.jpg", "b.JPG"});
    take_rating_csv_line(c.line, t);
    EXPECT_EQ(t.rating[2], c.rating) << c.what;
    EXPECT_EQ(t.note[2], c.note) << c.what;
  }
}

TEST(RatingCsvFile, FuzzFindingReadsBackAfterTheRewrite) {
  // Found by fuzz_rating_csv: a note ending in CR followed by NUL bytes.
  TempDir dir;
  const std::vector<std::string> names = {"a.jpg", "b.JPG", "c d.tif", "x;y.jpg",
                                          "e.jpeg", "f.TIFF", "g.mpo", "h i .MPO"};
  ImageTable t = table_of(names);
  read_rating_csv(std::string(VELDRA_FIXTURES_DIR) + "/fuzz/rating_csv/nul_and_cr_in_note.csv", t);
  EXPECT_EQ(t.rating[2], 5);
  EXPECT_EQ(t.note[2], "x;y");
  ASSERT_EQ(write_rating_csv(dir / "veldra_rating.csv", t), RewriteResult::Rewritten);
  ImageTable back = table_of(names);
  read_rating_csv(dir / "veldra_rating.csv", back);
  EXPECT_EQ(back.rating, t.rating);
  EXPECT_EQ(back.note, t.note);
}

// A picture taken out of the folder shifts every later index: the notes
// follow their names, and the rewrite numbers the lines by the new listing.
TEST(RatingCsvFile, NotesFollowTheirNamesWhenAPictureIsTakenOut) {
  TempDir dir;
  std::vector<std::string> names;
  std::string old;
  char line[64];
  for (int i = 1; i <= 10; ++i) {
    names.push_back("img" + std::to_string(i) + ".jpg");
    std::snprintf(line, sizeof line, "%4d; img%d.jpg; %2d; note %d\n", i, i, i % 6, i);
    old += line;
  }
  write_file(dir / "veldra_rating.csv", old);
  names.erase(names.begin() + 2);  // img3.jpg is deleted
  ImageTable t = table_of(names, dir.path());
  read_rating_csv(dir / "veldra_rating.csv", t);
  ASSERT_EQ(write_rating_csv(dir / "veldra_rating.csv", t), RewriteResult::Rewritten);

  std::string expected;
  int index = 0;
  for (int i = 1; i <= 10; ++i) {
    if (i == 3) continue;
    std::snprintf(line, sizeof line, "%4d; img%d.jpg; %2d; note %d\n", ++index, i, i % 6, i);
    expected += line;
  }
  EXPECT_EQ(read_file(dir / "veldra_rating.csv"), expected);
}

// A name on several lines: the line whose index matches too wins, else the
// first line of the name.
TEST(RatingCsvFile, WhichOfSeveralLinesOfOneNameCounts) {
  const struct {
    const char* what;
    std::vector<std::string> names;  // the listing; the first name is looked at
    const char* csv;
    int rating;
    const char* note;
  } cases[] = {
      {"index and name beat an earlier name alone", {"b.jpg", "c.jpg"},
       "   2; b.jpg;  1; moved\n   1; b.jpg;  2; own\n", 2, "own"},
      {"index and name beat a later name alone", {"b.jpg", "c.jpg"},
       "   1; b.jpg;  2; own\n   7; b.jpg;  1; copy\n", 2, "own"},
      {"the last of two with index and name", {"b.jpg", "c.jpg"},
       "   1; b.jpg;  3; old\n   1; b.jpg;  4; new\n", 4, "new"},
      {"the first of two with the name alone", {"b.jpg", "c.jpg"},
       "   7; b.jpg;  3; first\n   8; b.jpg;  4; second\n", 3, "first"},
      {"a line taking nothing is not the first", {"b.jpg", "c.jpg"},
       "   7; b.jpg;  3\n   8; b.jpg;  4; second\n", 4, "second"},
      // a.jpg was deleted; the line of x.jpg;y.jpg has the name field x.jpg.
      {"a longer name holding ';' after its own line", {"x.jpg", "x.jpg;y.jpg"},
       "   1; a.jpg;  1; gone\n   2; x.jpg;  5; own\n   3; x.jpg;y.jpg;  2; other\n", 5, "own"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "veldra_rating.csv", c.csv);
    ImageTable t = table_of(c.names);
    read_rating_csv(dir / "veldra_rating.csv", t);
    EXPECT_EQ(t.rating[1], c.rating) << c.what;
    EXPECT_EQ(t.note[1], c.note) << c.what;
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

// A line longer than any the rewrite writes is cut: its head counts, its
// note is cut to the longest kept, and the lines after it still count. What
// was taken reads back the same after the rewrite.
TEST(RatingCsvFile, OverlongLinesAreCut) {
  const std::string endless(1 << 20, 'x');
  const struct {
    const char* what;
    std::string first_line;  // for a.jpg, followed by a line for b.jpg
    int rating;
    std::string note;
  } cases[] = {
      {"note of a megabyte", "1; a.jpg; 3; " + endless, 3, std::string(kLongestCsvNote, 'x')},
      {"note just too long", "1; a.jpg; 3; " + std::string(kLongestCsvNote, 'n') + " tail", 3,
       std::string(kLongestCsvNote, 'n')},
      {"the cut leaves blanks", "1; a.jpg; 3; " + std::string(kLongestCsvNote - 1, 'n') + "   tail", 3,
       std::string(kLongestCsvNote - 1, 'n')},
      {"blanks push the name beyond the cut", "1;" + std::string(kLongestCsvLine, ' ') + "a.jpg; 3; n",
       -1, ""},
      {"a megabyte without any ';'", endless, -1, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "veldra_rating.csv", c.first_line + "\r\n   2; b.jpg;  4; after\r\n");
    ImageTable t = table_of({"a.jpg", "b.jpg"}, dir.path());
    read_rating_csv(dir / "veldra_rating.csv", t);
    EXPECT_EQ(t.rating[1], c.rating) << c.what;
    EXPECT_EQ(t.note[1], c.note) << c.what;
    EXPECT_EQ(t.rating[2], 4) << c.what;
    EXPECT_EQ(t.note[2], "after") << c.what;

    ASSERT_EQ(write_rating_csv(dir / "veldra_rating.csv", t), RewriteResult::Rewritten);
    ImageTable back = table_of({"a.jpg", "b.jpg"}, dir.path());
    read_rating_csv(dir / "veldra_rating.csv", back);
    EXPECT_EQ(back.rating, t.rating) << c.what;
    EXPECT_EQ(back.note, t.note) << c.what;
  }
}

namespace {

// Runs `work` in a child process and tells whether it ended by itself
// within `seconds`: a read that blocks or never ends is stopped there.
template <typename Work>
bool ends_within(unsigned seconds, Work work) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(seconds);
    work();
    _exit(0);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// Only a regular file is read: a named pipe would hold the start-up, a link
// to /dev/zero would be one endless line.
TEST(RatingCsvFile, OnlyARegularFileIsRead) {
  TempDir dir;
  write_file(dir / "kept.csv", "   1; a.jpg;  4; behind a link\n");
  const struct {
    const char* what;
    std::string link_to;  // "" for a named pipe
    int rating;
  } cases[] = {
      {"named pipe", "", -1},
      {"link to /dev/zero", "/dev/zero", -1},
      {"link to a folder", dir.path(), -1},
      {"link to a regular file", dir / "kept.csv", 4},
  };
  for (const auto& c : cases) {
    const std::string csv = dir / "veldra_rating.csv";
    std::remove(csv.c_str());
    if (c.link_to.empty()) {
      ASSERT_EQ(mkfifo(csv.c_str(), 0644), 0);
    } else {
      ASSERT_EQ(symlink(c.link_to.c_str(), csv.c_str()), 0);
    }
    EXPECT_TRUE(ends_within(10, [&] {
      ImageTable t = table_of({"a.jpg"});
      read_rating_csv(csv, t);
      _exit(t.rating[1] == c.rating ? 0 : 1);
    })) << c.what;
  }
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
  ASSERT_EQ(write_rating_csv(csv, t), RewriteResult::Rewritten);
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
  EXPECT_EQ(write_rating_csv(dir / "veldra_rating.csv", t), RewriteResult::Kept);
  EXPECT_TRUE(read_file(dir / "veldra_rating.csv").empty());
  // A folder that does not exist: nothing can be created.
  EXPECT_EQ(write_rating_csv(dir / "missing/veldra_rating.csv", t), RewriteResult::Kept);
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
  ASSERT_EQ(write_rating_csv(csv, t), RewriteResult::Rewritten);
  struct stat st;
  ASSERT_EQ(stat(csv.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(read_file(csv), "   1; a.jpg; -1; \n");
}

namespace platform {
void PrintTo(RewriteResult r, std::ostream* os) {
  *os << (r == RewriteResult::Rewritten ? "Rewritten"
          : r == RewriteResult::Kept    ? "Kept"
                                        : "Damaged");
}
}  // namespace platform

namespace {

// The entries of a folder, hidden ones too: a scratch file left behind shows.
std::string entries(const std::string& folder) {
  return testsupport::run({"ls", "-A", folder}).out;
}

bool is_link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

unsigned mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// write_rating_csv in a child process whose files may not grow past `limit`
// bytes; like the viewer it ignores SIGXFSZ, so such a write fails instead of
// killing it. Returns the child's RewriteResult as an int.
int rewrite_under_size_limit(const std::string& csv, const ImageTable& t, rlim_t limit) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit r = {limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(99);
    _exit(static_cast<int>(write_rating_csv(csv, t)));
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// `size` bytes of numbered lines, unlike anything the rewrite writes.
std::string old_text(std::size_t size) {
  std::string text;
  char line[32];
  for (int i = 0; text.size() < size; ++i) {
    std::snprintf(line, sizeof line, "old line %05d\r\n", i);
    text += line;
  }
  return text.substr(0, size);
}

}  // namespace

// The file the user keeps may sit behind a link, in a folder where no scratch
// file can be made, or be unwritable itself: it is rewritten where that can
// be done at all, and otherwise left exactly as it was.
TEST(RatingCsvRewrite, LinksAndFoldersWithoutRoomForAScratchFile) {
  struct Case {
    const char* what;
    bool linked;        // pics/veldra_rating.csv -> ../kept/ratings.csv
    bool lock_folder;   // no file can be created in the real file's folder
    bool lock_file;     // the real file cannot be written
    RewriteResult result;
  } cases[] = {
      {"plain file", false, false, false, RewriteResult::Rewritten},
      {"folder locked: in place", false, true, false, RewriteResult::Rewritten},
      {"folder and file locked", false, true, true, RewriteResult::Kept},
      {"link: the file it names", true, false, false, RewriteResult::Rewritten},
      {"link, folder locked: in place", true, true, false, RewriteResult::Rewritten},
      {"link, folder and file locked", true, true, true, RewriteResult::Kept},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string pics = dir / "pics", kept = dir / "kept";
    testsupport::make_dirs(pics);
    testsupport::make_dirs(kept);
    const std::string csv = pics + "/veldra_rating.csv";
    const std::string real = c.linked ? kept + "/ratings.csv" : csv;
    const std::string old = "   1; a.jpg;  5; keep me\r\n   9; gone.jpg;  1; old\r\n";
    write_file(real, old);
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    if (c.linked) {
      ASSERT_EQ(symlink("../kept/ratings.csv", csv.c_str()), 0);
    }
    ImageTable t = table_of({"a.jpg"}, pics);
    t.rating[1] = 3;
    t.note[1] = "new";

    RewriteResult result;
    {
      std::unique_ptr<Unchangeable> folder_lock, file_lock;
      if (c.lock_folder) folder_lock.reset(new Unchangeable(c.linked ? kept : pics));
      if (c.lock_file) file_lock.reset(new Unchangeable(real));
      if ((folder_lock && !folder_lock->ok()) || (file_lock && !file_lock->ok()))
        GTEST_SKIP() << "this file system cannot keep a folder from being changed";
      result = write_rating_csv(csv, t);
    }
    EXPECT_EQ(result, c.result) << c.what;
    const std::string fresh = "   1; a.jpg;  3; new\n";
    EXPECT_EQ(read_file(real), c.result == RewriteResult::Rewritten ? fresh : old) << c.what;
    EXPECT_EQ(mode_of(real), 0640u) << c.what;
    EXPECT_EQ(is_link(csv), c.linked) << c.what;
    EXPECT_EQ(entries(pics), "veldra_rating.csv\n") << c.what;
    EXPECT_EQ(entries(kept), c.linked ? "ratings.csv\n" : "") << c.what;
  }
}

TEST(RatingCsvRewrite, LinkChainsDanglingLinksAndLoops) {
  TempDir dir;
  testsupport::make_dirs(dir / "pics");
  testsupport::make_dirs(dir / "kept");
  const std::string csv = dir / "pics/veldra_rating.csv";
  ImageTable t = table_of({"a.jpg"}, dir / "pics");
  const std::string fresh = "   1; a.jpg; -1; \n";

  // An absolute link to a relative one: the file at the end is rewritten.
  write_file(dir / "kept/ratings.csv", "old\n");
  ASSERT_EQ(symlink("kept/ratings.csv", (dir / "hop.csv").c_str()), 0);
  ASSERT_EQ(symlink((dir / "hop.csv").c_str(), csv.c_str()), 0);
  EXPECT_EQ(write_rating_csv(csv, t), RewriteResult::Rewritten);
  EXPECT_EQ(read_file(dir / "kept/ratings.csv"), fresh);
  EXPECT_TRUE(is_link(csv));
  EXPECT_TRUE(is_link(dir / "hop.csv"));

  // A link to a file not there yet creates it, as writing through it would.
  std::remove((dir / "kept/ratings.csv").c_str());
  EXPECT_EQ(write_rating_csv(csv, t), RewriteResult::Rewritten);
  EXPECT_EQ(read_file(dir / "kept/ratings.csv"), fresh);
  EXPECT_TRUE(is_link(csv));

  // A loop and a link to a folder lead to no file: nothing is touched.
  std::remove(csv.c_str());
  ASSERT_EQ(symlink("veldra_rating.csv", csv.c_str()), 0);
  EXPECT_EQ(write_rating_csv(csv, t), RewriteResult::Kept);
  std::remove(csv.c_str());
  ASSERT_EQ(symlink("../kept", csv.c_str()), 0);
  EXPECT_EQ(write_rating_csv(csv, t), RewriteResult::Kept);
  EXPECT_TRUE(is_link(csv));
  EXPECT_EQ(entries(dir / "pics"), "veldra_rating.csv\n");
  EXPECT_EQ(entries(dir / "kept"), "ratings.csv\n");
}

// A disk that fills while the file is written, as a file-size limit of
// 1024 bytes: the old file stays whole, byte for byte, on either route.
TEST(RatingCsvRewrite, FullDiskKeepsTheOldFileWhole) {
  const rlim_t limit = 1024;
  struct Case {
    const char* what;
    bool lock_folder;   // no scratch file: the rewrite goes in place
    std::size_t old_size, new_size;
    RewriteResult result;
  } cases[] = {
      {"scratch file cannot be written", false, 2000, 1500, RewriteResult::Kept},
      {"scratch file fits", false, 2000, 500, RewriteResult::Rewritten},
      {"in place, longer than the old", true, 600, 1500, RewriteResult::Kept},
      {"in place, shorter but past the limit", true, 2000, 1500, RewriteResult::Kept},
      {"in place, fits", true, 2000, 500, RewriteResult::Rewritten},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string csv = dir / "veldra_rating.csv";
    const std::string old = old_text(c.old_size);
    write_file(csv, old);
    ImageTable t = table_of({"a.jpg"}, dir.path());
    const std::string head = "   1; a.jpg; -1; ";
    t.note[1] = std::string(c.new_size - head.size() - 1, 'n');
    const std::string fresh = head + t.note[1] + "\n";

    int result;
    {
      std::unique_ptr<Unchangeable> lock;
      if (c.lock_folder) {
        lock.reset(new Unchangeable(dir.path()));
        if (!lock->ok()) GTEST_SKIP() << "this file system cannot keep a folder from being changed";
      }
      result = rewrite_under_size_limit(csv, t, limit);
    }
    EXPECT_EQ(result, static_cast<int>(c.result)) << c.what;
    EXPECT_EQ(read_file(csv), c.result == RewriteResult::Rewritten ? fresh : old) << c.what;
    EXPECT_EQ(entries(dir.path()), "veldra_rating.csv\n") << c.what;
  }
}

namespace {

// write_rating_csv in a child process running as `uid` (when it is not this
// process's own user). Returns the child's RewriteResult as an int.
int rewrite_as(uid_t uid, gid_t gid, const std::string& csv, const ImageTable& t) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (uid != geteuid() && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
      _exit(99);
    _exit(static_cast<int>(write_rating_csv(csv, t)));
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// A file without write bits in a folder that takes new files: a user whom
// the bits bind cannot open it for writing, so it is kept as it was; root
// can, so it is rewritten, its mode kept.
TEST(RatingCsvRewrite, FileThisUserMayNotWriteIsKept) {
  const struct passwd* nobody = getpwnam("nobody");
  struct Case {
    const char* what;
    bool as_root;
    RewriteResult result;
  } cases[] = {
      {"a plain user", false, RewriteResult::Kept},
      {"root", true, RewriteResult::Rewritten},
  };
  const bool root = geteuid() == 0;
  for (const Case& c : cases) {
    if (c.as_root && !root) continue;               // a plain user cannot become root
    if (!c.as_root && root && !nobody) continue;    // no plain user to become
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // anyone may create and rename here
    const std::string csv = dir / "veldra_rating.csv";
    const std::string old = "   1; a.jpg;  5; keep me\r\n   2; b.jpg;  1; and me\r\n";
    write_file(csv, old);
    ASSERT_EQ(chmod(csv.c_str(), 0444), 0);
    ImageTable t = table_of({"a.jpg"}, dir.path());
    t.rating[1] = 2;

    const bool drop = root && !c.as_root;
    const int result =
        rewrite_as(drop ? nobody->pw_uid : geteuid(), drop ? nobody->pw_gid : getegid(), csv, t);
    EXPECT_EQ(result, static_cast<int>(c.result)) << c.what;
    EXPECT_EQ(read_file(csv), c.result == RewriteResult::Rewritten ? "   1; a.jpg;  2; \n" : old)
        << c.what;
    EXPECT_EQ(mode_of(csv), 0444u) << c.what;
    EXPECT_EQ(entries(dir.path()), "veldra_rating.csv\n") << c.what;
  }
}

// A file with a second name (a hard link): both names see the new content,
// and both keep the old one whole when the rewrite fails (a disk that fills,
// as a file-size limit of 1024 bytes).
TEST(RatingCsvRewrite, EveryNameOfAHardLinkedFileSeesTheNewContent) {
  struct Case {
    const char* what;
    std::size_t old_size, new_size;
    RewriteResult result;
  } cases[] = {
      {"shorter", 2000, 500, RewriteResult::Rewritten},
      {"longer", 500, 900, RewriteResult::Rewritten},
      {"longer than the disk takes", 600, 1500, RewriteResult::Kept},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testsupport::make_dirs(dir / "pics");
    testsupport::make_dirs(dir / "backup");
    const std::string csv = dir / "pics/veldra_rating.csv", other = dir / "backup/ratings.csv";
    const std::string old = old_text(c.old_size);
    write_file(csv, old);
    ASSERT_EQ(chmod(csv.c_str(), 0640), 0);
    ASSERT_EQ(link(csv.c_str(), other.c_str()), 0);
    struct stat before;
    ASSERT_EQ(stat(csv.c_str(), &before), 0);
    ImageTable t = table_of({"a.jpg"}, dir / "pics");
    const std::string head = "   1; a.jpg; -1; ";
    t.note[1] = std::string(c.new_size - head.size() - 1, 'n');
    const std::string fresh = head + t.note[1] + "\n";

    EXPECT_EQ(rewrite_under_size_limit(csv, t, 1024), static_cast<int>(c.result)) << c.what;
    const std::string expected = c.result == RewriteResult::Rewritten ? fresh : old;
    EXPECT_EQ(read_file(csv), expected) << c.what;
    EXPECT_EQ(read_file(other), expected) << c.what;
    struct stat after;
    ASSERT_EQ(stat(csv.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    EXPECT_EQ(after.st_nlink, 2u) << c.what;
    EXPECT_EQ(mode_of(csv), 0640u) << c.what;
    EXPECT_EQ(entries(dir / "pics"), "veldra_rating.csv\n") << c.what;
  }
}
