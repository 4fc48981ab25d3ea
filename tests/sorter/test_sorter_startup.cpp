// Start-up of the sorter: the launcher notice and every failure before the
// first image, each ending without touching a file of the shoot.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/sorter/sorter_shoot.h"

namespace {

using sortertest::absent;
using sortertest::Params;
using sortertest::Shoot;
using testsupport::built;
using testsupport::run;

// The exact standard output expected whenever the sorter starts with a wrong number of arguments;
// it ends by asking for Enter.
const char* const notice =
    "\nUm die Software zu starten, bitte 'veldra_rating_gui.vbs' verwenden!\n\n"
    "To start the software, please use 'veldra_rating_gui.vbs'!\n\n"
    "Please hit Enter // Bitte Enter Taste...\n";

TEST(SorterLauncherNotice, AnyOtherArgumentCountPrintsTheNoticeAndWaitsForEnter) {
  // No extra arguments and two extra arguments both count as wrong; a single parameter file
  // argument starts a real run, as the next test shows.
  for (std::vector<std::string> extra : {std::vector<std::string>{}, {"a.ini", "b.ini"}}) {
    Shoot shoot;
    std::vector<std::string> argv = {built("sorter/veldra_sorting")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The "\n" input answers the Enter prompt. The 20-second limit turns a sorter stuck waiting
    // into a killed run with status 128+9 = 137, instead of a hung test.
    auto r = run(argv, {"APPDATA=" + shoot.app()}, shoot.cwd(), "\n", 20);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, notice);
    EXPECT_FALSE(shoot.has_pending());
    // Neither a pending message nor the ready file appears, so the notice path stops before
    // anything is published.
    EXPECT_FALSE(testsupport::file_exists(shoot.appfile("veldra_sorting_message_ready.txt")));
  }
}

TEST(SorterLauncherNotice, AMissingApplicationDataFolderIsNamedOnStandardError) {
  Shoot shoot;
  // APPDATA points to a folder that does not exist, so standard error is left as the only channel,
  // and it must name the application folder below it.
  auto r = run({built("sorter/veldra_sorting"), shoot.params()}, {"APPDATA=" + shoot.root() + "/nowhere"},
               shoot.cwd());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(shoot.root() + "/nowhere/Veldra Rating"), std::string::npos) << r.err;
}

// One row of the parameterised table below. prepare builds the shoot's files before the run,
// params overrides keys of the generated parameter file, and env adds or removes variables the way
// run() reads them.
struct StartupFailure {
  const char* name;
  std::function<void(Shoot&)> prepare;
  Params params;
  std::vector<std::string> env;
  std::function<std::string(const Shoot&)> expected;  // the published message file
  std::string param_file;  // instead of the shoot's own (relative: in the working directory)
};

// Three rated images in zl with their originals in s, l and r.
void standard_shoot(Shoot& s) {
  // The same three base names in every folder keep all counts equal, so each failure row only
  // needs to add or remove one file to break a check.
  for (const char* n : {"img_0001", "img_0002", "img_0003"}) {
    s.image(std::string("zl/") + n + "_zl.jpg");
    s.image(std::string("s/") + n + ".jpg");
    s.image(std::string("l/") + n + ".jpg");
    s.image(std::string("r/") + n + ".jpg");
  }
}

const std::string unreadable_params =
    "Die Datei veldra_sorting.ini kann nicht gelesen werden, Abbruch!\n"
    "The file veldra_sorting.ini could not be read, breaking!\n";
const std::string three = "The selected directory contains 3 images.\n";

