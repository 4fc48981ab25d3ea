// Start-up as a user meets it: the launcher notice, unreadable or odd
// parameter files, the language of the messages, a missing exiftool, and the
// settings that start-up adjusts.
#include <string>

#include "viewer_run.h"

using testsupport::file_exists;
using testsupport::read_file;
using testsupport::run;

namespace {

// The whole standard output expected when the argument count is wrong, compared byte for byte,
// blank lines included.
const char kNotice[] =
    "\n"
    "Um die Software zu starten, bitte 'veldra_rating_gui.vbs' verwenden!\n"
    "\n"
    "To start the software, please use 'veldra_rating_gui.vbs'!\n"
    "\n"
    "Please hit Enter // Bitte Enter Taste...\n";

// The whole message file when no exiftool is found, in English and German; it ends without a line
// end, and test 363 finds the English text directly after the last default-value line.
const char kNoExiftoolEnglish[] = "Warning: No file Exiftool.exe found in Veldra Rating directory!";
const char kNoExiftoolGerman[] =
    "Warnung: Es wurde im Veldra Rating Verzeichnis keine Datei Exiftool.exe gefunden!";

}  // namespace

TEST_F(ViewerRun, WrongArgumentCountShowsTheLauncherNotice) {
  // Zero arguments and two arguments; start() passes exactly one, the parameter file.
  const std::vector<std::vector<std::string>> argvs = {{program()}, {program(), ini, "second"}};
  for (const auto& argv : argvs) {
    // Standard input is fed a line end because the notice waits for Enter, as the next test shows.
    testsupport::RunResult r = run(argv, environment(), work, "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kNotice);
    // Neither message file is created on this path, so the notice must come before any message is
    // written.
    EXPECT_FALSE(file_exists(app + "/Veldra Rating/veldra_rating_message.txt"));
    EXPECT_FALSE(file_exists(app + "/Veldra Rating/veldra_rating_message_ready.txt"));
  }
}

TEST_F(ViewerRun, LauncherNoticeWaitsForEnter) {
  Background viewer({program()}, environment(), work);
  ASSERT_GT(viewer.pid, 0);
  // wait() gives -1 while the program is still running after one second.
  EXPECT_EQ(viewer.wait(1000), -1) << "ended without Enter";
  // The line end written into the stdin pipe is the Enter the notice waits for; after it the run
  // must end with status 0.
  ASSERT_EQ(write(viewer.input, "\n", 1), 1);
  EXPECT_EQ(viewer.wait(10000), 0);
}

TEST_F(ViewerRun, UnreadableParameterFileIsReportedInBothLanguages) {
  // A named pipe would hold up the start for ever, waiting for a writer.
  ASSERT_EQ(mkfifo((root / "pipe.ini").c_str(), 0644), 0);
  // Three arguments that cannot be read as a file: a missing path, a directory, and the named
  // pipe.
  for (const std::string& argument : {root / "missing.ini", pics, root / "pipe.ini"}) {
    testsupport::RunResult r = run({program(), argument}, environment(), work);
    EXPECT_EQ(r.status, 1) << argument;
    EXPECT_EQ(messages(),
              "Die Datei veldra_rating.ini kann nicht gelesen werden, Abbruch!\n"
              "The file veldra_rating.ini could not be read, breaking!\n")
        << argument;
    // After every refused start in these tests the ready flag file holds a single space.
    EXPECT_EQ(readyflag(), " ");
  }
}

TEST_F(ViewerRun, OverlongParameterPathIsRefusedNotCut) {
  // A real file whose path is longer than the design's 255 characters.
  std::string deep = root.path();
  while (deep.size() < 270) deep += "/" + std::string(40, 'd');
  testsupport::make_dirs(deep);
  const std::string long_ini = deep + "/veldra_rating.ini";
  testsupport::write_file(long_ini, settings());
  testsupport::RunResult r = run({program(), long_ini}, environment(), work);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(messages(),
            "Der Pfad der Parameterdatei ist laenger als 255 Zeichen, Abbruch!\n"
            "The path of the parameter file is longer than 255 characters, breaking!\n");
  EXPECT_EQ(readyflag(), " ");
}

TEST_F(ViewerRun, MissingApplicationDataFolderIsNamed) {
  // APPDATA names a folder that does not exist, so the check reads standard error rather than the
  // message file.
  testsupport::RunResult r =
      start(settings(), {"APPDATA=" + root / "nowhere"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(root / "nowhere/Veldra Rating"), std::string::npos) << r.err;
}

TEST_F(ViewerRun, NoExiftoolEndsInTheChosenLanguage) {
  const std::string elsewhere = root / "elsewhere";
  testsupport::make_dirs(elsewhere);
  struct Case {
    const char* language;
    const char* text;
  } cases[] = {{"Language=1\n", kNoExiftoolEnglish}, {"Language=0\n", kNoExiftoolGerman}};
  for (const Case& c : cases) {
    // PATH and the working directory both point at an empty folder, so the exiftool placed in work
    // by SetUp is out of reach.
    testsupport::RunResult r = start(settings(c.language), {"PATH=" + elsewhere}, elsewhere);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(messages(), c.text);  // no line end after it
    EXPECT_EQ(readyflag(), " ");
  }
}

TEST_F(ViewerRun, MessagesAboutLanguageComeInGermanThenTheLanguageRead) {
  // No Language key, two lines: the warning for Language is German, the
  // warning for the next missing key English; the run ends at the missing
  // exiftool so the messages stay.
  const std::string elsewhere = root / "elsewhere";
  testsupport::make_dirs(elsewhere);
  testsupport::RunResult r =
      start("VerboseMode=0\nPathofImages=" + pics + "\n", {"PATH=" + elsewhere}, elsewhere);
  EXPECT_EQ(r.status, 1);
  const std::string m = messages();
  EXPECT_EQ(m.rfind("Fehler in Parameterdatei in Zeile: 3\n"
                    "Parametername Language nicht in der Parameterdatei gefunden!\n"
                    "Defaultwerte wird verwendet: Language = 1\n"
                    "Error in parameter file in line: 3\n"
                    "Parameter name Subfolder not found in parameter file!\n"
                    "Default value will be used: Subfolder = 1\n",
                    0),
            0u)
      << m;
  // No line end lies between the last default warning and the exiftool warning.
  EXPECT_NE(m.find("Default value will be used: FirstLineIndex = 1\n" + std::string(kNoExiftoolEnglish)),
            std::string::npos)
      << m;
}

TEST_F(ViewerRun, FatalKeyErrorsComeInTheLanguageOfTheMoment) {
  struct Case {
    const char* what;
    std::string parameters;
    std::string expected;
  } cases[] = {
      {"Language itself out of range", "Language=3\n",
       "Fehler in Parameterdatei:\nEingabewert Language = 3 ausserhalb erlaubtem Bereich,\n"
       "0 << Wert << 1\n"},
      {"German key error", "Language=0\nMinRating=9\n",
       "Fehler in Parameterdatei:\nEingabewert MinRating = 9 ausserhalb erlaubtem Bereich,\n"
       "0 << Wert << 5\n"},
      {"English key error", "Language=1\nDisplayMode=9\n",
       "Error in parameter file:\nInput value DisplayMode = 9 out of range,\n1 << value << 8\n"},
      {"empty value", "Language=1\nAutoPlay=\n", "Error in parameter file in line: 2\n"},
  };
  for (const Case& c : cases) {
    testsupport::RunResult r = start(settings(c.parameters));
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(messages(), c.expected) << c.what;
    EXPECT_EQ(readyflag(), " ") << c.what;
  }
}

TEST_F(ViewerRun, SubfolderTwoForcesAnaglyph) {
  // DisplayMode 7 with Display_B 3 would fail on the one display; forced
  // to DisplayMode 1 the run goes on to the (empty) za folder.
  testsupport::make_dirs(pics + "/za");
  testsupport::RunResult r =
      start(settings("Subfolder=2\nDisplayMode=7\nDisplay_A=1\nDisplay_B=3\n"));
  // The run fails only because za holds no images; the forced DisplayMode is what lets it get that
  // far.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(messages(), "With Subfolder = 2 only DisplayMode = 1 is possible!\n"
                        "\nThe directory: \"" + pics + "/za\" contains no images!\n");
}

TEST_F(ViewerRun, EmptyParameterFileRunsOnDefaults) {
  // PathofImages defaults to the working directory; every key warns.
  touch(work + "/a.jpg");
  testsupport::RunResult r = start("");
  EXPECT_EQ(r.status, 0) << messages();
  // The image found in the working directory is listed with rating -1.
  EXPECT_EQ(csv(work), "   1; a.jpg; -1; \n");
  EXPECT_EQ(messages(), "\n");
  EXPECT_EQ(readyflag(), " ");
}

TEST_F(ViewerRun, DisplaySettingsBeyondTheDisplaysFound) {
  // SDL's dummy driver has one display: each DisplayMode names its own
  // message; Display_A equal to Display_B passes the two-window checks.
  touch(pics + "/a.jpg");
  struct Case {
    const char* parameters;
    int status;
    const char* message;  // the whole message file
  } cases[] = {
      {"DisplayMode=1\nDisplay_A=2\n", 1, "Error with Display_A = 2. Only 1 displays could be found.\n"},
      {"DisplayMode=4\nDisplay_A=4\n", 1, "Error with Display_A = 4. Only 1 displays could be found.\n"},
      {"DisplayMode=6\nDisplay_A=2\n", 1, "Error with Display_A = 2. Only 1 displays could be found.\n"},
      {"DisplayMode=7\nDisplay_A=1\nDisplay_B=2\n", 1,
       "Error with Display_A = 1, Display_B = 2. Only 1 displays could be found.\n"},
      {"DisplayMode=8\nDisplay_A=3\nDisplay_B=1\n", 1,
       "Error with Display_A = 3, Display_B = 1. Only 1 displays could be found.\n"},
      {"DisplayMode=7\nDisplay_A=1\nDisplay_B=1\n", 0, "\n"},
      {"DisplayMode=5\nDisplay_A=1\nDisplay_B=4\n", 0, "\n"},
  };
  for (const Case& c : cases) {
    testsupport::RunResult r = start(settings(c.parameters));
    // The successful runs end before the first image because environment() sets
    // VELDRA_RATING_PASSES=0.
    EXPECT_EQ(r.status, c.status) << c.parameters;
    EXPECT_EQ(messages(), c.message) << c.parameters;
    EXPECT_EQ(readyflag(), " ") << c.parameters;
  }
}

TEST_F(ViewerRun, VideoThatCannotStartIsReported) {
  touch(pics + "/a.jpg");
  testsupport::write_file(pics + "/veldra_rating.csv", "   1; a.jpg;  5; keep me\n");
  // An unknown SDL video driver makes the video start fail.
  video = {"SDL_VIDEODRIVER=no_such_driver", "DISPLAY="};
  testsupport::RunResult r = start(settings());
  EXPECT_EQ(r.status, 1);
  const std::string m = messages();
  EXPECT_EQ(m.rfind("SDL_Init: ", 0), 0u) << m;
  // The message must carry SDL's own error text after the prefix.
  EXPECT_GT(m.size(), std::string("SDL_Init: \n").size()) << "the SDL error text is missing";
  EXPECT_EQ(m.back(), '\n');
  EXPECT_EQ(readyflag(), " ");
  // The existing csv, its rating 5 and its note, stays byte for byte unchanged.
  EXPECT_EQ(csv(), "   1; a.jpg;  5; keep me\n");
}
