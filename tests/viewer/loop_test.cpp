// The viewer's event loop as a user meets it, under Xvfb with the real
// exiftool: stepping with the MinRating search, single steps onto the
// preloaded image against full loads, autoplay, rating keys and their
// reports, refused keys, keys typed during a load or with a step, the note
// dialog and its answer, ghost reduction levels, and the window closed.
// Keys meant for one pass of the loop are typed while the viewer is held
// (SIGSTOP), so that no timing decides which pass takes them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "running_viewer.h"
#include "screen_shot.h"
#include "x_close.h"

namespace {

// One step of a scenario: keys pressed together (none: wait for autoplay),
// the load log lines it adds, and the image then shown with its rating
// (index 0: the viewer has ended, nothing to look at).
struct Step {
  std::vector<std::string> keys;
  std::vector<std::string> loads;
  int shown;
  int rating;
};

struct Scenario {
  const char* name;
  std::vector<int> ratings;
  std::string settings;      // overrides the usual quick settings
  int start;                 // StartwithImage as the viewer takes it
  std::vector<Step> steps;   // the first is the start: no keys
  std::vector<int> csv;      // the rating column at the end; empty: not looked at
};

const Scenario kScenarios[] = {
    {"MinRatingForwardPassesOverThenUndoesAtTheLast",
     {4, 1, 2, 5, 1}, "MinRating=3\n", 1,
     {{{}, {"full 1", "full 1", "preload 2"}, 1, 4},
      {{"space"}, {"full 4", "preload 5"}, 4, 5},
      // Image 5 is rated 1 and the last: the move is undone, image 4 loaded again.
      {{"space"}, {"full 4", "preload 5"}, 4, 5}},
     {4, -1, -1, 5, -1}},
    {"MinRatingBackwardFindsTheRatedImage",
     {4, 1, 2, 5, 1}, "StartwithImage=3\nMinRating=0\n", 3,
     {{{}, {"full 3", "full 3", "preload 4"}, 3, 2},
      // A found image preloads the one after it, in either direction.
      {{"End"}, {"full 5", "preload 5"}, 5, 1},
      {{"ctrl+3", "BackSpace"}, {"full 4", "preload 5"}, 4, 5}},
     {}},
    {"MinRatingBackwardUndoesAtTheStartImage",
     {4, 1, 2, 1, 1}, "StartwithImage=3\nMinRating=0\n", 3,
     {{{}, {"full 3", "full 3", "preload 4"}, 3, 2},
      {{"End"}, {"full 5", "preload 5"}, 5, 1},
      {{"ctrl+3", "BackSpace"}, {"full 5", "preload 5"}, 5, 1}},
     {}},
    {"StartImageBelowMinRatingShowsTheNextRatedOne",
     {4, 1, 2, 1, 5}, "StartwithImage=4\nMinRating=3\n", 4,
     {{{}, {"full 4", "full 5", "preload 5"}, 5, 5}},
     {-1, -1, -1, -1, 5}},
    {"BackspaceBelowTheStartImageShowsItUnrated",
     {4, 1, 2, 1, 5}, "StartwithImage=5\nMinRating=3\n", 5,
     {{{}, {"full 5", "full 5", "preload 5"}, 5, 5},
      {{"BackSpace"}, {"full 4", "preload 3"}, 4, 1}},
     {}},
    {"StepOntoThePreloadedImageIsSingleBackIsFull",
     {kUntagged, kUntagged, kUntagged, kUntagged, kUntagged, kUntagged}, "MinRating=0\n", 1,
     {{{}, {"full 1", "full 1", "preload 2"}, 1, 0},
      {{"space"}, {"single 2", "preload 3"}, 2, 0},
      {{"BackSpace"}, {"full 1", "preload 2"}, 1, 0},
      {{"ctrl+space"}, {"full 6", "preload 6"}, 6, 0}},
     {}},
    {"EndFromTheLastButOneIsASingleStep",
     {kUntagged, kUntagged, kUntagged, kUntagged, kUntagged, kUntagged},
     "StartwithImage=5\nMinRating=0\n", 5,
     {{{}, {"full 5", "full 5", "preload 6"}, 5, 0},
      {{"End"}, {"single 6", "preload 6"}, 6, 0},
      {{"Home"}, {"full 1", "preload 2"}, 1, 0}},
     {}},
    {"AutoplayStepsAndWrapsToTheFirstImage",
     {1, 2, 3}, "AutoPlay=3\nStartwithImage=2\nMinRating=0\n", 2,
     {{{}, {"full 2", "full 2", "preload 3"}, 2, 2},
      {{}, {"single 3", "preload 3"}, 3, 3},
      {{}, {"full 1", "preload 2"}, 1, 1}},
     {}},
    {"AutoplayOverImagesAllRatedMinusOneEnds",
     {-1, -1, -1}, "AutoPlay=3\nMinRating=1\n", 1,
     {{{}, {"full 1", "full 1", "preload 2"}, 1, -1},
      // A whole round at MinRating 0 finds nothing: the step's image is shown.
      {{}, {"full 2", "preload 3"}, 2, -1}},
     {}},
    {"KeypadWithGhostBustReloadsTheImage",
     {kUntagged, kUntagged, kUntagged}, "GhostBustUse=1\nMinRating=0\n", 1,
     {{{}, {"full 1", "full 1", "preload 2"}, 1, 0},
      {{"KP_7"}, {"full 1", "preload 2"}, 1, 0},
      {{"space"}, {"single 2", "preload 3"}, 2, 0}},
     {}},
    {"EscWithAMoveShowsAndPreloadsItThenEnds",
     {3, 4, 5}, "MinRating=0\n", 1,
     {{{}, {"full 1", "full 1", "preload 2"}, 1, 3},
      {{"space", "Escape"}, {"single 2", "preload 3"}, 0, 0}},
     {3, 4, -1}},
    {"UnreadableRatingIsShownUnknownNotThePrevious",
     {kUnreadable, 4}, "StartwithImage=2\nMinRating=0\n", 2,
     {{{}, {"full 2", "full 2", "preload 2"}, 2, 4},
      {{"BackSpace"}, {"full 1", "preload 1"}, 1, -1}},
     {-1, 4}},
    {"UnreadableOnlyImageIsShownUnknown",
     {kUnreadable}, "MinRating=0\n", 1,
     {{{}, {"full 1", "full 1", "preload 1"}, 1, -1}},
     {-1}},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class LoopScenarioOnX : public RunningViewerOnX, public ::testing::WithParamInterface<Scenario> {};

TEST_P(LoopScenarioOnX, StepsShowAndLoadAsExpected) {
  const Scenario& s = GetParam();
  make_shoot(s.ratings);
  const int n = static_cast<int>(s.ratings.size());
  ASSERT_EQ(start_viewer(settings(s.settings)), "");

  // The start reports: the image it loads, then the folder, then the image shown.
  const std::vector<std::string> start = seen();
  const std::string loading = "Please wait, image number " + std::to_string(s.start) + " is loading ...\n";
  std::size_t k = 0;
  while (k < start.size() && !(start[k].size() >= loading.size() &&
                               start[k].compare(start[k].size() - loading.size(), loading.size(),
                                                loading) == 0))
    ++k;
  EXPECT_LT(k, start.size()) << "no \"" << loading << "\"";
  while (k < start.size() && start[k] != "Start displaying folder " + pics + "/:\n") ++k;
  EXPECT_LT(k, start.size()) << "no folder message after the loading message";

  std::vector<std::string> expected;
  for (std::size_t i = 0; i < s.steps.size(); ++i) {
    const Step& step = s.steps[i];
    if (!step.keys.empty()) {
      ASSERT_TRUE(press_together(step.keys)) << "step " << i;
    }
    expected.insert(expected.end(), step.loads.begin(), step.loads.end());
    ASSERT_TRUE(wait_loads(expected.size())) << "step " << i << ": " << testing::PrintToString(loads());
    EXPECT_EQ(loads(), expected) << "step " << i;
    if (step.shown > 0) {
      EXPECT_EQ(messages(), read_message(step.shown, n, step.rating)) << "step " << i;
    }
  }
  EXPECT_EQ(quit(), 0);
  std::vector<std::string> all = loads();
  // Autoplay may make one more step in the pass that takes the Esc.
  if (s.settings.find("AutoPlay=") != std::string::npos && all.size() > expected.size())
    all.resize(expected.size());
  EXPECT_EQ(all, expected) << "no load after the last step";
  if (!s.csv.empty()) {
    EXPECT_EQ(csv_ratings(), s.csv);
  }
}

INSTANTIATE_TEST_SUITE_P(Loop, LoopScenarioOnX, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

// A rating key on image 1 (rated 2) of two (image 2 rated 1): what reaches
// the files and what the message file says.
struct RatingCase {
  const char* name;
  std::vector<std::string> keys;   // pressed together
  std::string settings;
  bool read_only;                  // image 1 cannot be written
  std::string message;             // the report to wait for; "" none
  std::vector<int> xmp;            // XMP:Rating of images 1 and 2 afterwards
  std::vector<int> csv;
};

const RatingCase kRatingCases[] = {
    {"DigitWritesTheShownImage", {"4"}, "", false,
     "Rating = 4 has been written into image @1.\n", {4, 1}, {4, -1}},
    {"TwoDigitsWriteTheSecond", {"2", "5"}, "", false,
     "Rating = 5 has been written into image @1.\n", {5, 1}, {5, -1}},
    {"KeypadDigitRatesWithoutGhostBust", {"KP_3"}, "GhostBustUse=0\n", false,
     "Rating = 3 has been written into image @1.\n", {3, 1}, {3, -1}},
    {"KeypadSevenWithoutGhostBustDoesNothing", {"KP_7"}, "GhostBustUse=0\n", false, "", {2, 1},
     {2, -1}},
    // The typed rating goes to the image on the screen, the move goes on,
    // and the new image keeps its own.
    {"DigitThenStepRatesTheImageItWasTypedFor", {"4", "space"}, "", false,
     "Rating = 4 has been written into image @1.\n", {4, 1}, {4, 1}},
    {"ReadOnlyImageKeepsItsRating", {"4"}, "", true,
     "Rating = 4 could not be written into image @1, its rating stays 2.\n", {2, 1}, {2, -1}},
    // The failure stays in view after the step's report instead of being
    // replaced by it.
    {"ReadOnlyImageThenStepKeepsTheFailureInView", {"4", "space"}, "", true,
     "Rating = 4 could not be written into image @1, its rating stays 2.\n", {2, 1}, {2, 1}},
};

void PrintTo(const RatingCase& c, std::ostream* os) { *os << c.name; }

class RatingKeyOnX : public RunningViewerOnX, public ::testing::WithParamInterface<RatingCase> {
 protected:
  // The image made immutable, undone at the end so the folder can go.
  std::string immutable;
  void TearDown() override {
    if (!immutable.empty()) testsupport::run({"chattr", "-i", immutable});
    RunningViewerOnX::TearDown();
  }

  // Makes exiftool's write of the image fail: immutable where root may make
  // it so, else an exiftool in the working directory that refuses writes.
  void refuse_writes(int index) {
    if (geteuid() == 0 && testsupport::run({"chattr", "+i", image(index)}).status == 0) {
      immutable = image(index);
      return;
    }
    const std::string tool = work + "/exiftool";
    testsupport::write_file(tool,
                            "#!/bin/sh\n"
                            "case \"$1\" in -XMP:Rating=*) exit 1 ;; esac\n"
                            "exec exiftool \"$@\"\n");
    chmod(tool.c_str(), 0755);
  }

  std::string with_path(std::string text) const {
    const std::size_t at = text.find("@1");
    if (at != std::string::npos) text.replace(at, 2, reported(1));
    return text;
  }
};

TEST_P(RatingKeyOnX, WritesTheImageAndReports) {
  const RatingCase& c = GetParam();
  make_shoot({2, 1});
  if (c.read_only) refuse_writes(1);
  ASSERT_EQ(start_viewer(settings(c.settings + "MinRating=0\n")), "");
  const std::size_t start_loads = loads().size();
  ASSERT_TRUE(press_in_one_pass(c.keys));
  if (!c.message.empty()) {
    EXPECT_TRUE(wait_message(with_path(c.message))) << testing::PrintToString(seen());
    EXPECT_NE(messages().find("Rating = "), std::string::npos);
  }
  const bool moves = c.keys.back() == "space";
  if (moves) {
    // The new image keeps its rating, and the write's report stands after
    // the move's.
    ASSERT_TRUE(wait_loads_with("preload", 2));
    EXPECT_EQ(messages(), read_message(2, 2, 1) + with_path(c.message));
  }
  EXPECT_EQ(quit(), 0);
  // One write at most per pass: keys pressed together write once.
  int writes = 0;
  for (const std::string& m : seen()) writes += m.find("written into image") != std::string::npos;
  EXPECT_EQ(writes, c.message.empty() ? 0 : 1) << testing::PrintToString(seen());
  if (c.message.empty()) {
    EXPECT_EQ(loads().size(), start_loads);
  }
  EXPECT_EQ(xmp_rating(1), c.xmp[0]);
  EXPECT_EQ(xmp_rating(2), c.xmp[1]);
  EXPECT_EQ(csv_ratings(), c.csv);
}

INSTANTIATE_TEST_SUITE_P(Loop, RatingKeyOnX, ::testing::ValuesIn(kRatingCases),
                         [](const ::testing::TestParamInfo<RatingCase>& info) {
                           return std::string(info.param.name);
                         });

// An exiftool killed in the middle of a write leaves its scratch copy beside
// the image, and every later write to it fails: the report names that file.
TEST_F(RunningViewerOnX, AFailedWriteNamesExiftoolsScratchFileBesideTheImage) {
  make_shoot({2, 1});
  testsupport::write_file(image(1) + "_exiftool_tmp", "partial copy");
  ASSERT_EQ(start_viewer(settings("MinRating=0\n")), "");
  ASSERT_TRUE(press_together({"4"}));
  const std::string failed = "Rating = 4 could not be written into image " + reported(1) + ", its rating stays 2.\n";
  const std::string scratch = "exiftool's scratch file " + reported(1) +
                              "_exiftool_tmp of an interrupted write stands beside the image: no rating can be "
                              "written into the image while it is there. Please remove that file.\n";
  EXPECT_TRUE(wait_message(scratch)) << testing::PrintToString(seen());
  EXPECT_EQ(messages(), failed + scratch);
  EXPECT_EQ(quit(), 0);
  EXPECT_EQ(xmp_rating(1), 2);
  EXPECT_EQ(csv_ratings(), (std::vector<int>{2, -1}));
}

// A read that exiftool never answers: after its bound the image counts as
// -1, which the search passes over, and the next image is read by a fresh
// exiftool.
TEST_F(RunningViewerOnX, AReadWithoutAnswerCountsAsMinusOneAndTheNextImageIsReadAfresh) {
  make_shoot({2, 1, 3});
  const std::string starts = root / "starts";
  testsupport::write_fake_exiftool(work + "/exiftool", "/usr/bin/exiftool", starts, "img_2.jpg", 60);
  ASSERT_EQ(start_viewer(settings("MinRating=0\n"), "", {"VELDRA_EXIFTOOL_TIMEOUT_MS=5000"}), "");
  ASSERT_TRUE(wait_message(read_message(1, 3, 2)));
  const auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(press_together({"space"}));
  EXPECT_TRUE(wait_message(read_message(3, 3, 3))) << testing::PrintToString(seen());
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(20)) << "not the 60 s it is held";
  EXPECT_EQ(quit(), 0);
  EXPECT_EQ(csv_ratings(), (std::vector<int>{2, -1, 3}));
  EXPECT_EQ(testsupport::read_file(starts), "start\nstart\n");
}

// Reading ahead never holds the search up for an image it does not need.
// Image 3 never answers: the start-up search reads image 1 alone, then
// images 2 and 3 ahead in one group, and settles on image 2. Read one image
// at a time, image 2 is shown within a second or two and image 3 is never
// read; the group must not make that the read bound of 30 s.
TEST_F(RunningViewerOnX, ReadingAheadNeverWaitsForAnImageTheSearchDoesNotNeed) {
  make_shoot({0, 3, 2});
  testsupport::write_fake_exiftool(work + "/exiftool", "/usr/bin/exiftool", root / "starts", "img_3.jpg", 60);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(start_viewer(settings("MinRating=1\n")), "");
  ASSERT_TRUE(wait_message(read_message(2, 3, 3))) << testing::PrintToString(seen());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "not the read bound of 30 s";
  EXPECT_EQ(loads(), (std::vector<std::string>{"full 1", "full 2", "preload 3"}));
  EXPECT_EQ(quit(), 0);
  ASSERT_EQ(csv_ratings().size(), 3u);
  EXPECT_EQ(csv_ratings()[1], 3);
}

TEST_F(RunningViewerOnX, StepKeysWhileLoadingMoveOnceAndBeep) {
  make_shoot(std::vector<int>(6, kUntagged));
  ASSERT_EQ(start_viewer(settings("MinRating=0\n")), "");
  ASSERT_TRUE(server.press({"space"}));
  // The step's image is on its way: three more presses land while it is
  // read and the next one preloaded, and are taken in one pass.
  ASSERT_TRUE(wait_loads_with("single", 1));
  ASSERT_TRUE(press_in_one_pass({"space", "space", "space"}));
  ASSERT_TRUE(wait_loads_with("preload", 3));
  EXPECT_EQ(messages(), read_message(3, 6, 0));
  EXPECT_EQ(quit(), 0);
  EXPECT_EQ(loads(), (std::vector<std::string>{"full 1", "full 1", "preload 2", "single 2", "preload 3",
                                               "single 3", "preload 4"}));
}

TEST_F(RunningViewerOnX, NoteDialogThatCannotHelpLeavesStepKeysWorking) {
  if (on_path("rating_notice")) GTEST_SKIP() << "a rating_notice on PATH";
  make_shoot({kUntagged, kUntagged, kUntagged});
  struct Case {
    const char* what;
    const char* beside;   // the rating_notice beside the viewer; null: none
    std::string message;  // reported after key n; "" none
  };
  const Case cases[] = {
      {"no dialog program", nullptr, "The note dialog rating_notice could not be started.\n"},
      {"a dialog that ends without an answer", "#!/bin/sh\nexit 0\n", ""},
  };
  for (const Case& c : cases) {
    // A viewer of its own folder: nothing beside it but what the case puts there.
    const std::string copy = viewer_with_dialog(c.beside ? c.beside : "");
    std::remove(load_log.c_str());
    ASSERT_EQ(start_viewer(settings("MinRating=0\n"), copy), "") << c.what;
    ASSERT_TRUE(press_together({"n", "space"})) << c.what;
    EXPECT_TRUE(wait_loads_with("preload", 2)) << c.what << ": " << testing::PrintToString(loads());
    EXPECT_EQ(messages(), read_message(2, 3, 0)) << c.what;
    if (!c.message.empty()) {
      EXPECT_TRUE(seen_message(c.message)) << c.what;
    } else {
      for (const std::string& m : seen()) EXPECT_EQ(m.find("note dialog"), std::string::npos) << m;
    }
    EXPECT_EQ(quit(), 0) << c.what;
    EXPECT_EQ(loads(), (std::vector<std::string>{"full 1", "full 1", "preload 2", "single 2", "preload 3"}))
        << c.what;
  }
}

TEST_F(RunningViewerOnX, MonoPairInAnaglyphShowsTheLeftPictureToBothEyes) {
  // Pure red: both anaglyph channels come from the left picture's grey.
  make_shoot({kUntagged}, 0xFF0000);
  ASSERT_EQ(start_viewer(settings("Subfolder=1\nDisplayMode=1\nGhostBustUse=1\nMinRating=0\n")), "");
  // Ghost reduction on a pair without a right picture.
  ASSERT_TRUE(server.press({"KP_5"}));
  ASSERT_TRUE(wait_loads_with("preload", 2));
  const std::string picture = root / "screen.png";
  ASSERT_EQ(server.tool({"import", "-window", "root", picture}).status, 0);
  EXPECT_EQ(quit(), 0);
  Shot shot(picture);
  ASSERT_TRUE(shot.ok());
  int r, g, b;
  shot.rgb(shot.width() / 2, shot.height() / 2, r, g, b);
  EXPECT_GT(g, 40);
  EXPECT_GT(b, 40);
  EXPECT_NEAR(r, g, 4);
}

// A note dialog that records the file name it was opened for and answers
// with `answer` as the edited note.
std::string answering_dialog(const std::string& record, const std::string& answer_file,
                             const std::string& answer) {
  return "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\nprintf '" + answer + "\\n' > '" +
         answer_file + "'\n";
}

TEST_F(RunningViewerOnX, KeysTypedDuringALoadGoToTheImageOnTheScreen) {
  make_shoot({1, 2, kUntagged});
  const std::string record = root / "dialog.txt";
  const std::string copy = viewer_with_dialog(answering_dialog(record, answer_file(), "late note"));
  ASSERT_EQ(start_viewer(settings("StartwithImage=2\nMinRating=0\n"), copy, {"VELDRA_HOLD_LOAD=1"}), "");
  // BackSpace from image 2: while image 1 is loaded, image 2 is still on
  // the screen, and the photographer rates it and opens its note.
  ASSERT_TRUE(server.press({"BackSpace"}));
  ASSERT_TRUE(press_during_load({"3", "n"}));
  ASSERT_TRUE(wait_message(written_message(2, 3))) << testing::PrintToString(seen());
  ASSERT_TRUE(wait_loads_with("preload", 2));
  // The move's report first, then the rating's.
  EXPECT_EQ(messages(), read_message(1, 3, 1) + written_message(2, 3));
  EXPECT_EQ(quit(), 0);
  EXPECT_EQ(loads(), (std::vector<std::string>{"full 2", "full 2", "preload 3", "full 1", "preload 2"}));
  EXPECT_EQ(xmp_rating(1), 1);
  EXPECT_EQ(xmp_rating(2), 3);
  EXPECT_EQ(csv_ratings(), (std::vector<int>{1, 3, -1}));
  EXPECT_EQ(testsupport::read_file(record), "img_2.jpg\n");
  const std::vector<std::string> notes = csv_notes();
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[1], "late note");
  EXPECT_EQ(notes[0], "");
}

TEST_F(RunningViewerOnX, NoteKeyInThePassOfAStepEditsTheImageOnTheScreen) {
  // Space from image 1 passes over image 2 (rated below MinRating) to 3:
  // the n typed with it is for image 1, which is on the screen.
  make_shoot({3, 0, 3});
  const std::string record = root / "dialog.txt";
  const std::string copy = viewer_with_dialog(answering_dialog(record, answer_file(), "first"));
  ASSERT_EQ(start_viewer(settings("MinRating=1\n"), copy), "");
  ASSERT_TRUE(press_in_one_pass({"space", "n"}));
  ASSERT_TRUE(wait_loads_with("preload", 2));
  EXPECT_EQ(messages(), read_message(3, 3, 3));
  EXPECT_EQ(quit(), 0);
  EXPECT_EQ(testsupport::read_file(record), "img_1.jpg\n");
  EXPECT_EQ(csv_notes(), (std::vector<std::string>{"first", "", ""}));
}

TEST_F(RunningViewerOnX, KeysQueuedBehindNWhenTheDialogAnswers) {
  make_shoot({kUntagged, kUntagged, kUntagged});
  const std::string record = root / "dialog.txt";
  const std::string copy = viewer_with_dialog(answering_dialog(record, answer_file(), "noted"));
  ASSERT_EQ(start_viewer(settings("MinRating=0\n"), copy), "");
  // Behind n in one pass: the step is refused (the answer is not taken
  // yet), the rating goes to the image on the screen.
  ASSERT_TRUE(press_in_one_pass({"n", "space", "4"}));
  ASSERT_TRUE(wait_message(written_message(1, 4))) << testing::PrintToString(seen());
  EXPECT_EQ(loads(), (std::vector<std::string>{"full 1", "full 1", "preload 2"}));
  // The answer has been taken: a later step is accepted.
  ASSERT_TRUE(server.press({"space"}));
  ASSERT_TRUE(wait_loads_with("preload", 2));
  EXPECT_EQ(quit(), 0);
  EXPECT_EQ(loads(), (std::vector<std::string>{"full 1", "full 1", "preload 2", "single 2", "preload 3"}));
  EXPECT_EQ(xmp_rating(1), 4);
  EXPECT_EQ(csv_notes(), (std::vector<std::string>{"noted", "", ""}));
  EXPECT_FALSE(testsupport::file_exists(answer_file()));
}

TEST_F(RunningViewerOnX, AnswerPathThatCannotBeReadLeavesStepKeysWorking) {
  make_shoot({kUntagged, kUntagged, kUntagged});
  const std::string record = root / "dialog.txt";
  // The dialog leaves a folder where its answer belongs.
  const std::string copy = viewer_with_dialog("#!/bin/sh\nmkdir '" + answer_file() + "'\necho done > '" +
                                              record + "'\n");
  ASSERT_EQ(start_viewer(settings("MinRating=0\n"), copy), "");
  ASSERT_TRUE(press_in_one_pass({"n"}));
  ASSERT_TRUE(wait_for([&] { return testsupport::file_exists(record); }));
  ASSERT_TRUE(server.press({"space"}));
  EXPECT_TRUE(wait_loads_with("preload", 2)) << testing::PrintToString(loads());
  EXPECT_EQ(quit(), 0);
  EXPECT_EQ(loads(), (std::vector<std::string>{"full 1", "full 1", "preload 2", "single 2", "preload 3"}));
}

TEST_F(RunningViewerOnX, AnswerFileAtStartBecomesTheStartImagesNote) {
  // The start image 2 is rated below MinRating: the first pass shows image
  // 3, but the answer found at start-up belongs to image 2.
  make_shoot({0, 0, 3});
  testsupport::write_file(answer_file(), "left over\n");
  ASSERT_EQ(start_viewer(settings("StartwithImage=2\nMinRating=3\n")), "");
  EXPECT_EQ(messages(), read_message(3, 3, 3));
  EXPECT_FALSE(testsupport::file_exists(answer_file()));
  EXPECT_EQ(quit(), 0);
  EXPECT_EQ(csv_notes(), (std::vector<std::string>{"", "left over", ""}));
}

TEST_F(RunningViewerOnX, QuitThroughTheWindowManagerStillAppliesTheKeysBehindIt) {
  make_shoot({2, 1, kUntagged});
  ASSERT_EQ(start_viewer(settings("MinRating=0\n")), "");
  const std::string window = server.focus_window("VeldraRating");
  ASSERT_NE(window, "");
  // The close button, then a rating and a step, all in one pass.
  ASSERT_TRUE(while_held([&] { return ask_to_close(server.display, window) && press_together({"4", "space"}); }));
  EXPECT_EQ(viewer->wait(20000), 0);
  EXPECT_EQ(loads(), (std::vector<std::string>{"full 1", "full 1", "preload 2", "single 2", "preload 3"}));
  EXPECT_EQ(xmp_rating(1), 4);
  EXPECT_EQ(csv_ratings(), (std::vector<int>{4, 1, -1}));
}

TEST_F(RunningViewerOnX, RefusedKeysBeepWithoutStoppingTheLoop) {
  // 150 refused steps in one pass, then Esc: with a tone of 200 ms played
  // out for each the viewer would stand still for 30 s. With an audio device
  // and without one.
  make_shoot({kUntagged, kUntagged, kUntagged});
  for (const char* driver : {"dummy", "no-such-driver"}) {
    std::remove(load_log.c_str());
    ASSERT_EQ(start_viewer(settings("MinRating=0\n"), "", {std::string("SDL_AUDIODRIVER=") + driver}), "")
        << driver;
    std::vector<std::string> keys(151, "space");
    keys.push_back("Escape");
    ASSERT_TRUE(viewer->stop()) << driver;
    ASSERT_TRUE(press_together(keys)) << driver;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto resumed = std::chrono::steady_clock::now();
    viewer->resume();
    EXPECT_EQ(viewer->wait(20000), 0) << driver;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - resumed);
    EXPECT_LT(took.count(), 10000) << driver;
    EXPECT_EQ(loads(), (std::vector<std::string>{"full 1", "full 1", "preload 2", "single 2", "preload 3"}))
        << driver;
  }
}

