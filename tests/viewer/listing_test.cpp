// The listing of the image folder and its filter, the count checks, and the
// rating CSV read at start and rewritten at the end of a run.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <cstdio>
#include <string>

#include "running_viewer.h"

using testsupport::make_dirs;
using testsupport::read_file;
using testsupport::write_file;

namespace {

std::string csv_lines(const std::vector<std::string>& names) {
  std::string out;
  char line[512];
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::snprintf(line, sizeof line, "%4d; %s; -1; \n", static_cast<int>(i + 1), names[i].c_str());
    out += line;
  }
  return out;
}

}  // namespace

// What the filter takes, in the listing's order; the message side is below.
TEST_F(ViewerRun, FilterAcceptsTheSixteenExtensionsInNameOrder) {
  for (const char* name : {"b.JPG", "a.jpg", "c.png", "notes.txt", "veldra_rating.csv", "x.Jpg",
                           "noext", "d.tiff", "E.MPO", "f.cr2", ".hidden.jpg"})
    touch(pics + "/" + name);
  for (const char* folder : {"l", "r", "x", "trip.jpg"}) make_dirs(pics + "/" + folder);
  // A dangling link's type cannot be read: it is taken by its name.
  ASSERT_EQ(symlink((root / "gone").c_str(), (pics + "/g.jpg").c_str()), 0);

  testsupport::RunResult r = start(settings("", 1));
  EXPECT_EQ(r.status, 0) << messages();
  EXPECT_EQ(csv(), csv_lines({"a.jpg", "b.JPG", "d.tiff", "E.MPO", "f.cr2", "g.jpg"}));
}

TEST_F(ViewerRun, FilterReportsRefusedNamesAndTheCount) {
  // A display test run keeps its start-up messages (it ends after the count).
  for (const char* name : {"a.jpg", "b.JPG", "c.png", "notes.txt", "veldra_rating.csv", "x.Jpg", "noext"})
    touch(pics + "/" + name);
  for (const char* folder : {"l", "r", "x"}) make_dirs(pics + "/" + folder);
  write_file(pics + "/veldra_rating.csv", "   1; a.jpg;  5; keep me\n");

  testsupport::RunResult r = start(settings("StartwithImage=50\n", 2));
  EXPECT_EQ(r.status, 0);
  const std::string m = messages();
  const std::string expected_tail =
      "Not supported image format: c.png will be ignored!\n"
      "Not supported image format: noext will be ignored!\n"
      "Not supported image format: notes.txt will be ignored!\n"
      "Not supported image format: x.Jpg will be ignored!\n"
      "The directory contains only 2 images, it cannot be started with image no. 50!\n"
      "\nThe selected directory contains 2 images.\n";
  ASSERT_GE(m.size(), expected_tail.size()) << m;
  EXPECT_EQ(m.substr(m.size() - expected_tail.size()), expected_tail) << m;
  EXPECT_EQ(m.find("veldra_rating.csv"), std::string::npos);
  // A display test run neither reads nor rewrites the rating CSV.
  EXPECT_EQ(csv(), "   1; a.jpg;  5; keep me\n");
  EXPECT_EQ(readyflag(), " ");
}

TEST_F(ViewerRun, SubfolderChoosesTheListedFolder) {
  struct Case {
    int subfolder;
    const char* folder;
  } cases[] = {{0, ""}, {1, ""}, {2, "za"}, {3, "zl"}, {4, "zs"}, {5, "ze_mpo"}};
  for (const Case& c : cases) {
    const std::string folder = pics + (*c.folder ? "/" : "") + c.folder;
    make_dirs(folder);
    const std::string name = std::string("in_") + (*c.folder ? c.folder : "root") + ".jpg";
    touch(folder + "/" + name);
    testsupport::RunResult r = start(settings("Subfolder=" + std::to_string(c.subfolder) + "\n"));
    EXPECT_EQ(r.status, 0) << c.subfolder << messages();
    // The rating CSV lies in PathofImages whatever the Subfolder.
    EXPECT_EQ(csv(), csv_lines({name})) << c.subfolder;
    std::remove((folder + "/" + name).c_str());
    std::remove((pics + "/veldra_rating.csv").c_str());
  }
}

