// The rating bridge against the real exiftool.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

#include "common/exiftool_session.h"
#include "common/messages.h"
#include "common/rating.h"
#include "common_fixture.h"
#include "platform/platform.h"

namespace {

// Looked up once for the whole test binary. Every test that runs the real tool uses this path, and
// the parameterized bridge test asserts that it is non-empty before going on.
const std::string exiftool = platform::find_exiftool("/nonexistent");

// Each instance receives one raw file name from tricky_names through GetParam().
class RatingBridge : public ::testing::TestWithParam<const char*> {};

// Names that a shell would have mangled.
const char* const tricky_names[] = {"plain.jpg", "with blank.jpg", "quote\"d 'n' $HOME `id`.tif",
                                    "-starts-with-dash.jpg", "line\nend.jpg", "carriage\rreturn.tif",
                                    "#hash.jpg", "latin1 \xE4.jpg"};

TEST_P(RatingBridge, WriteThenReadOnJpegAndTiff) {
  ASSERT_FALSE(exiftool.empty()) << "exiftool must be installed";
  CommonEnv env(viewer_profile);
  testsupport::make_dirs(env.dir / "shoot dir");
  // The folder name also holds a blank, so both the directory part and the file name must reach
  // the tool unchanged.
  std::string image = env.dir / ("shoot dir/" + std::string(GetParam()));
  ASSERT_TRUE(testsupport::write_image(image, 8, 6));

  // 99 is a sentinel: the read of an unrated image must overwrite it with 0, not leave it
  // untouched.
  int rating = 99;
  EXPECT_EQ(ReadRating(exiftool, image, &rating), 0);
  EXPECT_EQ(rating, 0) << "no rating reads 0";
  // The shared output file mirrors the last read's output: empty while the image has no rating,
  // "4" after rating 4 is written.
  EXPECT_EQ(env.file("image_rating.txt"), "");

  EXPECT_EQ(WriteRating(exiftool, image, 4), 0);
  EXPECT_EQ(ReadRating(exiftool, image, &rating), 0);
  EXPECT_EQ(rating, 4);
  EXPECT_EQ(env.file("image_rating.txt"), "4");

  // A negative rating is written and read back, so -1 must survive the round trip like 0 to 5.
  WriteRating(exiftool, image, -1);
  EXPECT_EQ(ReadRating(exiftool, image, &rating), 0);
  EXPECT_EQ(rating, -1);
  // Without overwrite-in-place, exiftool keeps a copy named image plus "_original"; none may
  // appear.
  EXPECT_FALSE(testsupport::file_exists(image + "_original")) << "no backup copy";
  EXPECT_EQ(env.messages(), "");
}

// gtest accepts only alphanumeric test names, so test_name turns each raw name, with its quotes,
// blanks and control bytes, into a usable one.
INSTANTIATE_TEST_SUITE_P(Names, RatingBridge, ::testing::ValuesIn(tricky_names),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return testsupport::test_name(info.param);
                         });