// Side-by-side pairs whose two views differ, so that ghost reduction
// changes what is shown.
unsigned side_by_side_views(int x, int, void*) { return x < 32 ? 0xC83232 : 0x32C832; }

TEST_F(RunningViewerOnX, LevelKeyAndStepInOnePassShowTheNewLevel) {
  testsupport::make_dirs(pics + "/zs");
  for (int k = 1; k <= 3; ++k)
    ASSERT_TRUE(testsupport::write_image(pics + "/zs/img_" + std::to_string(k) + ".tif", 64, 48,
                                         side_by_side_views));
  ASSERT_EQ(start_viewer(settings("Subfolder=4\nGhostBustUse=1\nMinRating=0\n")), "");
  // Pixels of the screen's middle row, at the left third, middle and right third.
  auto shown = [&](const std::string& name) {
    const std::string picture = root / (name + ".png");
    std::vector<int> bytes;
    if (server.tool({"import", "-window", "root", picture}).status != 0) return bytes;
    Shot shot(picture);
    if (!shot.ok()) return bytes;
    for (int x : {shot.width() / 3, shot.width() / 2, 2 * shot.width() / 3}) {
      int r, g, b;
      shot.rgb(x, shot.height() / 2, r, g, b);
      bytes.insert(bytes.end(), {r, g, b});
    }
    return bytes;
  };
  const std::vector<int> level_0 = shown("level0");
  // Keypad 5 and Space in one pass: image 2 comes from the preload pair,
  // which was made at level 0.
  ASSERT_TRUE(press_in_one_pass({"KP_5", "space"}));
  ASSERT_TRUE(wait_loads_with("preload", 2));
  const std::vector<int> after_both = shown("both");
  // Image 3, the same picture, preloaded at level 5.
  ASSERT_TRUE(server.press({"space"}));
  ASSERT_TRUE(wait_loads_with("preload", 3));
  const std::vector<int> level_5 = shown("level5");
  EXPECT_EQ(quit(), 0);
  ASSERT_FALSE(level_5.empty());
  EXPECT_NE(level_0, level_5) << "level 5 shows no difference: the case proves nothing";
  EXPECT_EQ(after_both, level_5);
  EXPECT_EQ(loads(), (std::vector<std::string>{"full 1", "full 1", "preload 2", "single 2", "preload 3",
                                               "single 3", "preload 3"}));
}