const StartupFailure startup_failures[] = {
    {"ParameterFileMissing", standard_shoot, {}, {}, [](const Shoot&) { return unreadable_params; },
     "/nonexistent/veldra_sorting.ini"},
    {"ParameterFileIsAFolder", standard_shoot, {}, {}, [](const Shoot&) { return unreadable_params; }, "/"},
    // Opening a named pipe would wait for a writer for ever.
    {"ParameterFileIsANamedPipe",
     [](Shoot& s) {
       standard_shoot(s);
       // The pipe takes the place of the parameter file. A failing ASSERT here only returns from
       // this lambda, so the run still goes ahead.
       ASSERT_EQ(mkfifo((s.cwd() + "/veldra_sorting.ini").c_str(), 0644), 0);
     },
     {}, {}, [](const Shoot&) { return unreadable_params; }, "veldra_sorting.ini"},
    {"NoExiftool", standard_shoot, {}, {"PATH=/nonexistent"},
     [](const Shoot&) { return std::string("Warning: No file Exiftool.exe found in Veldra Rating directory!"); }},
    {"EmptyPathofImages", standard_shoot, {{"PathofImages", ""}}, {},
     [](const Shoot&) {
       // An empty PathofImages is caught before any listing, which is why no image count line
       // comes before this text.
       return std::string("The parameter PathofImages is empty, please name the folder of the shoot. "
                          "No file has been touched, breaking!\n");
     }},
    {"ListFileCannotBeWritten",
     [](Shoot& s) { standard_shoot(s); testsupport::make_dirs(s.appfile("veldra_images.txt")); }, {}, {},
     [](const Shoot&) { return std::string("The file veldra_images.txt cannot be read, breaking!\n"); }},
    {"RightListFileCannotBeWritten",
     [](Shoot& s) { standard_shoot(s); testsupport::make_dirs(s.appfile("veldra_images_r.txt")); },
     {{"Sort_org", "4"}}, {},
     [](const Shoot&) { return three + "The file veldra_images_r.txt cannot be read, breaking!\n"; }},
    {"RatedFolderEmpty", [](Shoot& s) { testsupport::make_dirs(s.at("zl")); s.image("s/a.jpg"); }, {}, {},
     [](const Shoot& s) { return "The directory " + s.root() + "//zl doesn't contain images!\n"; }},
    {"RatedFolderMissing", [](Shoot& s) { s.image("s/a.jpg"); }, {{"Subfolder", "5"}}, {},
     [](const Shoot& s) { return "The directory " + s.root() + "//ze_mpo doesn't contain images!\n"; }},
    {"OnlyUnsupportedNames",
     [](Shoot& s) {
       // b.Jpg has a mixed-case extension and a_zl.png an unsupported one. The folder 2019.05 is
       // reported like a file, while the folder named folder does not appear in the expected text.
       s.image("zl/b.Jpg");
       s.image("zl/a_zl.png");
       testsupport::make_dirs(s.at("zl/2019.05"));
       testsupport::make_dirs(s.at("zl/folder"));
     },
     {{"Language", "0"}}, {},
     [](const Shoot& s) {
       // Language 0 switches the messages to German. The ignored names come in sorted order,
       // before the empty-folder message.
       return "Nicht unterstuetztes Bildformat: 2019.05 ignoriert!\n"
              "Nicht unterstuetztes Bildformat: a_zl.png ignoriert!\n"
              "Nicht unterstuetztes Bildformat: b.Jpg ignoriert!\n"
              "Das Verzeichnis " + s.root() + "//zl enthaelt keine Bilder!\n";
     }},
    {"FewerOriginalsThanRated", [](Shoot& s) { standard_shoot(s); std::remove(s.at("s/img_0002.jpg").c_str()); },
     {{"Sort_org", "3"}}, {},
     [](const Shoot&) {
       // Sort_org 3 checks s against zl: removing img_0002 from s leaves 2 originals for 3 rated
       // images.
       return three +
              "There are not as many images in the original directory as in the rated directory.\n"
              "In the original directory: 2 Bilder, in the rated directory: 3 Bilder.\n"
              "For security reasons no images are moved or copied -> break!\n";
     }},
    {"MoreOriginalsThanRatedInPath", [](Shoot& s) { standard_shoot(s); s.image("x.jpg"); s.image("y.JPG"); },
     {{"Sort_org", "2"}, {"VerboseMode", "0"}}, {},
     [](const Shoot&) {
       // With Sort_org 2 the originals are x.jpg and y.JPG in the shoot root, 2 against 3 rated,
       // so the upper-case JPG counts. VerboseMode 0 drops the image count line that other rows
       // expect first.
       return std::string("There are not as many images in the original directory as in the rated directory.\n"
                          "In the original directory: 2 Bilder, in the rated directory: 3 Bilder.\n"
                          "For security reasons no images are moved or copied -> break!\n");
     }},
    {"NoOriginals", [](Shoot& s) { standard_shoot(s); s.image("s/notes.txt.png"); }, {{"Sort_org", "1"}}, {},
     [](const Shoot& s) { return three + "The original directory " + s.root() + "/ containsnom images.\n"; }},
    {"NoRightOriginals",
     [](Shoot& s) {
       standard_shoot(s);
       // All three right originals are removed, leaving r empty while Sort_org 4 asks for both
       // views.
       for (const char* n : {"r/img_0001.jpg", "r/img_0002.jpg", "r/img_0003.jpg"}) std::remove(s.at(n).c_str());
     },
     {{"Sort_org", "4"}}, {},
     [](const Shoot& s) { return three + "The original directory " + s.root() + "/ containsnom images.\n"; }},
    {"FewerRightThanLeftOriginals", [](Shoot& s) { standard_shoot(s); std::remove(s.at("r/img_0003.jpg").c_str()); },
     {{"Sort_org", "4"}}, {},
     [](const Shoot&) {
       // Here r keeps two images against three in l, so the right/left comparison fails after the
       // count line.
       return three +
              "There are not as many images in the original directory /r/ as in the original directory /l/.\n"
              "For security reasons no images are moved or copied -> break!\n";
     }},
};

