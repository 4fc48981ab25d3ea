// The operating-system layer: rename, listings, program start, text reads.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "tests/support/test_support.h"

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

TEST(RenameNoReplace, RefusesAnExistingTargetAndLeavesBothFiles) {
  TempDir dir;
  write_file(dir / "a.tmp", "new");
  write_file(dir / "a.txt", "old");
  EXPECT_NE(platform::rename_noreplace((dir / "a.tmp").c_str(), (dir / "a.txt").c_str()), 0);
  EXPECT_EQ(read_file(dir / "a.tmp"), "new");
  EXPECT_EQ(read_file(dir / "a.txt"), "old");

  // Removing the old target frees the name, so this second call must succeed, move the content
  // across and leave no source file behind.
  std::remove((dir / "a.txt").c_str());
  EXPECT_EQ(platform::rename_noreplace((dir / "a.tmp").c_str(), (dir / "a.txt").c_str()), 0);
  EXPECT_EQ(read_file(dir / "a.txt"), "new");
  EXPECT_FALSE(testsupport::file_exists(dir / "a.tmp"));
}

TEST(Listing, SortsCaseInsensitivelyAndLeavesHiddenEntriesOut) {
  TempDir dir;
  // The dot-prefixed name is left out of the listing, while the underscore name, both digit names
  // and every other file stay in. "10.jpg" sorts before "9.jpg" because names are compared
  // character by character, not as numbers.
  for (const char* name : {"b.jpg", "A.jpg", "a.jpg", "C.tif", ".hidden.jpg", "_x.jpg", "10.jpg", "9.jpg"})
    write_file(dir / name, "x");
  // A folder is listed like a file, as "l" in the expected text shows.
  testsupport::make_dirs(dir / "l");
  // A name holding a newline could not be one line of the list, and the expected text shows it is
  // left out.
  write_file(dir / "bad\nname.jpg", "x");
  TempDir out;
  std::string list = out / "list.txt";
  std::string listing;
  ASSERT_TRUE(platform::write_listing(dir.path(), list, listing));
  // Letters compare lowered; '_' (0x5F) sorts after digits and before letters;
  // names equal but for case keep byte order.
  EXPECT_EQ(read_file(list), "10.jpg\n9.jpg\n_x.jpg\nA.jpg\na.jpg\nb.jpg\nC.tif\nl\n");
  // The listing handed back through the last argument is the same text as the list file.
  EXPECT_EQ(listing, read_file(list));
}

// A missing folder is not a failure: the call returns true and replaces the stale content of both
// the list file and the listing string with empty text.
TEST(Listing, MissingFolderGivesAnEmptyListFile) {
  TempDir dir;
  std::string list = dir / "list.txt";
  write_file(list, "stale\n");
  std::string listing = "stale\n";
  ASSERT_TRUE(platform::write_listing(dir / "nothing-here", list, listing));
  EXPECT_EQ(read_file(list), "");
  EXPECT_EQ(listing, "");
}

// The caller gets the listing it made, whatever the list file holds after
// the write: another run may write its own listing there at any moment.
TEST(Listing, HandsBackTheListingEvenWhenTheListFileCannotBeReadBack) {
  TempDir dir;
  write_file(dir / "a.jpg", "x");
  std::string listing;
  // Writes to /dev/null succeed but it always reads back empty, so a listing of "a.jpg\n" can only
  // come from what was written.
  ASSERT_TRUE(platform::write_listing(dir.path(), "/dev/null", listing));
  EXPECT_EQ(listing, "a.jpg\n");

  std::string unwritable;
  // The list file's folder does not exist, so the write fails and the call returns false.
  EXPECT_FALSE(platform::write_listing(dir.path(), dir / "no-folder/list.txt", unwritable));
}