TEST(RatingBridgeFailure, RelativeImagePathBeginningWithDash) {
  CommonEnv env(viewer_profile);
  ASSERT_TRUE(testsupport::write_image(env.dir / "-x.jpg", 4, 4));
  std::string cwd = platform::working_directory();
  ASSERT_EQ(chdir(env.dir.path().c_str()), 0);
  WriteRating(exiftool, "-x.jpg", 3);
  int rating = 0;
  EXPECT_EQ(ReadRating(exiftool, "-x.jpg", &rating), 0);
  EXPECT_EQ(rating, 3);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// With the viewer profile, a call to a tool path that does not exist returns 1 and keeps the
// caller's rating. It writes no message and no ready file.
TEST(RatingBridgeFailure, ViewerIsSilentAndKeepsTheRating) {
  CommonEnv env(viewer_profile);
  ASSERT_TRUE(testsupport::write_image(env.dir / "a.jpg", 4, 4));
  int rating = 3;
  EXPECT_EQ(ReadRating(env.dir / "missing/exiftool", env.dir / "a.jpg", &rating), 1);
  EXPECT_EQ(rating, 3);
  EXPECT_EQ(env.messages(), "");
  EXPECT_FALSE(env.exists("veldra_rating_message_ready.txt"));
}

// With the sorter profile, the same failure publishes the message and writes a single blank into
// the ready file. The global messagefile must stay open afterwards.
TEST(RatingBridgeFailure, SorterReportsAFailedReadAndKeepsTheMessageFileOpen) {
  CommonEnv env(sorter_profile);
  int rating = 3;
  EXPECT_EQ(ReadRating(env.dir / "missing/exiftool", env.dir / "a.jpg", &rating), 1);
  EXPECT_EQ(rating, 3);
  ASSERT_NE(messagefile, nullptr);
  EXPECT_EQ(env.messages(), "Call to Exiftool failed! Please copy exiftool.exe into Veldra Rating-directory.");
  EXPECT_EQ(env.file("veldra_sorting_message_ready.txt"), " ");
}

TEST(RatingBridgeFailure, SorterFailedWriteIsFollowedByTheCallersText) {
  CommonEnv env(sorter_profile);
  std::string image = env.dir / "gone.jpg";
  // The write fails on its own because the image was never created, and the ready file is already
  // written at this point.
  EXPECT_EQ(WriteRating(exiftool, image, 4), 1);  // the image does not exist: exiftool fails
  EXPECT_EQ(env.file("veldra_sorting_message_ready.txt"), " ");
  // The caller's text is appended right after the failure message in the same file, which works
  // only because the message file was left open by the failed write.
  write_message(1687, 4, image.c_str());
  EXPECT_EQ(env.messages(), "Call to Exiftool failed! Please copy exiftool.exe into Veldra Rating-directory."
                            "   Rating=4 has been changed in image " + image + ".\n");
}

// A tool that succeeds but leaves no output file behind.
std::string tool_removing_output(const CommonEnv& env) {
  // The script deletes the shared output file under $APPDATA and still exits 0. The read then sees
  // success but finds nothing to open.
  std::string tool = env.dir / "fake-exiftool";
  testsupport::write_file(tool, "#!/bin/sh\nrm -f \"$APPDATA/Veldra Rating/image_rating.txt\"\nexit 0\n");
  // 0755 makes the script executable so that it can be run directly.
  chmod(tool.c_str(), 0755);
  return tool;
}

TEST(RatingBridgeFailure, UnreadableOutputEndsTheViewerWithStatus0Silently) {
  CommonEnv env(viewer_profile);
  int rating = 0;
  // EXPECT_EXIT runs the read in a child process. The empty pattern accepts any stderr, so only
  // the exit status 0 is checked here, and the message files are checked afterwards in the parent.
  EXPECT_EXIT(ReadRating(tool_removing_output(env), env.dir / "a.jpg", &rating), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(env.messages(), "");
}

TEST(RatingBridgeFailure, UnreadableOutputEndsTheSorterWith1590Published) {
  CommonEnv env(sorter_profile);
  int rating = 0;
  EXPECT_EXIT(ReadRating(tool_removing_output(env), env.dir / "a.jpg", &rating), ::testing::ExitedWithCode(0), "");
  // Unlike the viewer, the sorter leaves the reason in the sorting message file before it exits,
  // and sets the ready flag.
  EXPECT_EQ(env.file("veldra_sorting_message.txt"), "The file image_rating.txt cannot be opened.\n");
  EXPECT_EQ(env.file("veldra_sorting_message_ready.txt"), " ");
}

// --- The one exiftool that serves the whole run ---

bool process_gone(int pid) {
  // A missing stat file means the process is gone. The process name sits in parentheses and may
  // itself hold ')' or blanks, so the state letter is found two characters after the last ')'. For
  // "42 (a) b) S 1", rfind gives the ')' before " S", and 'S' means alive. Z (zombie) and X (dead)
  // also count as gone.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!stat || !std::getline(stat, line)) return true;
  std::size_t paren = line.rfind(')');
  return paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] == 'Z' ||
         line[paren + 2] == 'X';
}

bool gone_soon(int pid) {
  // Polls every 10 ms, at most 500 times (about 5 s), then gives the final answer from one more
  // check.
  for (int i = 0; i < 500 && !process_gone(pid); ++i) usleep(10000);
  return process_gone(pid);
}

std::string rating_of(const std::string& image) {
  // A separate run of the real tool that does not go through the code under test. -b prints the
  // bare value, -n keeps it numeric, and the doubled -q silences warnings. An unrated image yields
  // "".
  return testsupport::run({exiftool, "-XMP:Rating", "-b", "-n", "-q", "-q", image}).out;
}

void rate(const std::string& image, int rating) {
  // Writes in place without a backup copy. The ASSERT only returns from this helper, so callers go
  // on even if it fails.
  ASSERT_EQ(testsupport::run({exiftool, "-q", "-q", "-overwrite_original",
                              "-XMP:Rating=" + std::to_string(rating), image}).status, 0);
}

std::string script(const CommonEnv& env, const std::string& name, const std::string& body) {
  std::string tool = env.dir / name;
  testsupport::write_file(tool, "#!/bin/sh\n" + body);
  chmod(tool.c_str(), 0755);
  return tool;
}

TEST(RatingSession, OneExiftoolServesEveryReadAndWriteOnJpegAndTiff) {
  // Reset first, so that this test's first call starts the running exiftool whose id is then
  // compared.
  exiftool_session_reset();
  CommonEnv env(viewer_profile);
  std::string jpg = env.dir / "a.jpg", tif = env.dir / "b.tif";
  ASSERT_TRUE(testsupport::write_image(jpg, 8, 6));
  ASSERT_TRUE(testsupport::write_image(tif, 8, 6));

  EXPECT_EQ(WriteRating(exiftool, jpg, 4), 0);
  const int pid = exiftool_session_pid();
  ASSERT_NE(pid, 0);
  EXPECT_EQ(WriteRating(exiftool, tif, 2), 0);
  int rating = 0;
  EXPECT_EQ(ReadRating(exiftool, jpg, &rating), 0);
  EXPECT_EQ(rating, 4);
  EXPECT_EQ(ReadRating(exiftool, tif, &rating), 0);
  EXPECT_EQ(rating, 2);
  EXPECT_EQ(env.file("image_rating.txt"), "2");
  // Confirms with a separate run that the JPEG data itself holds 4, not only the answer of the
  // running exiftool.
  EXPECT_EQ(rating_of(jpg), "4");
  EXPECT_EQ(exiftool_session_pid(), pid);
}

// The running exiftool's answer carries each command's exit status: a
// command succeeds exactly when a separate run of it would.
enum class Prepared { Missing, NotAnImage, NoPermission, ReadOnly };
struct StatusCase {
  const char* what;
  // write selects WriteRating over ReadRating, and prepared says how the image is set up before
  // the call.
  bool write;
  Prepared prepared;
  bool always_fails;  // whoever runs the test
};
// Cases marked false depend on who runs the test; root, for example, reads files with mode 0. For
// those cases only the agreement with a separate run is checked.
const StatusCase status_cases[] = {
    {"read of a missing image", false, Prepared::Missing, true},
    {"read of a file that is no image", false, Prepared::NotAnImage, false},
    {"read of an image without read permission", false, Prepared::NoPermission, false},
    {"write to a missing image", true, Prepared::Missing, true},
    {"write to a file that is no image", true, Prepared::NotAnImage, true},
    {"write to a read-only image", true, Prepared::ReadOnly, false},
};

// Unwritable even for root where the file system allows: no write permission
// on the folder, and the image made unchangeable. Undone on destruction so
// that the folder can be removed.
class ReadOnlyImage {
 public:
  // Members are built in declaration order, so image_lock_ takes hold of the image before the
  // folder loses write permission. In the destructor the folder regains 0755 before image_lock_ is
  // destroyed.
  explicit ReadOnlyImage(const std::string& folder, const std::string& image)
      : folder_(folder), image_lock_(image) {
    chmod(folder_.c_str(), 0555);
  }
  ~ReadOnlyImage() { chmod(folder_.c_str(), 0755); }

 private:
  std::string folder_;
  testsupport::Unchangeable image_lock_;
};

// Lets gtest print a failing parameter by its description instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const StatusCase& c) { return out << c.what; }

class RatingStatus : public ::testing::TestWithParam<StatusCase> {};

// A first read on a harmless image starts the running exiftool and records its id. The case's own
// call must then be answered by that same process.
TEST_P(RatingStatus, FollowsASeparateRun) {
  const StatusCase& c = GetParam();
  CommonEnv env(viewer_profile);
  std::string started = env.dir / "started.jpg";
  ASSERT_TRUE(testsupport::write_image(started, 4, 4));
  int rating = 0;
  ReadRating(exiftool, started, &rating);
  const int pid = exiftool_session_pid();
  ASSERT_NE(pid, 0);

  std::string folder = env.dir / "images";
  testsupport::make_dirs(folder);
  std::string image = folder + "/image.jpg";
  if (c.prepared == Prepared::NotAnImage) testsupport::write_file(image, "no image\n");
  if (c.prepared == Prepared::NoPermission || c.prepared == Prepared::ReadOnly) {
    ASSERT_TRUE(testsupport::write_image(image, 4, 4));
    // Rated 3 beforehand, so that a refused write can be seen to leave the old rating in place.
    rate(image, 3);
  }
  if (c.prepared == Prepared::NoPermission) chmod(image.c_str(), 0);
  // Held in a unique_ptr so that the lock lasts to the end of the test and is undone on every
  // return, including a failed ASSERT.
  std::unique_ptr<ReadOnlyImage> read_only;
  if (c.prepared == Prepared::ReadOnly) read_only = std::make_unique<ReadOnlyImage>(folder, image);

  // 7 is a sentinel that a failed read must leave untouched.
  rating = 7;
  int result = c.write ? WriteRating(exiftool, image, 5) : ReadRating(exiftool, image, &rating);
  std::vector<std::string> argv =
      c.write ? rating_write_argv(exiftool, image, 5) : rating_read_argv(exiftool, image);
  // The same arguments, built by the code under test, are run once on their own to give the status
  // the session must match.
  const int separate = testsupport::run(argv).status;

  // Only success versus failure must agree; the exact nonzero codes may differ.
  EXPECT_EQ(result == 0, separate == 0) << c.what << ": separate run status " << separate;
  if (c.always_fails) {
    EXPECT_NE(result, 0) << c.what;
  }
  if (!c.write && result != 0) {
    EXPECT_EQ(rating, 7) << c.what << ": a failed read keeps the rating";
  }
  if (c.prepared == Prepared::ReadOnly && separate != 0) {
    EXPECT_EQ(rating_of(image), "3");
  }
  EXPECT_EQ(exiftool_session_pid(), pid) << c.what << ": answered by the running exiftool";
}

INSTANTIATE_TEST_SUITE_P(Cases, RatingStatus, ::testing::ValuesIn(status_cases),
                         [](const ::testing::TestParamInfo<StatusCase>& info) {
                           return testsupport::test_name(info.param.what);
                         });

TEST(RatingSession, AKilledExiftoolIsReplacedByAFreshOneAndLeavesNoOldAnswer) {
  // The killed process must not leave its earlier answer of 4 behind. The read of the unrated
  // image must give 0 and an empty shared file.
  exiftool_session_reset();
  CommonEnv env(viewer_profile);
  std::string rated = env.dir / "rated.jpg", unrated = env.dir / "unrated.jpg";
  ASSERT_TRUE(testsupport::write_image(rated, 4, 4));
  ASSERT_TRUE(testsupport::write_image(unrated, 4, 4));
  rate(rated, 4);

  int rating = 0;
  EXPECT_EQ(ReadRating(exiftool, rated, &rating), 0);
  EXPECT_EQ(rating, 4);
  const int pid = exiftool_session_pid();
  ASSERT_NE(pid, 0);
  // SIGKILL gives exiftool no chance to clean up, and the next command must notice this and start
  // a new process.
  kill(pid, SIGKILL);
  ASSERT_TRUE(gone_soon(pid));

  EXPECT_EQ(ReadRating(exiftool, unrated, &rating), 0);
  EXPECT_EQ(rating, 0);
  EXPECT_EQ(env.file("image_rating.txt"), "");
  EXPECT_EQ(WriteRating(exiftool, unrated, 2), 0);
  const int fresh = exiftool_session_pid();
  EXPECT_NE(fresh, 0) << "one fault does not leave the rest of the run to separate runs";
  EXPECT_NE(fresh, pid);
  EXPECT_EQ(ReadRating(exiftool, unrated, &rating), 0);
  EXPECT_EQ(rating, 2);
  EXPECT_EQ(exiftool_session_pid(), fresh);
}

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The fake tools append one line to the starts log each time they are started, so the count of
// '\n' is the number of starts.
int lines_of(const std::string& path) {
  std::string text = testsupport::read_file(path);
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Sets the read bound for one test.
struct ReadBound {
  // Sets the read bound for one test, and on any exit from the test puts back 30000 ms, the bound
  // the other tests run with.
  explicit ReadBound(int ms) { exiftool_session_set_timeout_ms(ms); }
  ~ReadBound() { exiftool_session_set_timeout_ms(30000); }
};

TEST(RatingSession, AReadWithoutAnswerFailsWithinItsBoundAndTheNextCommandGetsAFreshExiftool) {
  exiftool_session_reset();
  // Far above what a read takes on a busy machine, far below the hang.
  const int bound = 5000;
  ReadBound read_bound(bound);
  CommonEnv env(viewer_profile);
  std::string hung = env.dir / "hung.jpg", other = env.dir / "other.jpg";
  ASSERT_TRUE(testsupport::write_image(hung, 4, 4));
  ASSERT_TRUE(testsupport::write_image(other, 4, 4));
  rate(hung, 5);
  rate(other, 3);
  std::string starts = env.dir / "starts";
  std::string tool = env.dir / "exiftool";
  // The fake receives the real tool, the starts log, the trigger "hung.jpg" and 60 as its hold
  // time.
  testsupport::write_fake_exiftool(tool, exiftool, starts, "hung.jpg", 60);

  int rating = 0;
  EXPECT_EQ(ReadRating(tool, other, &rating), 0);
  EXPECT_EQ(rating, 3);
  const int pid = exiftool_session_pid();
  ASSERT_NE(pid, 0);

  rating = 2;
  Clock::time_point start = Clock::now();
  EXPECT_EQ(ReadRating(tool, hung, &rating), 1) << "a read cut off fails as a failed read does";
  EXPECT_EQ(rating, 2);
  // The bound and the ending of that exiftool, not the 60 s it is held.
  EXPECT_LT(ms_since(start), 20000);
  EXPECT_TRUE(process_gone(pid)) << "the exiftool that did not answer has been ended";
  // After the cut-off no process is recorded. The next command must start one, which makes two
  // lines in the starts log.
  EXPECT_EQ(exiftool_session_pid(), 0);

  EXPECT_EQ(ReadRating(tool, other, &rating), 0);
  EXPECT_EQ(rating, 3);
  EXPECT_NE(exiftool_session_pid(), 0);
  EXPECT_EQ(lines_of(starts), 2) << "the next command started a fresh exiftool";
  EXPECT_EQ(WriteRating(tool, other, 1), 0);
  EXPECT_EQ(rating_of(other), "1");
}

TEST(RatingSession, AWriteIsNeverCutOffWhileExiftoolLives) {
  exiftool_session_reset();
  // The bound of 300 ms is far shorter than the 2 s hold on commands containing "-XMP:Rating=". A
  // successful write after at least 2000 ms with a single start shows that writes are not bounded.
  ReadBound read_bound(300);
  CommonEnv env(viewer_profile);
  std::string image = env.dir / "slow.jpg";
  ASSERT_TRUE(testsupport::write_image(image, 4, 4));
  std::string tool = env.dir / "exiftool";
  testsupport::write_fake_exiftool(tool, exiftool, env.dir / "starts", "-XMP:Rating=", 2);

  Clock::time_point start = Clock::now();
  EXPECT_EQ(WriteRating(tool, image, 4), 0);
  EXPECT_GE(ms_since(start), 2000) << "answered by the exiftool that held the write";
  EXPECT_NE(exiftool_session_pid(), 0);
  EXPECT_EQ(lines_of(env.dir / "starts"), 1);
  EXPECT_EQ(rating_of(image), "4");
}

// An exiftool whose kept-running start is logged into `starts` and then does
// `stay_open`; its separate runs are the real exiftool.
std::string failing_tool(const CommonEnv& env, const std::string& starts, const std::string& stay_open) {
  // When the first argument is -stay_open, the start is logged and the given snippet runs. "exit
  // 1" ends that process at once, and "exec sleep 60" keeps it silent. Every other call execs the
  // real tool, so separate runs work.
  return script(env, "failing-exiftool",
                "if [ \"$1\" = -stay_open ]; then echo start >> '" + starts + "'; " + stay_open +
                    "; fi\nexec '" + exiftool + "' \"$@\"\n");
}

TEST(RatingSession, AnExiftoolThatKeepsEndingGivesWayToSeparateRunsAfterAFewTries) {
  exiftool_session_reset();
  CommonEnv env(viewer_profile);
  std::string image = env.dir / "a.jpg";
  ASSERT_TRUE(testsupport::write_image(image, 4, 4));
  std::string starts = env.dir / "starts";
  std::string tool = failing_tool(env, starts, "exit 1");
  // Every call still succeeds through separate runs. The starts log holds exactly
  // kSessionFailuresAllowed lines, so no start is tried after that many failures. The value i % 5
  // cycles 0 to 4, so each read must return the value just written.
  for (int i = 0; i < kSessionFailuresAllowed + 2; ++i) {
    EXPECT_EQ(WriteRating(tool, image, i % 5), 0);
    int rating = -7;
    EXPECT_EQ(ReadRating(tool, image, &rating), 0);
    EXPECT_EQ(rating, i % 5);
  }
  EXPECT_EQ(lines_of(starts), kSessionFailuresAllowed);
  EXPECT_EQ(exiftool_session_pid(), 0);
}

TEST(RatingSession, AnExiftoolThatNeverAnswersGivesWayToSeparateRunsAfterAFewTimeOuts) {
  exiftool_session_reset();
  ReadBound read_bound(1000);
  CommonEnv env(viewer_profile);
  std::string image = env.dir / "a.jpg";
  ASSERT_TRUE(testsupport::write_image(image, 4, 4));
  rate(image, 3);
  std::string starts = env.dir / "starts";
  std::string tool = failing_tool(env, starts, "exec sleep 60");
  int rating = -7;
  // Each of these reads waits out the 1000 ms bound and fails without touching the rating.
  for (int i = 0; i < kSessionFailuresAllowed; ++i) EXPECT_EQ(ReadRating(tool, image, &rating), 1);
  EXPECT_EQ(rating, -7);
  // The separate run that follows reads within any bound a busy machine keeps.
  exiftool_session_set_timeout_ms(30000);
  EXPECT_EQ(ReadRating(tool, image, &rating), 0);
  EXPECT_EQ(rating, 3);
  EXPECT_EQ(lines_of(starts), kSessionFailuresAllowed);
  EXPECT_EQ(exiftool_session_pid(), 0);
}

TEST(RatingSession, ASeparateReadIsBoundToo) {
  exiftool_session_reset();
  // Time enough for the stand-in to note its process id on a busy machine.
  const int bound = 3000;
  ReadBound read_bound(bound);
  CommonEnv env(sorter_profile);
  std::string image = env.dir / "a.jpg";
  ASSERT_TRUE(testsupport::write_image(image, 4, 4));
  std::string pid_file = env.dir / "separate.pid";
  // The kept-running start exits 1, so every read falls back to a separate run. That run writes
  // its process id and then sleeps 60 s, so only the bound can end it.
  std::string tool = script(env, "hanging-exiftool",
                            "if [ \"$1\" = -stay_open ]; then exit 1; fi\necho $$ > '" + pid_file +
                                "'\nexec sleep 60\n");
  for (int i = 0; i < kSessionFailuresAllowed + 1; ++i) {
    int rating = 2;
    Clock::time_point start = Clock::now();
    EXPECT_EQ(ReadRating(tool, image, &rating), 1);
    EXPECT_LT(ms_since(start), 20000) << "not the 60 s it hangs";
    EXPECT_EQ(rating, 2);
    // atoi of an empty file gives 0, which the next assertion rejects. The pid file is removed
    // after each round so that every round reads its own process's id.
    int separate = std::atoi(testsupport::read_file(pid_file).c_str());
    ASSERT_GT(separate, 0);
    // The bound must end the separate run as well, not merely stop waiting for it.
    EXPECT_TRUE(gone_soon(separate));
    std::remove(pid_file.c_str());
  }
  // With the sorter profile, each failed read appends the message with no separator between
  // copies.
  EXPECT_EQ(env.messages(), "Call to Exiftool failed! Please copy exiftool.exe into Veldra Rating-directory."
                            "Call to Exiftool failed! Please copy exiftool.exe into Veldra Rating-directory."
                            "Call to Exiftool failed! Please copy exiftool.exe into Veldra Rating-directory."
                            "Call to Exiftool failed! Please copy exiftool.exe into Veldra Rating-directory.");
}

TEST(RatingSession, AnExiftoolRemovedDuringTheRunFailsEveryRead) {
  CommonEnv env(viewer_profile);
  std::string tool = env.dir / "exiftool";
  // The tool is reached through a symlink, so unlinking it removes the path while the running
  // exiftool keeps going.
  ASSERT_EQ(symlink(exiftool.c_str(), tool.c_str()), 0);
  std::string image = env.dir / "a.jpg";
  ASSERT_TRUE(testsupport::write_image(image, 4, 4));
  rate(image, 4);
  int rating = 0;
  EXPECT_EQ(ReadRating(tool, image, &rating), 0);
  EXPECT_EQ(rating, 4);
  ASSERT_NE(exiftool_session_pid(), 0);

  ASSERT_EQ(unlink(tool.c_str()), 0);
  rating = 2;
  EXPECT_EQ(ReadRating(tool, image, &rating), 1);
  EXPECT_EQ(rating, 2);
}

// Ratings 1 and 2 are written through absolute paths into folders 1 and 2. Each folder then
// becomes the working directory, and the bare names must resolve against that directory at the
// time of each call.
TEST(RatingSession, RelativePathsFollowTheWorkingDirectoryOfEachCall) {
  CommonEnv env(viewer_profile);
  // One name begins with '#' and one with a blank, so neither may be altered when it is passed on.
  const char* const names[] = {"#x.jpg", " x.jpg"};
  for (int i = 1; i <= 2; ++i) {
    for (const char* name : names) {
      std::string image = env.dir / (std::to_string(i) + "/" + name);
      testsupport::make_dirs(env.dir / std::to_string(i));
      ASSERT_TRUE(testsupport::write_image(image, 4, 4));
      EXPECT_EQ(WriteRating(exiftool, image, i), 0);
    }
  }
  std::string cwd = platform::working_directory();
  for (int i = 1; i <= 2; ++i) {
    ASSERT_EQ(chdir((env.dir / std::to_string(i)).c_str()), 0);
    for (const char* name : names) {
      int rating = 0;
      EXPECT_EQ(ReadRating(exiftool, name, &rating), 0) << name;
      EXPECT_EQ(rating, i) << name;
    }
  }
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST(RatingSession, TheRatingIsTheAnswerReceivedNotWhatTheSharedFileHoldsLater) {
  CommonEnv env(viewer_profile);
  std::string image = env.dir / "a.jpg";
  ASSERT_TRUE(testsupport::write_image(image, 4, 4));
  rate(image, 4);
  // The other program may rewrite the shared file at any moment; here
  // nothing written into it can be read back.
  ASSERT_EQ(symlink("/dev/null", appdata_path("image_rating.txt").c_str()), 0);
  int rating = 0;
  EXPECT_EQ(ReadRating(exiftool, image, &rating), 0);
  EXPECT_EQ(rating, 4);
}

TEST(RatingSession, TheSharedFileEndsHoldingExactlyThisReadsOutput) {
  CommonEnv env(viewer_profile);
  std::string image = env.dir / "a.jpg";
  ASSERT_TRUE(testsupport::write_image(image, 4, 4));
  rate(image, 4);
  // An exiftool during whose run the other program writes its own, longer
  // output into the shared file.
  std::string tool = script(env, "raced-exiftool",
                            "if [ \"$1\" = -stay_open ]; then exit 1; fi\n'" + exiftool +
                                "' \"$@\"\ns=$?\nprintf 'the other program: 5' > \"$APPDATA/Veldra "
                                "Rating/image_rating.txt\"\nexit $s\n");
  int rating = 0;
  EXPECT_EQ(ReadRating(tool, image, &rating), 0);
  EXPECT_EQ(rating, 4);
  // The file must end as exactly "4", so it is written after the tool returns, and no tail of the
  // longer text may remain.
  EXPECT_EQ(env.file("image_rating.txt"), "4");
}

// Forks a copy of this process that starts the running exiftool with a read
// of `image`, reports that exiftool's process id and goes on with `then`.
// Returns the copy's id; *tool receives the exiftool's (0 when none came).
pid_t copy_with_exiftool(const std::string& image, const std::function<void()>& then, int* tool) {
  *tool = 0;
  // The pipe carries the exiftool's id from the copy to the parent as the raw bytes of an int.
  int fds[2];
  if (pipe(fds) != 0) return 0;
  pid_t copy = fork();
  // In the copy, the read starts the running exiftool and its id is sent. Then `then` runs.
  // _exit(3) marks a failed send and _exit(4) a `then` that returned; _exit skips exit handlers
  // and destructors.
  if (copy == 0) {
    close(fds[0]);
    int rating = 0;
    ReadRating(exiftool, image, &rating);
    int pid = exiftool_session_pid();
    if (write(fds[1], &pid, sizeof pid) != sizeof pid) _exit(3);
    then();
    _exit(4);
  }
  close(fds[1]);
  // Blocks until the copy sends its id or closes the pipe. A short read leaves *tool at 0.
  if (read(fds[0], tool, sizeof *tool) != sizeof *tool) *tool = 0;
  close(fds[0]);
  return copy;
}

// A forked copy of this process starts the running exiftool, reports its
// process id and ends as `end` says. Returns that id once the copy has ended.
int exiftool_of_ended_process(const CommonEnv& env, void (*end)()) {
  std::string image = env.dir / "a.jpg";
  if (!testsupport::write_image(image, 4, 4)) return 0;
  int pid = 0;
  pid_t copy = copy_with_exiftool(image, end, &pid);
  if (copy == 0) return 0;
  int status = 0;
  // Reaping the copy ensures that it has fully ended before its exiftool is checked.
  waitpid(copy, &status, 0);
  return pid;
}

struct EndCase {
  const char* how;
  void (*end)();
};
// A normal exit runs exit handlers; SIGKILL runs nothing in the copy. The test expects the
// exiftool to be gone in every case.
const EndCase end_cases[] = {
    {"exit", [] { std::exit(0); }},
    {"fatal exit", [] { fatal_exit(); }},
    {"killed", [] { raise(SIGKILL); }},
};

std::ostream& operator<<(std::ostream& out, const EndCase& c) { return out << c.how; }

class RatingSessionEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(RatingSessionEnd, TheRunningExiftoolEndsWithTheProgram) {
  CommonEnv env(sorter_profile);
  int pid = exiftool_of_ended_process(env, GetParam().end);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(gone_soon(pid)) << GetParam().how;
}

INSTANTIATE_TEST_SUITE_P(Ends, RatingSessionEnd, ::testing::ValuesIn(end_cases),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return testsupport::test_name(info.param.how);
                         });

// A program killed while its exiftool writes an image: exiftool is told
// (SIGINT) and takes its scratch copy away, so later writes still work.
struct KillCase {
  const char* name;
  int signal;
};
const KillCase kill_cases[] = {{"SIGTERM", SIGTERM}, {"SIGKILL", SIGKILL}};

std::ostream& operator<<(std::ostream& out, const KillCase& c) { return out << c.name; }

class RatingWriteOfAKilledProgram : public ::testing::TestWithParam<KillCase> {};

TEST_P(RatingWriteOfAKilledProgram, LeavesNoScratchFile) {
  CommonEnv env(sorter_profile);
  std::string small = env.dir / "small.jpg", large = env.dir / "large.tif";
  ASSERT_TRUE(testsupport::write_image(small, 4, 4));
  ASSERT_TRUE(testsupport::write_sparse_tiff(large, 8000, 8000));  // 192 MB to copy
  // exiftool writes into a file named after the image plus "_exiftool_tmp" and renames it
  // afterwards. While that file exists, a write is in progress.
  const std::string scratch = large + "_exiftool_tmp";

  int tool = 0;
  // The copy starts its running exiftool on the small image, then writes to the large one.
  const pid_t program = copy_with_exiftool(small, [&] { WriteRating(exiftool, large, 5); }, &tool);
  ASSERT_GT(tool, 0);
  // Polls every 500 µs, up to 20000 times (about 10 s), for the write to begin.
  for (int i = 0; i < 20000 && !testsupport::file_exists(scratch); ++i) usleep(500);
  const bool writing = testsupport::file_exists(scratch);
  // The kill and wait come before the assertions so that the copy is always killed and reaped,
  // even when the write never began.
  kill(program, GetParam().signal);
  int status = 0;
  waitpid(program, &status, 0);
  ASSERT_TRUE(writing) << "the write had begun when the program was killed";
  // WIFSIGNALED shows that the copy died by the signal rather than finishing the write and
  // reaching _exit(4).
  ASSERT_TRUE(WIFSIGNALED(status)) << "killed before the write ended";
  EXPECT_TRUE(gone_soon(tool));
  EXPECT_FALSE(testsupport::file_exists(scratch));
  // An empty answer means the image still has no rating: the interrupted write changed nothing.
  EXPECT_EQ(rating_of(large), "") << "the image as it was";
  EXPECT_EQ(WriteRating(exiftool, large, 2), 0);
  EXPECT_EQ(rating_of(large), "2");
}

INSTANTIATE_TEST_SUITE_P(Signals, RatingWriteOfAKilledProgram, ::testing::ValuesIn(kill_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A scratch file left beside an image stops every write to it: the failed
// write's messages name that file.
TEST(RatingScratchFile, IsFoundBesideTheImageAndBlocksWrites) {
  // exiftool_scratch_file gives "" when no scratch file lies beside the image and its path
  // otherwise. Once the scratch file exists, the write returns 1 and the image stays unrated.
  CommonEnv env(sorter_profile);
  std::string image = env.dir / "a.jpg";
  ASSERT_TRUE(testsupport::write_image(image, 4, 4));
  EXPECT_EQ(exiftool_scratch_file(image), "");
  testsupport::write_file(image + "_exiftool_tmp", "partial copy");
  EXPECT_EQ(exiftool_scratch_file(image), image + "_exiftool_tmp");
  EXPECT_EQ(WriteRating(exiftool, image, 3), 1);
  EXPECT_EQ(rating_of(image), "");
}

}  // namespace