class SorterStartupFailure : public ::testing::TestWithParam<StartupFailure> {};

TEST_P(SorterStartupFailure, StopsWithStatus1AndTouchesNoFileOfTheShoot) {
  const StartupFailure& c = GetParam();
  Shoot shoot;
  c.prepare(shoot);
  // A stale message and a ready file from an earlier run are planted first, so the checks below
  // show that this run replaces both.
  testsupport::write_file(shoot.appfile("veldra_sorting_message.txt"), "earlier run\n");
  testsupport::write_file(shoot.appfile("veldra_sorting_message_ready.txt"), "xyz");
  // A snapshot of the shoot taken before the run; comparing it afterwards shows nothing in the
  // shoot was moved, copied or written.
  auto before = shoot.tree();

  // A row's own param_file replaces the generated one; a relative name resolves in the run's
  // working directory.
  std::string params = c.param_file.empty() ? shoot.params(c.params) : c.param_file;
  auto r = shoot.run(params, c.env);

  EXPECT_EQ(r.status, 1);
  // The stop is published over what the earlier run left: the user never
  // sees an old success instead of this run's error.
  EXPECT_EQ(shoot.published(), c.expected(shoot));
  EXPECT_FALSE(shoot.has_pending());
  // The ready flag holds a single space afterwards, in place of the planted xyz.
  EXPECT_EQ(shoot.readyflag(), " ");
  EXPECT_EQ(shoot.tree(), before);
}