TEST(TextStream, ReadsTheTextAndThenEnds) {
  for (std::string text : {std::string("a.jpg\r\nb.jpg\n"), std::string()}) {
    // Each pass asks for a fresh stream, including one over empty text, and closes it after
    // reading.
    std::FILE* in = platform::open_text_stream(text);
    ASSERT_NE(in, nullptr);
    std::string read;
    int c;
    while ((c = platform::text_getc(in)) != EOF) read.push_back(static_cast<char>(c));
    std::fclose(in);
    // The "\r\n" in the first text comes back as a single "\n", and the empty text gives EOF on
    // the first read.
    EXPECT_EQ(read, text.empty() ? "" : "a.jpg\nb.jpg\n");
  }
}

// Scratch files of killed runs: removed when the process of the number in
// the name is gone or runs another program; kept while a process of this
// program owns it; anything not named exactly so is never touched.
class OrphanScratch : public ::testing::Test {
 protected:
  void SetUp() override {
    // dead_ is the number of a process that is not running, other_ a child that now runs cat,
    // twin_ a fork that runs this same program, and ours_ this process.
    dead_ = std::to_string(testsupport::gone_process_id());
    // Another program: once cat echoes, it runs cat, no longer a fork of ours.
    ASSERT_TRUE(other_program_.start({"cat"}));
    ASSERT_TRUE(other_program_.write_all("x", 5000));
    std::string echo;
    // Setup stops here unless the echo arrives as Data; a Timeout or End result would leave the
    // child's program in doubt.
    ASSERT_EQ(other_program_.read_some(echo, 5000), platform::ChildProcess::Read::Data);
    other_ = std::to_string(other_program_.pid());
    twin_pid_ = fork();  // a running process of this same program
    ASSERT_GE(twin_pid_, 0);
    // The forked child never returns into the test runner; it waits in pause until TearDown kills
    // it.
    if (twin_pid_ == 0) {
      for (;;) pause();
    }
    twin_ = std::to_string(twin_pid_);
    ours_ = std::to_string(getpid());
  }
  void TearDown() override {
    // twin_pid_ stays -1 when the fork failed, so nothing is killed; waitpid reaps the killed
    // child.
    if (twin_pid_ > 0) {
      kill(twin_pid_, SIGKILL);
      waitpid(twin_pid_, nullptr, 0);
    }
  }
  struct Case {
    std::string name;
    bool removed;
  };
  // Makes each entry as a file, runs the removal and checks every entry.
  void expect_cleared(platform::Scratch kind, const std::vector<Case>& cases) {
    TempDir dir;
    for (const Case& c : cases) write_file(dir / c.name, "partial");
    int expected = 0;
    // remove_orphan_scratch returns how many entries it removed, so the expected count is the
    // number of cases marked removed.
    for (const Case& c : cases) expected += c.removed ? 1 : 0;
    // The file name given here fixes the rewrite scratch pattern
    // ".veldra_rating.csv.<number>.tmp".
    EXPECT_EQ(platform::remove_orphan_scratch(dir.path(), kind, "veldra_rating.csv"), expected);
    for (const Case& c : cases)
      EXPECT_EQ(testsupport::file_exists(dir / c.name), !c.removed) << c.name;
  }
  std::string dead_, other_, twin_, ours_;
  pid_t twin_pid_ = -1;
  platform::ChildProcess other_program_;
};

TEST_F(OrphanScratch, RewriteScratchOfAGoneOrForeignProcessGoes) {
  const std::string csv = ".veldra_rating.csv.";
  // Only the gone process and cat lose their files. Any extra text, a number with a leading zero,
  // a missing number or dot, another base name, a copy scratch name and the CSV itself are all
  // kept.
  expect_cleared(platform::Scratch::Rewrite,
                 {{csv + dead_ + ".tmp", true},
                  {csv + other_ + ".tmp", true},
                  {csv + twin_ + ".tmp", false},
                  {csv + ours_ + ".tmp", false},
                  {csv + "tmp", false},
                  {csv + dead_ + "x.tmp", false},
                  {csv + "0" + dead_ + ".tmp", false},
                  {csv + dead_ + ".tmp.jpg", false},
                  {".notes.csv." + dead_ + ".tmp", false},
                  {"veldra_rating.csv." + dead_ + ".tmp", false},
                  {platform::copy_scratch_name(std::stol(dead_), 0), false},
                  {"veldra_rating.csv", false}});
}