TEST_F(RunningViewerOnX, RatingReportStaysAfterAnAutoplayStepInItsPass) {
  make_shoot({2, 1, 3});
  ASSERT_EQ(start_viewer(settings("AutoPlay=2\nMinRating=0\n")), "");
  // Held past the step's due time: the pass that takes the 4 also steps.
  ASSERT_TRUE(press_in_one_pass({"4"}, 2100));
  int rated = 0;
  ASSERT_TRUE(wait_for([&] {
    for (int k = 1; k <= 3 && rated == 0; ++k)
      if (seen_message(written_message(k, 4))) rated = k;
    return rated != 0;
  }));
  // Looked at before the next step, two seconds on, replaces it.
  ASSERT_TRUE(viewer->stop());
  const std::string shown = messages();
  viewer->resume();
  const int next = rated % 3 + 1;
  EXPECT_EQ(shown, read_message(next, 3, xmp_rating(next)) + written_message(rated, 4));
  EXPECT_EQ(quit(), 0);
  EXPECT_EQ(xmp_rating(rated), 4);
}

// The rating text's colour at the bottom right of a 640 x 480 screen (fs 16:
// the text from x 600, y 456), over a black picture: 'w' white, 'y' yellow,
// '?' neither found.
char rating_colour(const Shot& shot) {
  bool white = false, yellow = false;
  for (int y = 456; y < 480; ++y)
    for (int x = 600; x < 640; ++x) {
      int r, g, b;
      shot.rgb(x, y, r, g, b);
      if (r < 200 || g < 200) continue;
      if (b > 200) white = true;
      if (b < 80) yellow = true;
    }
  return white && !yellow ? 'w' : (yellow && !white ? 'y' : '?');
}