// The row name becomes the test name, so each name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Cases, SorterStartupFailure, ::testing::ValuesIn(startup_failures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SorterStartup, MoreRatedImagesThanOneRunTakesStopBeforeAnyFileIsTouched) {
  Shoot shoot;
  testsupport::make_dirs(shoot.at("zl"));
  char name[64];
  // This makes 10000 rated images, one more than the 9999 named in the expected message. %05d
  // gives every name the same length, so the names sort in number order.
  for (int i = 1; i <= 10000; ++i) {
    std::snprintf(name, sizeof name, "zl/img_%05d_zl.jpg", i);
    testsupport::write_file(shoot.at(name), "");
  }
  auto r = shoot.run(shoot.params({{"MovingOption", "2"}}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(shoot.published(),
            "The directory " + shoot.root() + "/zl holds more than 9999 images. No file has been touched, breaking!\n");
  // Checks that nothing named X was created in zl before the stop.
  EXPECT_FALSE(testsupport::file_exists(shoot.at("zl/X")));
}

// Each list comes from the listing this run made, never from the list file
// read back: another run (a sorter on another shoot, a viewer) may write its
// own listing there at any moment. List files that swallow what is written
// and read back empty show that nothing is read from them.
TEST(SorterStartup, TheListsComeFromThisRunsListingsNotTheListFiles) {
  Shoot shoot;
  standard_shoot(shoot);
  shoot.rate({"zl/img_0001_zl.jpg", "zl/img_0002_zl.jpg", "zl/img_0003_zl.jpg"}, 2);
  // Both list files become links to /dev/null: whatever the sorter writes there vanishes, and
  // reading them gives nothing, so a sorter that read its lists back would find no images.
  for (const char* list : {"veldra_images.txt", "veldra_images_r.txt"})
    ASSERT_EQ(symlink("/dev/null", shoot.appfile(list).c_str()), 0);
  auto r = shoot.run(shoot.params({{"Sort_org", "4"}, {"MovingOption", "1"}}));
  EXPECT_EQ(r.status, 0) << shoot.published();
  // Rating 2 with Sort_org 4 and MovingOption 1 places originals of both views in l/2 and r/2.
  for (const char* rel : {"l/2/img_0001.jpg", "l/2/img_0003.jpg", "r/2/img_0001.jpg", "r/2/img_0003.jpg"})
    EXPECT_TRUE(testsupport::file_exists(shoot.at(rel))) << rel;
}

// The list files are still written with the listings, for whatever reads
// them: the rated listing, then the original listing over it, and the right.
TEST(SorterStartup, TheListFilesStillHoldTheListings) {
  Shoot shoot;
  standard_shoot(shoot);
  shoot.image("l/notes.txt.png");
  // A name from another shoot is planted in the list file; the run must overwrite it rather than
  // append to it.
  testsupport::write_file(shoot.appfile("veldra_images.txt"), "other shoot.jpg\n");
  auto r = shoot.run(shoot.params({{"Sort_org", "4"}}));
  EXPECT_EQ(r.status, 0) << shoot.published();
  EXPECT_EQ(testsupport::read_file(shoot.appfile("veldra_images.txt")),
            "img_0001.jpg\nimg_0002.jpg\nimg_0003.jpg\nnotes.txt.png\n");
  EXPECT_EQ(testsupport::read_file(shoot.appfile("veldra_images_r.txt")), "img_0001.jpg\nimg_0002.jpg\nimg_0003.jpg\n");
}

TEST(SorterStartup, ANameOf255CharactersIsAccepted) {
  Shoot shoot;
  // 248 n's plus the 7 characters of _zl.jpg make 255.
  const std::string name = std::string(248, 'n') + "_zl.jpg";  // the longest name a Linux folder holds
  shoot.image("zl/" + name);
  auto r = shoot.run(shoot.params());
  EXPECT_EQ(r.status, 0);
  // An unrated image gives Rating=0, and the full path is published unshortened.
  EXPECT_EQ(shoot.published(), "1/1: Rating=0 read from image " + shoot.root() + "/zl/" + name + ".\n");
}

TEST(SorterStartup, ExiftoolInTheWorkingDirectoryIsUsedWithoutPath) {
  Shoot shoot;
  shoot.image("zl/img_0001_zl.jpg");
  shoot.rate({"zl/img_0001_zl.jpg"}, 2);
  // exiftool is linked into the working directory while PATH points nowhere, so the run can find
  // it only there.
  ASSERT_EQ(symlink("/usr/bin/exiftool", (shoot.cwd() + "/exiftool").c_str()), 0);
  auto r = shoot.run(shoot.params(), {"PATH=/nonexistent"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(shoot.published(), "1/1: Rating=2 read from image " + shoot.root() + "/zl/img_0001_zl.jpg.\n");
}

TEST(SorterStartup, WarningsAboutLanguageComeInGermanAndArePublishedWithTheStop) {
  Shoot shoot;
  testsupport::make_dirs(shoot.at("zl"));
  // Without Language the warnings about it come in German, the later ones in English.
  auto r = shoot.run(shoot.params({{"Language", absent}, {"MovingOption", absent}}));
  EXPECT_EQ(r.status, 1);
  // 1 comment line + 10 key lines: the missing keys are met at read 12.
  EXPECT_EQ(shoot.published(),
            "Fehler in Parameterdatei in Zeile: 12\n"
            "Parametername Language nicht gefunden!\n"
            "Defaultwerte wird verwendet: Language = 1\n"
            "Error in parameter file in line: 12\n"
            "Parameter name MovingOption not found in parameter file!\n"
            "Default value will be used: MovingOption = 0\n"
            "The directory " + shoot.root() + "//zl doesn't contain images!\n");
}

TEST(SorterStartup, AFailedPartnerCheckPublishesOverAnEarlierSuccess) {
  Shoot shoot;
  shoot.image("zl/img_0001.jpg");  // no "_zl.": its za partner check fails (code 6)
  shoot.rate({"zl/img_0001.jpg"}, 4);
  testsupport::write_file(shoot.appfile("veldra_sorting_message.txt"),
                          "   Image /shoot/a.jpg has been moved to directory /4/.\n");
  // Code 6 follows the partner code formula with kind 0 (za), the name step and Subfolder 3:
  // 8*0+4+3-1 = 6.
  auto r = shoot.run(shoot.params({{"Sort_za", "1"}}));
  // A failed partner check still ends with status 0, and its error line follows the rating line in
  // the published message.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(shoot.published(), "1/1: Rating=4 read from image " + shoot.root() + "/zl/img_0001.jpg.\n"
                               "Error-06 in file name " + shoot.root() + "/zl/img_0001.jpg\n");
  EXPECT_FALSE(shoot.has_pending());
}

}  // namespace