TEST_F(OrphanScratch, CopyScratchOfAGoneOrForeignProcessGoes) {
  const std::string copy = ".veldra_copy_";
  // The pattern is ".veldra_copy_<number>_<index>", with a decimal index that must be present,
  // holds digits only and has no leading zero; "_0" itself is allowed.
  expect_cleared(platform::Scratch::Copy,
                 {{copy + dead_ + "_0", true},
                  {copy + other_ + "_12", true},
                  {copy + twin_ + "_3", false},
                  {copy + ours_ + "_0", false},
                  {copy + dead_ + "_", false},
                  {copy + dead_, false},
                  {copy + dead_ + "_3x", false},
                  {copy + dead_ + "_03", false},
                  {".veldra_rating.csv." + dead_ + ".tmp", false},
                  {"img_0001.jpg", false}});
}

TEST_F(OrphanScratch, OnlyFilesAndLinksGoNeverWhatALinkLeadsTo) {
  TempDir dir;
  const std::string scratch = platform::copy_scratch_name(std::stol(dead_), 1);
  // A folder that carries a scratch name must survive the removal.
  testsupport::make_dirs(dir / platform::copy_scratch_name(std::stol(dead_), 0));
  write_file(dir / "kept.jpg", "image");
  ASSERT_EQ(symlink((dir / "kept.jpg").c_str(), (dir / scratch).c_str()), 0);
  // Only the symlink is removed, so the count is 1, while its target kept.jpg keeps its content.
  EXPECT_EQ(platform::remove_orphan_scratch(dir.path(), platform::Scratch::Copy), 1);
  EXPECT_TRUE(platform::is_directory(dir / platform::copy_scratch_name(std::stol(dead_), 0)));
  EXPECT_EQ(read_file(dir / "kept.jpg"), "image");
  EXPECT_FALSE(platform::path_exists(dir / scratch));
  // A folder that is not there is no error.
  EXPECT_EQ(platform::remove_orphan_scratch(dir / "missing", platform::Scratch::Copy), 0);
}

TEST(RunProgram, ArgumentsReachTheProgramUnchanged) {
  TempDir dir;
  // Quotes, "$HOME", backticks and shell separators must arrive as literal text, "-n" must not
  // become an option and the empty string must stay an argument. printf repeats its format for
  // each argument, printing one per line.
  const std::vector<std::string> tricky = {"with blank", "quote\"d", "single'q", "$HOME", "`id`",
                                           "a;b|c&d", "-n", ""};
  std::vector<std::string> argv = {"printf", "%s\\n"};
  argv.insert(argv.end(), tricky.begin(), tricky.end());
  std::string out = dir / "out.txt";
  // The second argument names the file that receives the program's standard output.
  ASSERT_EQ(platform::run_program(argv, out.c_str()), 0);
  std::string expected;
  for (const std::string& a : tricky) expected += a + "\n";
  EXPECT_EQ(read_file(out), expected);
}

TEST(RunProgram, ReportsExitStatusAndStartFailure) {
  // A normal exit passes its status through. A program that cannot start, or one killed by a
  // signal, reports a non-zero result.
  EXPECT_EQ(platform::run_program({"sh", "-c", "exit 3"}), 3);
  EXPECT_NE(platform::run_program({"/nonexistent/program"}), 0);
  EXPECT_NE(platform::run_program({"sh", "-c", "kill -9 $$"}), 0);
}

TEST(RunProgram, CollectsStandardOutputAndStatus) {
  std::string out;
  EXPECT_EQ(platform::run_program_output({"sh", "-c", "printf 'a\\nb'; exit 4"}, out), 4);
  // The output is collected exactly, with no newline added at the end.
  EXPECT_EQ(out, "a\nb");
  EXPECT_NE(platform::run_program_output({"/nonexistent/program"}, out), 0);
  // After a failed start, out is emptied, although it still held "a\nb" from the call before.
  EXPECT_EQ(out, "");
}