TEST_F(RunningViewerOnX, AutoplaySecondWrapSetsMinRatingZeroAndWhite) {
  struct Case {
    const char* what;
    std::vector<int> ratings;
    int shown;
    char colour;
    std::string next_load;  // the next autoplay step
  } cases[] = {
      // Nothing rated 1: once round, then at the second wrap MinRating 0 and
      // image 1; the next step needs no search.
      {"nothing rated 1", {0, 0, 0}, 1, 'w', "single 2"},
      {"image 2 rated 1", {0, 1, 0}, 2, 'y', ""},
  };
  for (const Case& c : cases) {
    std::remove(load_log.c_str());
    for (int k = 1; k <= 3; ++k) std::remove(image(k).c_str());
    std::remove((pics + "/veldra_rating.csv").c_str());
    make_shoot(c.ratings, 0x000000);
    ASSERT_EQ(start_viewer(settings("AutoPlay=1\nMinRating=1\n")), "") << c.what;
    EXPECT_TRUE(seen_message(read_message(c.shown, 3, c.ratings[c.shown - 1]))) << c.what;
    const std::string picture = root / "wrap.png";
    ASSERT_EQ(server.tool({"import", "-window", "root", picture}).status, 0);
    Shot shot(picture);
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(rating_colour(shot), c.colour) << c.what;
    if (!c.next_load.empty()) {
      EXPECT_TRUE(wait_loads(4)) << c.what;
      EXPECT_EQ(loads()[3], c.next_load) << c.what;
    }
    EXPECT_EQ(quit(), 0) << c.what;
  }
}

}  // namespace