TEST_F(ViewerRun, RelativePathofImages) {
  const std::string local = work + "/pics";
  make_dirs(local);
  make_dirs(work + "/empty");
  touch(local + "/a.jpg");
  struct Case {
    const char* path;
    int status;
    std::string message;  // the whole message file
  } cases[] = {
      {"pics", 1, "Invalid path name of PathofImages = pics/, breaking!\n"},
      {"../work/pics", 1, "Invalid path name of PathofImages = ../work/pics/, breaking!\n"},
      {"./pics", 0, "\n"},
      {"empty", 1, "\nThe directory: \"empty/\" contains no images!\n"},
  };
  for (const Case& c : cases) {
    std::remove((local + "/veldra_rating.csv").c_str());
    testsupport::RunResult r = start(settings(std::string("PathofImages=") + c.path + "\n"));
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(messages(), c.message) << c.path;
    // Only a run that got through writes its rating CSV, into the folder meant.
    EXPECT_EQ(read_file(local + "/veldra_rating.csv"), c.status == 0 ? csv_lines({"a.jpg"}) : "")
        << c.path;
  }
}

TEST_F(ViewerRun, EmptyFolderNamesFolderAndSubfolder) {
  make_dirs(pics + "/zl");
  touch(pics + "/zl/readme.txt");
  struct Case {
    int subfolder;
    std::string message;
  } cases[] = {
      {1, "\nThe directory: \"" + pics + "/\" contains no images!\n"},
      {3, "Not supported image format: readme.txt will be ignored!\n"
          "\nThe directory: \"" + pics + "/zl\" contains no images!\n"},
  };
  for (const Case& c : cases) {
    testsupport::RunResult r = start(settings("Subfolder=" + std::to_string(c.subfolder) + "\n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(messages(), c.message);
    EXPECT_FALSE(testsupport::file_exists(pics + "/veldra_rating.csv"));
  }
}

TEST_F(ViewerRun, TableHoldsAtMost9999Images) {
  char name[32];
  for (int i = 1; i <= 9999; ++i) {
    std::snprintf(name, sizeof name, "/i%05d.jpg", i);
    touch(pics + name);
  }
  testsupport::RunResult r = start(settings("StartwithImage=9999\n", 1));
  EXPECT_EQ(r.status, 0) << messages();
  const std::string all = csv();
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 9999);
  const std::string last = "9999; i09999.jpg; -1; \n";
  ASSERT_GE(all.size(), last.size());
  EXPECT_EQ(all.substr(all.size() - last.size()), last);

  touch(pics + "/i10000.jpg");
  std::remove((pics + "/veldra_rating.csv").c_str());
  r = start(settings("", 1));
  EXPECT_EQ(r.status, 1);
  const std::string m = messages();
  EXPECT_NE(m.find("The directory: \"" + pics + "/\" contains more than 9999 images.\n"),
            std::string::npos)
      << m.substr(m.size() > 300 ? m.size() - 300 : 0);
  EXPECT_FALSE(testsupport::file_exists(pics + "/veldra_rating.csv"));
}

TEST_F(ViewerRun, OverlongImagePathIsRefusedNotCut) {
  std::string deep = pics;
  while (deep.size() < 200) deep += "/" + std::string(30, 'p');
  make_dirs(deep);
  const std::string name = std::string(60, 'n') + ".jpg";
  touch(deep + "/" + name);
  testsupport::RunResult r = start(settings("PathofImages=" + deep + "\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(messages(),
            "The image path " + deep + "//" + name + " is longer than 255 characters, breaking!\n");
}

TEST_F(ViewerRun, RatingCsvIsReadAndRewritten) {
  for (const char* name : {"a.jpg", "b.JPG", "c.jpg", "d.jpg", "e;f.jpg"}) touch(pics + "/" + name);
  // Written on Windows: CR LF. Notes with ';', blanks to trim, a rating of
  // 300, a line for a file that is gone, a line whose index has moved.
  write_file(pics + "/veldra_rating.csv",
             "   1; a.jpg;  4; sharp; keep  \r\n"
             "   2;  b.JPG  ; 300;   blurred\r\n"
             "   3; gone.jpg;  5; lost\r\n"
             "   4; c.jpg;  2; moved up\r\n"
             "   5; e;f.jpg;  3; name with ;\r\n"
             "2;b.JPG;1\r\n"
             "   4; d.jpg;  1;");
  testsupport::RunResult r = start(settings());
  EXPECT_EQ(r.status, 0) << messages();
  EXPECT_EQ(csv(),
            "   1; a.jpg;  4; sharp; keep\n"
            "   2; b.JPG; 44; blurred\n"
            "   3; c.jpg;  2; moved up\n"
            "   4; d.jpg;  1; \n"
            "   5; e;f.jpg; -1; \n");
  EXPECT_EQ(messages(), "\n");
  EXPECT_EQ(readyflag(), " ");
  // No scratch file is left in the folder.
  testsupport::RunResult ls = testsupport::run({"ls", "-A", pics});
  EXPECT_EQ(ls.out, "a.jpg\nb.JPG\nc.jpg\nd.jpg\ne;f.jpg\nveldra_rating.csv\n");
}

TEST_F(ViewerRun, RatingCsvThatCannotBeReplacedIsReportedAndKept) {
  touch(pics + "/a.jpg");
  // Something that is not a file holds the name: the new file cannot take
  // its place, and the user must be told the notes were not saved.
  make_dirs(pics + "/veldra_rating.csv");
  touch(pics + "/veldra_rating.csv/keep");
  testsupport::RunResult r = start(settings());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(messages(), "The file " + pics + "/veldra_rating.csv could not be written, its previous "
                        "version is kept!\n");
  EXPECT_NE(r.err.find("could not be written"), std::string::npos);
  EXPECT_TRUE(testsupport::file_exists(pics + "/veldra_rating.csv/keep"));
  testsupport::RunResult ls = testsupport::run({"ls", "-A", pics});
  EXPECT_EQ(ls.out, "a.jpg\nveldra_rating.csv\n");
}

TEST_F(ViewerRun, ListFileThatCannotBeWrittenIsNotRead) {
  // The folder holds an image, but the list file cannot be written (a folder
  // holds its name): that is an unreadable list, not an empty folder.
  touch(pics + "/a.jpg");
  write_file(pics + "/veldra_rating.csv", "   1; a.jpg;  5; keep me\n");
  make_dirs(app + "/Veldra Rating/veldra_images.txt");
  testsupport::RunResult r = start(settings());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(messages(), "Error: The file veldra_images.txt could not be read, breaking!\n");
  EXPECT_EQ(readyflag(), " ");
  EXPECT_EQ(csv(), "   1; a.jpg;  5; keep me\n");
}

// The table comes from the listing this run made, never from the list file
// read back: another run (a sorter listing another shoot) may write its own
// listing there at any moment. A list file that swallows what is written and
// reads back empty shows that nothing is read from it.
TEST_F(ViewerRun, TheTableComesFromThisRunsListingNotTheListFile) {
  touch(pics + "/a.jpg");
  touch(pics + "/b.jpg");
  write_file(pics + "/veldra_rating.csv", "   1; a.jpg;  5; keep me\n   2; b.jpg;  2; and me\n");
  ASSERT_EQ(symlink("/dev/null", (app + "/Veldra Rating/veldra_images.txt").c_str()), 0);
  testsupport::RunResult r = start(settings("", 1));
  EXPECT_EQ(r.status, 0) << messages();
  EXPECT_EQ(csv(), "   1; a.jpg;  5; keep me\n   2; b.jpg;  2; and me\n");
}

// The list file is still written with the listing, for whatever reads it.
TEST_F(ViewerRun, TheListFileStillHoldsTheListing) {
  touch(pics + "/b.jpg");
  touch(pics + "/a.jpg");
  write_file(app + "/Veldra Rating/veldra_images.txt", "other shoot.jpg\n");
  testsupport::RunResult r = start(settings());
  EXPECT_EQ(r.status, 0) << messages();
  EXPECT_EQ(read_file(app + "/Veldra Rating/veldra_images.txt"), "a.jpg\nb.jpg\n");
}

// A viewer killed while it rewrote the rating CSV left its scratch file in
// the image folder: the next run clears away those no running viewer owns,
// and nothing else.
TEST_F(ViewerRun, ScratchFilesOfAKilledViewerAreClearedAway) {
  touch(pics + "/a.jpg");
  const std::string gone = pics + "/.veldra_rating.csv." + std::to_string(testsupport::gone_process_id()) + ".tmp";
  // A process of another program now carries the number of the killed viewer.
  const std::string reused = pics + "/.veldra_rating.csv.1.tmp";
  const std::vector<std::string> kept = {pics + "/.veldra_rating.csv.tmp", pics + "/.notes.csv.1.tmp",
                                         pics + "/.veldra_rating.csv.1.tmp.jpg"};
  write_file(gone, "   1; a.jpg;  4; half of a rewr");
  write_file(reused, "   1; a.jpg;  4; half");
  for (const std::string& path : kept) write_file(path, "not ours");
  testsupport::RunResult r = start(settings());
  EXPECT_EQ(r.status, 0) << messages();
  EXPECT_FALSE(testsupport::file_exists(gone));
  EXPECT_FALSE(testsupport::file_exists(reused));
  for (const std::string& path : kept) EXPECT_EQ(read_file(path), "not ours") << path;
  EXPECT_EQ(csv(), "   1; a.jpg; -1; \n");
}

// The user's rating CSV behind a link, or in a folder where no scratch file
// can be made: the run's ratings and notes reach the real file all the same.
TEST_F(ViewerRun, RatingCsvBehindALinkOrInALockedFolderIsRewritten) {
  struct Case {
    const char* what;
    bool linked;        // pics/veldra_rating.csv -> ../kept/ratings.csv
    bool lock_folder;   // the real file's folder takes no new file
  } cases[] = {
      {"folder locked", false, true},
      {"link to a file elsewhere", true, false},
      {"link into a locked folder", true, true},
  };
  const std::string kept = root / "kept";
  for (const Case& c : cases) {
    testsupport::run({"rm", "-rf", pics, kept});
    make_dirs(pics);
    make_dirs(kept);
    touch(pics + "/a.jpg");
    touch(pics + "/b.jpg");
    const std::string real = c.linked ? kept + "/ratings.csv" : pics + "/veldra_rating.csv";
    write_file(real, "   1; a.jpg;  4; sharp; keep  \r\n   2; gone.jpg;  5; lost\r\n");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    if (c.linked) {
      ASSERT_EQ(symlink("../kept/ratings.csv", (pics + "/veldra_rating.csv").c_str()), 0);
    }
    testsupport::RunResult r;
    {
      testsupport::Unchangeable lock(c.linked ? kept : pics);
      if (!lock.ok()) GTEST_SKIP() << "this file system cannot keep a folder from being changed";
      r = start(settings());
    }
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(messages(), "\n") << c.what;
    EXPECT_EQ(read_file(real), "   1; a.jpg;  4; sharp; keep\n   2; b.jpg; -1; \n") << c.what;
    struct stat st;
    ASSERT_EQ(lstat((pics + "/veldra_rating.csv").c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), c.linked) << c.what;
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << c.what;
    EXPECT_EQ(testsupport::run({"ls", "-A", pics}).out, "a.jpg\nb.jpg\nveldra_rating.csv\n")
        << c.what;
    EXPECT_EQ(testsupport::run({"ls", "-A", kept}).out, c.linked ? "ratings.csv\n" : "") << c.what;
  }
}

TEST_F(ViewerRun, RatingCsvThatCanBeNeitherReplacedNorWrittenIsReportedAndKept) {
  touch(pics + "/a.jpg");
  const std::string old = "   1; a.jpg;  4; keep me\r\n";
  write_file(pics + "/veldra_rating.csv", old);
  testsupport::RunResult r;
  {
    testsupport::Unchangeable folder_lock(pics);
    testsupport::Unchangeable file_lock(pics + "/veldra_rating.csv");
    if (!folder_lock.ok() || !file_lock.ok())
      GTEST_SKIP() << "this file system cannot keep a folder from being changed";
    r = start(settings());
  }
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(messages(), "The file " + pics + "/veldra_rating.csv could not be written, its previous "
                        "version is kept!\n");
  EXPECT_EQ(csv(), old);
}

// The disk fills while the rating CSV is rewritten, as a file-size limit that
// the message file fits in but the rating CSV does not: the run ends as usual,
// the old file stays whole and the message file says so.
TEST_F(ViewerRun, FullDiskKeepsTheOldRatingCsvWhole) {
  launcher = {"prlimit", "--fsize=1024", "--"};
  const std::string note(400, 'n');
  std::string old;
  int index = 0;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    touch(pics + "/" + name);
    old += std::to_string(++index) + "; " + name + "; 3; " + note + "\r\n";
  }
  old += "   9; gone.jpg;  1; stale\r\n";
  ASSERT_GT(old.size(), 1024u);
  for (bool lock_folder : {false, true}) {
    write_file(pics + "/veldra_rating.csv", old);
    testsupport::RunResult r;
    {
      // A folder that takes no scratch file sends the rewrite in place.
      std::unique_ptr<testsupport::Unchangeable> lock;
      if (lock_folder) {
        lock.reset(new testsupport::Unchangeable(pics));
        if (!lock->ok()) GTEST_SKIP() << "this file system cannot keep a folder from being changed";
      }
      r = start(settings());
    }
    EXPECT_EQ(r.status, 0) << lock_folder;
    EXPECT_EQ(csv(), old) << lock_folder;
    EXPECT_EQ(messages(), "The file " + pics + "/veldra_rating.csv could not be written, its "
                          "previous version is kept!\n")
        << lock_folder;
    EXPECT_EQ(readyflag(), " ");
    EXPECT_EQ(testsupport::run({"ls", "-A", pics}).out, "a.jpg\nb.jpg\nc.jpg\nveldra_rating.csv\n")
        << lock_folder;
  }
}

// Entries that hold no readable picture do not stop the listing: folders
// (even under an image name, even without permissions, even behind a link)
// are passed over, and dangling links, link loops and unreadable files are
// images like any other, whose ratings and notes live on in the rating CSV.
// The listing never opens an image, so who runs it does not matter.
TEST_F(ViewerRun, FoldersBrokenLinksAndUnreadableFilesDoNotStopTheListing) {
  touch(pics + "/a.jpg");
  make_dirs(pics + "/x.jpg");
  make_dirs(pics + "/closed.jpg");
  ASSERT_EQ(chmod((pics + "/closed.jpg").c_str(), 0), 0);
  ASSERT_EQ(symlink("x.jpg", (pics + "/folder_link.jpg").c_str()), 0);
  ASSERT_EQ(symlink((root / "gone.jpg").c_str(), (pics + "/dangling.jpg").c_str()), 0);
  ASSERT_EQ(symlink("loop.jpg", (pics + "/loop.jpg").c_str()), 0);
  touch(pics + "/unreadable.jpg");
  ASSERT_EQ(chmod((pics + "/unreadable.jpg").c_str(), 0), 0);
  write_file(pics + "/veldra_rating.csv",
             "2; dangling.jpg; 3; link to nothing\r\n"
             "3; loop.jpg; 4; link to itself\r\n"
             "4; unreadable.jpg; 5; no read permission\r\n");

  testsupport::RunResult r = start(settings("", 1));
  EXPECT_EQ(r.status, 0) << messages();
  EXPECT_EQ(messages(), "\n");
  EXPECT_EQ(csv(),
            "   1; a.jpg; -1; \n"
            "   2; dangling.jpg;  3; link to nothing\n"
            "   3; loop.jpg;  4; link to itself\n"
            "   4; unreadable.jpg;  5; no read permission\n");
  chmod((pics + "/closed.jpg").c_str(), 0755);
}

// The running viewer, started on each entry that holds no readable picture
// (it shows black there) and preloading the next: it goes on, ends as usual,
// and every image keeps its note. Run as a user whom the missing read
// permission really stops.
TEST_F(ViewerRun, RunningViewerGoesOnPastEntriesItCannotRead) {
  ASSERT_TRUE(testsupport::write_image(pics + "/a.jpg", 32, 24));
  ASSERT_TRUE(testsupport::write_image(pics + "/e.jpg", 32, 24));
  make_dirs(pics + "/x.jpg");
  ASSERT_EQ(symlink((root / "gone.jpg").c_str(), (pics + "/d.jpg").c_str()), 0);
  touch(pics + "/u.jpg");
  ASSERT_EQ(chmod((pics + "/u.jpg").c_str(), 0), 0);
  // The real exiftool reads the ratings.
  std::remove((work + "/exiftool").c_str());
  // The rating CSV is the user's own, as an earlier run of theirs left it.
  touch(pics + "/veldra_rating.csv");
  const std::string why = run_as_plain_user();
  if (!why.empty()) GTEST_SKIP() << why;

  for (int start_image : {2, 4}) {
    write_file(pics + "/veldra_rating.csv",
               "   1; a.jpg; -1; first\n   2; d.jpg; -1; link to nothing\n"
               "   3; e.jpg; -1; third\n   4; u.jpg; -1; no read permission\n");
    testsupport::RunResult r =
        start(settings("StartwithImage=" + std::to_string(start_image) + "\n"),
              {"VELDRA_RATING_PASSES=5"});
    EXPECT_EQ(r.status, 0) << start_image << r.err;
    EXPECT_EQ(messages(), "\n") << start_image;
    // Every line with its name and note; the ratings are what exiftool read.
    std::istringstream lines(csv());
    std::string line, names_and_notes;
    while (std::getline(lines, line)) {
      const std::size_t rating = line.find(';', line.find(';') + 1);
      const std::size_t note = line.find(';', rating + 1);
      names_and_notes += line.substr(0, rating) + " |" + line.substr(note + 1) + "\n";
    }
    EXPECT_EQ(names_and_notes,
              "   1; a.jpg | first\n   2; d.jpg | link to nothing\n"
              "   3; e.jpg | third\n   4; u.jpg | no read permission\n")
        << start_image << csv();
  }
}

TEST_F(ViewerRun, ANamedPipeNamedLikeAnImageNeverBlocksTheViewer) {
  ASSERT_TRUE(testsupport::write_image(pics + "/a.jpg", 32, 24));
  ASSERT_EQ(mkfifo((pics + "/p.jpg").c_str(), 0644), 0);
  std::remove((work + "/exiftool").c_str());  // the real exiftool reads the ratings
  write_file(pics + "/veldra_rating.csv", "   1; a.jpg; -1; first\n   2; p.jpg; 3; a pipe\n");
  // The start image, preloaded after the first step and passed over by
  // autoplay (its rating cannot be read, so it is never shown and keeps the
  // CSV's); a pipe opened anywhere would hold the run until the test's time
  // is up.
  testsupport::RunResult r =
      start(settings("StartwithImage=2\nAutoPlay=1\n"), {"VELDRA_RATING_PASSES=150"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(csv(), "   1; a.jpg;  0; first\n   2; p.jpg;  3; a pipe\n");
}

// The commonest thing after rating: a rejected picture is deleted. Every
// later index shifts, and every note follows its picture; the rewritten file
// numbers the lines by the new listing and drops the deleted picture's line.
TEST_F(ViewerRun, NotesFollowTheirPicturesWhenOneIsTakenOut) {
  std::string old, expected;
  char line[64];
  int index = 0;
  for (int i = 1; i <= 10; ++i) {
    const std::string name = "img_" + std::to_string(i + 10) + ".jpg";
    touch(pics + "/" + name);
    std::snprintf(line, sizeof line, "%4d; %s; %2d; note %d\n", i, name.c_str(), i % 6, i);
    old += line;
    if (i == 3) continue;
    std::snprintf(line, sizeof line, "%4d; %s; %2d; note %d\n", ++index, name.c_str(), i % 6, i);
    expected += line;
  }
  write_file(pics + "/veldra_rating.csv", old);
  std::remove((pics + "/img_13.jpg").c_str());

  testsupport::RunResult r = start(settings());
  EXPECT_EQ(r.status, 0) << messages();
  EXPECT_EQ(messages(), "\n");
  EXPECT_EQ(csv(), expected);
}

// A rating CSV name that holds no regular file: a named pipe, a link to a
// device that never ends. The viewer starts and ends at once, reads nothing
// from it, and leaves it as it is, saying that it could not be written.
TEST_F(ViewerRun, RatingCsvThatIsNoRegularFileNeitherHangsNorExhaustsTheViewer) {
  touch(pics + "/a.jpg");
  const std::string name = pics + "/veldra_rating.csv";
  for (const char* link_to : {"", "/dev/zero"}) {
    std::remove(name.c_str());
    if (*link_to) {
      ASSERT_EQ(symlink(link_to, name.c_str()), 0);
    } else {
      ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
    }
    const auto begun = std::chrono::steady_clock::now();
    testsupport::RunResult r = start(settings());
    const auto took = std::chrono::steady_clock::now() - begun;
    EXPECT_EQ(r.status, 0) << link_to;
    EXPECT_LT(took, std::chrono::seconds(20)) << link_to;
    EXPECT_EQ(messages(), "The file " + name + " could not be written, its previous version is kept!\n")
        << link_to;
    struct stat st;
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(*link_to ? S_ISLNK(st.st_mode) : S_ISFIFO(st.st_mode)) << link_to;
  }
}

// A rating CSV without write bits in a folder that takes new files: a user
// whom the bits bind may not write it, so it is kept and the user told, as
// when it cannot be opened; root may, so root's run rewrites it.
TEST_F(ViewerRun, RatingCsvThisUserMayNotWriteIsKept) {
  touch(pics + "/a.jpg");
  touch(pics + "/b.jpg");
  const std::string old = "   1; a.jpg;  4; sharp\r\n   2; b.jpg;  5; keep\r\n   3; c.jpg;  1; old\r\n";
  const std::string csv_path = pics + "/veldra_rating.csv";
  if (geteuid() == 0) {
    write_file(csv_path, old);
    ASSERT_EQ(chmod(csv_path.c_str(), 0444), 0);
    testsupport::RunResult r = start(settings());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(messages(), "\n");
    EXPECT_EQ(csv(), "   1; a.jpg;  4; sharp\n   2; b.jpg;  5; keep\n");
    struct stat st;
    ASSERT_EQ(stat(csv_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
  }
  write_file(csv_path, old);
  ASSERT_EQ(chmod(csv_path.c_str(), 0444), 0);
  const std::string why = run_as_plain_user();
  if (!why.empty()) GTEST_SKIP() << why;
  testsupport::RunResult r = start(settings());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(messages(), "The file " + csv_path + " could not be written, its previous version is kept!\n");
  EXPECT_EQ(csv(), old);
  EXPECT_EQ(testsupport::run({"ls", "-A", pics}).out, "a.jpg\nb.jpg\nveldra_rating.csv\n");
}

// A rating CSV with a second name (a hard link kept in a backup folder):
// both names hold the run's ratings and notes.
TEST_F(ViewerRun, HardLinkedRatingCsvIsRewrittenForEveryName) {
  touch(pics + "/a.jpg");
  touch(pics + "/b.jpg");
  const std::string backup = root / "backup";
  make_dirs(backup);
  write_file(pics + "/veldra_rating.csv", "   1; a.jpg;  4; sharp\r\n   2; gone.jpg;  5; lost\r\n");
  ASSERT_EQ(link((pics + "/veldra_rating.csv").c_str(), (backup + "/ratings.csv").c_str()), 0);
  testsupport::RunResult r = start(settings());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(messages(), "\n");
  const std::string fresh = "   1; a.jpg;  4; sharp\n   2; b.jpg; -1; \n";
  EXPECT_EQ(csv(), fresh);
  EXPECT_EQ(read_file(backup + "/ratings.csv"), fresh);
  struct stat one, other;
  ASSERT_EQ(stat((pics + "/veldra_rating.csv").c_str(), &one), 0);
  ASSERT_EQ(stat((backup + "/ratings.csv").c_str(), &other), 0);
  EXPECT_EQ(one.st_ino, other.st_ino);
  EXPECT_EQ(testsupport::run({"ls", "-A", pics}).out, "a.jpg\nb.jpg\nveldra_rating.csv\n");
}

// Under X with the real exiftool, as a photographer meets it: a picture was
// deleted since the last run, and the next one is started on. It shows with
// its note from the last run, the rating typed goes into it, and at the end
// every picture keeps its line under its new index.
TEST_F(RunningViewerOnX, RatingAndNoteMeetTheirPictureAfterOneIsTakenOut) {
  make_shoot({kUntagged, kUntagged, kUntagged, kUntagged});
  write_file(pics + "/veldra_rating.csv",
             "   1; img_0.jpg;  3; deleted\r\n"
             "   2; img_1.jpg;  2; first\r\n"
             "   3; img_2.jpg;  4; second\r\n"
             "   4; img_3.jpg; -1; third\r\n"
             "   5; img_4.jpg;  5; fourth\r\n");
  const std::string why = start_viewer(settings("StartwithImage=2\n"));
  ASSERT_EQ(why, "");
  ASSERT_TRUE(server.press({"3"}));
  EXPECT_TRUE(wait_message("Rating = 3 has been written into image " + reported(2) + ".\n"))
      << testing::PrintToString(seen());
  EXPECT_EQ(quit(), 0);
  EXPECT_EQ(xmp_rating(2), 3);
  EXPECT_EQ(csv(),
            "   1; img_1.jpg;  2; first\n"
            "   2; img_2.jpg;  3; second\n"
            "   3; img_3.jpg; -1; third\n"
            "   4; img_4.jpg;  5; fourth\n");
}