// What arrives from the child until `want` has, or the child's output ends.
std::string read_until(platform::ChildProcess& child, const std::string& want) {
  std::string out;
  // The loop stops once want appears, or when a read gives Timeout or End rather than Data; each
  // read waits up to 5000 ms.
  while (out.find(want) == std::string::npos &&
         child.read_some(out, 5000) == platform::ChildProcess::Read::Data) {
  }
  return out;
}

TEST(ChildProcess, AnswersThroughPipesThatOtherProgramsDoNotInherit) {
  std::string before, after;
  platform::run_program_output({"ls", "/proc/self/fd"}, before);
  platform::ChildProcess cat;
  ASSERT_TRUE(cat.start({"cat"}));
  EXPECT_TRUE(cat.write_all("one\ntwo\n", 1000));
  EXPECT_EQ(read_until(cat, "two\n"), "one\ntwo\n");
  platform::run_program_output({"ls", "/proc/self/fd"}, after);
  // ls reports its own open descriptors; matching lists before and after starting cat mean cat's
  // pipe ends did not reach the later child.
  EXPECT_EQ(after, before);
}

TEST(ChildProcess, AGoneChildFailsWritesAndEndsReadsWithoutKillingUs) {
  platform::ChildProcess child;
  ASSERT_TRUE(child.start({"cat"}));
  kill(child.pid(), SIGKILL);
  std::string out;
  // After the kill, reading gives End rather than waiting out the bound.
  EXPECT_EQ(child.read_some(out, 5000), platform::ChildProcess::Read::End);
  // A 1 MiB write cannot be held by the pipe, so it must meet the closed read end. It fails and
  // returns false, and the test process keeps running.
  EXPECT_FALSE(child.write_all(std::string(1 << 20, 'x'), 1000));
  child.stop();
  EXPECT_FALSE(child.running());
  // Once stopped, the same object can start again, and a missing program makes start return false.
  EXPECT_FALSE(child.start({"/nonexistent/program"}));
}

TEST(ChildProcess, ASilentChildTimesOutAndIsKilledOnStop) {
  platform::ChildProcess child;
  ASSERT_TRUE(child.start({"sleep", "30"}));
  const int pid = child.pid();
  std::string out;
  // sleep writes nothing, so a 50 ms read gives Timeout.
  EXPECT_EQ(child.read_some(out, 50), platform::ChildProcess::Read::Timeout);
  child.stop();
  // Signal 0 checks only whether the process exists; kill fails once the child has been killed and
  // reaped by stop.
  EXPECT_NE(kill(pid, 0), 0) << "killed and reaped";
}

// How a child is ended: asked first, SIGINT next (a program may clean up on
// it), SIGKILL only when neither ends it. Each child says when it is ready
// and logs what it received.
struct EndingCase {
  // Also used as the test's name suffix.
  const char* name;
  const char* script;  // run by sh; $1 is the log
  const char* logged;  // what the log holds afterwards
};
// The three scripts end the child at each of the three steps in turn. The third traps SIGINT
// without exiting, so only SIGKILL ends it.
const EndingCase ending_cases[] = {
    {"EndsWhenAsked", "echo ready; read line; echo \"asked $line\" > \"$1\"", "asked bye\n"},
    {"EndsOnSigint", "trap 'echo interrupted > \"$1\"; exit 1' INT; echo ready; while :; do sleep 0.01; done",
     "interrupted\n"},
    {"IgnoresBoth", "trap 'echo ignored > \"$1\"' INT; echo ready; while :; do sleep 0.01; done", "ignored\n"},
};

// Lets gtest print a case by its name.
std::ostream& operator<<(std::ostream& out, const EndingCase& c) { return out << c.name; }

class ChildEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ChildEnding, AsksThenInterruptsThenKills) {
  TempDir dir;
  const std::string log = dir / "log";
  platform::ChildProcess child;
  // The "sh" after the script becomes $0, so the log path arrives as $1.
  ASSERT_TRUE(child.start({"sh", "-c", GetParam().script, "sh", log}));
  const int pid = child.pid();
  // Waiting for "ready" ensures the trap is installed before stop sends SIGINT.
  ASSERT_EQ(read_until(child, "ready\n"), "ready\n");
  // Bounds a busy machine keeps: each step's own result is logged.
  child.stop("bye\n", 2000, 2000);
  EXPECT_NE(kill(pid, 0), 0) << "ended and reaped";
  EXPECT_EQ(read_file(log), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildEnding, ::testing::ValuesIn(ending_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunProgramOutput, AProgramBeyondItsBoundIsEndedAndReportedAsTimedOut) {
  std::string out;
  // Within the bound, the status 3 and the output come back unchanged.
  EXPECT_EQ(platform::run_program_output({"sh", "-c", "echo quick; exit 3"}, out, 5000), 3);
  EXPECT_EQ(out, "quick\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::run_program_output({"sh", "-c", "echo slow; exec sleep 30"}, out, 200), platform::kTimedOut);
  // Finishing well under 10 s shows the 30 s sleep was ended near the 200 ms bound, not waited
  // out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // A program that closes its output but goes on is bound all the same.
  EXPECT_EQ(platform::run_program_output({"sh", "-c", "exec sleep 30 >&-"}, out, 200), platform::kTimedOut);
}

TEST(TextRead, CrLfIsOneLineEndAndALoneCrStays) {
  std::istringstream in("a\r\nb\rc\n\r");
  std::string got;
  for (int c; (c = platform::text_getc(in)) != EOF;) got.push_back(static_cast<char>(c));
  // Only "\r\n" collapses to "\n"; a "\r" before a letter or at the very end stays.
  EXPECT_EQ(got, std::string("a\nb\rc\n\r"));
}

TEST(AppData, FallsBackFromAppdataToXdgToHome) {
  struct Case {
    const char* appdata;
    const char* xdg;
    const char* home;
    std::string expected;
  } cases[] = {
      {"/a", "/x", "/h", "/a/Veldra Rating"},
      {"", "/x", "/h", "/x/Veldra Rating"},
      {nullptr, nullptr, "/h", "/h/.config/Veldra Rating"},
  };
  for (const Case& c : cases) {
    // A null value unsets the variable, so the case can test a variable that is absent.
    auto set = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
    set("APPDATA", c.appdata);
    set("XDG_CONFIG_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(platform::appdata_folder(), c.expected);
  }
}

TEST(AppData, MissingFolderIsOneClearErrorAndStatus1) {
  TempDir dir;
  setenv("APPDATA", dir.path().c_str(), 1);
  // The temp folder holds no "Veldra Rating" folder, so the call must exit with status 1 and a
  // message matching this pattern on standard error.
  EXPECT_EXIT(platform::require_appdata_folder(), ::testing::ExitedWithCode(1),
              "Veldra Rating.*does not exist");
}

TEST(Exiftool, WorkingDirectoryFirstThenPath) {
  std::string saved = getenv("PATH") ? getenv("PATH") : "";
  TempDir dir;
  write_file(dir / "exiftool", "#!/bin/sh\n");
  EXPECT_EQ(platform::find_exiftool(dir.path()), dir / "exiftool");
  // A trailing slash on the folder still gives a path with a single slash.
  EXPECT_EQ(platform::find_exiftool(dir.path() + "/"), dir / "exiftool");

  TempDir with_folder;  // a folder named exiftool is not the tool
  testsupport::make_dirs(with_folder / "exiftool");
  setenv("PATH", "/usr/bin:/bin", 1);
  // A folder named exiftool is skipped, and the search then expects exiftool installed in
  // /usr/bin.
  EXPECT_EQ(platform::find_exiftool(with_folder.path()), "/usr/bin/exiftool");

  TempDir empty;
  // The same file that was accepted from the working directory is refused when only PATH leads to
  // it.
  setenv("PATH", dir.path().c_str(), 1);
  EXPECT_EQ(platform::find_exiftool(empty.path()), "");  // present on PATH but not executable
  setenv("PATH", "/usr/bin:/bin", 1);
  EXPECT_EQ(platform::find_exiftool(empty.path()), "/usr/bin/exiftool");
  // Restores PATH for later tests.
  setenv("PATH", saved.c_str(), 1);
}
