// The parameter file reader, under both programs' profiles.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/globals.h"
#include "common/paramfile.h"
#include "common_fixture.h"

namespace {

// Writes `text` as params.ini in the fixture's temporary folder and returns its path, so each test
// opens a fresh stream on its own file.
std::string write_params(const CommonEnv& env, const std::string& text) {
  std::string path = env.dir / "params.ini";
  testsupport::write_file(path, text);
  return path;
}

// Describes one read_int call: the file, the key, its range and default, the value expected back,
// and the English messages expected, which are empty when the call writes none.
struct IntCase {
  const char* name;
  std::string file;
  const char* key;
  int min, max, def;
  int expected;
  const char* messages;  // English
};

const std::string twelve_lines =
    "Language=1\nVerboseMode=0\nPathofImages=/x\nSubfolder=0\nStartwithImage=1\n% comment\n\n"
    "MinRating=0\nGhostBustUse=0\nDisplayMode=1\nDisplay_A=1\nDisplay_B=2\n";

// Blanks inside the key are ignored ("Lang uage" matches Language), and text from '%' on is a
// comment. The value is read as a leading decimal integer: 12abc gives 12, 3.5 gives 3, and 0x10,
// abc and "- 1" give 0. The first matching line wins, and a 255-character comment line is read
// whole. The key must match in case and in full, and a tab before '=' or a last line without a
// line end stops the match; each of these gives the default with three messages.
const IntCase int_cases[] = {
    {"plain", "Language = 0\n", "Language", 0, 1, 1, 0, ""},
    {"leading_blank", " Language=0\n", "Language", 0, 1, 1, 0, ""},
    {"blank_inside_key_and_comment", "Lang uage = 0 % German\n", "Language", 0, 1, 1, 0, ""},
    {"first_line_wins", "AutoPlay=2\nAutoPlay=3\n", "AutoPlay", 0, 9, 1, 2, ""},
    {"trailing_letters", "AutoPlay=12abc\n", "AutoPlay", 0, 99, 1, 12, ""},
    {"decimal_point", "AutoPlay=3.5\n", "AutoPlay", 0, 99, 1, 3, ""},
    {"hex_is_zero", "AutoPlay=0x10\n", "AutoPlay", 0, 99, 1, 0, ""},
    {"letters_are_zero", "AutoPlay=abc\n", "AutoPlay", 0, 99, 1, 0, ""},
    {"sign_then_blank_is_zero", "AutoPlay=- 1\n", "AutoPlay", -5, 99, 1, 0, ""},
    {"negative", "MinRating = -1\n", "MinRating", -1, 5, 0, -1, ""},
    {"crlf_file", "X=1\r\nAutoPlay = 4\r\n", "AutoPlay", 0, 9, 1, 4, ""},
    {"line_of_255_is_read_whole", "%" + std::string(254, 'c') + "\nAutoPlay=5\n", "AutoPlay", 0, 9, 1, 5, ""},
    {"crlf_line_of_255_is_read_whole", "%" + std::string(254, 'c') + "\r\nAutoPlay=5\r\n", "AutoPlay", 0, 9, 1, 5,
     ""},
    {"too_long_line_after_the_key_is_not_seen", "AutoPlay=5\n" + std::string(300, 'c') + "\n", "AutoPlay", 0, 9, 1,
     5, ""},
    {"tab_before_equal_does_not_match", "Language\t= 0\n", "Language", 0, 1, 1, 1,
     "Error in parameter file in line: 2\nParameter name Language not found in parameter file!\n"
     "Default value will be used: Language = 1\n"},
    {"case_matters", "language = 0\n", "Language", 0, 1, 1, 1,
     "Error in parameter file in line: 2\nParameter name Language not found in parameter file!\n"
     "Default value will be used: Language = 1\n"},
    {"prefix_of_another_key", "Display_AB=2\n", "Display_A", 1, 4, 1, 1,
     "Error in parameter file in line: 2\nParameter name Display_A not found in parameter file!\n"
     "Default value will be used: Display_A = 1\n"},
    {"last_line_without_line_end", "X=1\nAutoPlay=2", "AutoPlay", 0, 9, 1, 1,
     "Error in parameter file in line: 2\nParameter name AutoPlay not found in parameter file!\n"
     "Default value will be used: AutoPlay = 1\n"},
    {"twelve_lines_without_the_key", twelve_lines, "AutoPlay", 0, 9, 1, 1,
     "Error in parameter file in line: 13\nParameter name AutoPlay not found in parameter file!\n"
     "Default value will be used: AutoPlay = 1\n"},
};

class ReadIntTable : public ::testing::TestWithParam<IntCase> {};

// Each case runs under the viewer profile in English. The ready flag file exists exactly when
// messages were written, so every warning also writes the flag.
TEST_P(ReadIntTable, ValueAndMessages) {
  const IntCase& c = GetParam();
  CommonEnv env(viewer_profile);
  std::ifstream in(write_params(env, c.file));
  EXPECT_EQ(read_int(in, c.key, c.min, c.max, c.def, KEY_DEFAULT_WARN), c.expected);
  EXPECT_EQ(env.messages(), c.messages);
  EXPECT_EQ(env.exists("veldra_rating_message_ready.txt"), *c.messages != '\0');
}

INSTANTIATE_TEST_SUITE_P(Viewer, ReadIntTable, ::testing::ValuesIn(int_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Describes one read_int call that ends the process with status 1; `messages` holds everything
// written before the exit.
struct FatalCase {
  const char* name;
  std::string file;
  const char* key;
  int min, max;
  const char* messages;
};

// An out-of-range value is reported with the value and the range, and "abc" is read as 0, which
// falls below 1..5. An empty, blank or comment-only value names only its line. A 256-character
// line before the key is too long, and so is a last line of 255 characters without a line end.
const FatalCase int_fatal_cases[] = {
    {"out_of_range", "Language = -1\n", "Language", 0, 1,
     "Error in parameter file:\nInput value Language = -1 out of range,\n0 << value << 1\n"},
    {"letters_outside_range", "Subfolder = abc\n", "Subfolder", 1, 5,
     "Error in parameter file:\nInput value Subfolder = 0 out of range,\n1 << value << 5\n"},
    {"empty_value", "X=1\nAutoPlay =\n", "AutoPlay", 0, 9, "Error in parameter file in line: 2\n"},
    {"blank_value", "AutoPlay =   \n", "AutoPlay", 0, 9, "Error in parameter file in line: 1\n"},
    {"only_a_comment", "AutoPlay = % none\n", "AutoPlay", 0, 9, "Error in parameter file in line: 1\n"},
    {"line_of_256_before_the_key", "X=1\n" + std::string(256, 'c') + "\nAutoPlay=1\n", "AutoPlay", 0, 9,
     "Error in parameter file:\nLine no. 2 exceeds maximum of MYMAXCHAR characters!\n"},
    {"last_line_of_255_without_end", "X=1\n" + std::string(255, 'c'), "AutoPlay", 0, 9,
     "Error in parameter file:\nLine no. 2 exceeds maximum of MYMAXCHAR characters!\n"},
};

class ReadIntFatal : public ::testing::TestWithParam<FatalCase> {};

// EXPECT_EXIT runs the call in a child process. The files the child wrote remain, so the parent
// then checks the messages and the single-blank ready flag.
TEST_P(ReadIntFatal, MessagesReadyFlagAndStatus1) {
  const FatalCase& c = GetParam();
  CommonEnv env(viewer_profile);
  std::ifstream in(write_params(env, c.file));
  EXPECT_EXIT(read_int(in, c.key, c.min, c.max, 1, KEY_DEFAULT_WARN), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(env.messages(), c.messages);
  EXPECT_EQ(env.file("veldra_rating_message_ready.txt"), " ");
}

INSTANTIATE_TEST_SUITE_P(Viewer, ReadIntFatal, ::testing::ValuesIn(int_fatal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fixture sets language 0, the value the global holds before Language has been read. The
// missing-key warning therefore comes in German, and the default 1 is returned.
TEST(ReadInt, LanguageKeyMessagesComeInGermanWhileItIsRead) {
  CommonEnv env(viewer_profile, /*language=*/0);
  std::ifstream in(write_params(env, "VerboseMode=0\n"));
  EXPECT_EQ(read_int(in, "Language", 0, 1, 1, KEY_DEFAULT_WARN), 1);
  EXPECT_EQ(env.messages(),
            "Fehler in Parameterdatei in Zeile: 2\nParametername Language nicht in der Parameterdatei gefunden!\n"
            "Defaultwerte wird verwendet: Language = 1\n");
}

// KEY_REQUIRED writes both the line text and the not-found text, while KEY_REQUIRED_SHORT writes
// only the short header. The message file keeps the texts of every exit, so each expectation
// includes the earlier ones. The ready flag is removed before mode 3, so its absence shows that
// mode 3 writes neither a message nor the flag.
TEST(ReadInt, ModesZeroAndOneAreFatalAndOtherModesEndSilently) {
  CommonEnv env(viewer_profile);
  std::ifstream in(write_params(env, "X=1\n"));
  EXPECT_EXIT(read_int(in, "AutoPlay", 0, 9, 1, KEY_REQUIRED), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(env.messages(), "Error in parameter file in line: 2\nParameter name AutoPlay not found in parameter file!\n");
  EXPECT_EXIT(read_int(in, "AutoPlay", 0, 9, 1, KEY_REQUIRED_SHORT), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(env.messages(), "Error in parameter file in line: 2\nParameter name AutoPlay not found in parameter file!\n"
                            "Error in parameter file:\n");
  // Any other mode ends at once: no message, the ready flag file untouched.
  std::remove(appdata_path("veldra_rating_message_ready.txt").c_str());
  EXPECT_EXIT(read_int(in, "AutoPlay", 0, 9, 1, 3), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(env.messages(), "Error in parameter file in line: 2\nParameter name AutoPlay not found in parameter file!\n"
                            "Error in parameter file:\n");
  EXPECT_FALSE(env.exists("veldra_rating_message_ready.txt"));
}

// The miss for Z reads to the end of the stream, yet B is found after it, so each call reads the
// stream from its start again and keys may come in any order.
TEST(ReadInt, CallsMayComeInAnyOrderOnOneStream) {
  CommonEnv env(viewer_profile);
  std::ifstream in(write_params(env, "A=1\nB=2\nC=3\n"));
  EXPECT_EQ(read_int(in, "C", 0, 9, 0, KEY_DEFAULT_WARN), 3);
  EXPECT_EQ(read_int(in, "A", 0, 9, 0, KEY_DEFAULT_WARN), 1);
  EXPECT_EQ(read_int(in, "Z", 0, 9, 7, KEY_DEFAULT_WARN), 7);  // leaves the stream at its end
  EXPECT_EQ(read_int(in, "B", 0, 9, 0, KEY_DEFAULT_WARN), 2);
}

// Describes one read_char call for PathofImages: the mode, the value expected in the buffer, and
// the English messages.
struct CharCase {
  const char* name;
  std::string file;
  int mode;
  const char* expected;
  const char* messages;
};

// Blanks around the value and the comment after '%' are cut, but tabs stay. An empty value is
// returned as empty, with no message, and a CR before the line end is dropped. Unlike with
// read_int, a blank before the key or a longer key stops the match. A line without '=' gets its
// own message, and KEY_DEFAULT_SILENT takes the default without any message.
const CharCase char_cases[] = {
    {"blanks_and_comment_trimmed", "PathofImages =   D:/Fotos/   % photos\n", KEY_DEFAULT_WARN, "D:/Fotos/", ""},
    {"tabs_stay", "PathofImages = \tx\t \n", KEY_DEFAULT_WARN, "\tx\t", ""},
    {"empty_value_is_not_the_default", "PathofImages =\n", KEY_DEFAULT_WARN, "", ""},
    {"crlf_file", "PathofImages = /shoot \r\n", KEY_DEFAULT_WARN, "/shoot", ""},
    {"leading_blank_does_not_match", " PathofImages = /x\n", KEY_DEFAULT_WARN, "/def",
     "Error in parameter file in line: 2\nParameter name PathofImages not found in parameter file!\n"
     "Default value will be used: PathofImages = /def\n"},
    {"longer_key_does_not_match", "PathofImagesX = y\n", KEY_DEFAULT_WARN, "/def",
     "Error in parameter file in line: 2\nParameter name PathofImages not found in parameter file!\n"
     "Default value will be used: PathofImages = /def\n"},
    {"no_equal_sign", "PathofImages D:/Fotos\n", KEY_DEFAULT_WARN, "/def",
     "Error in parameter file in line: 1\nNo equal sign found!\nDefault value will be used: PathofImages = /def\n"},
    {"silent_default", "X=1\n", KEY_DEFAULT_SILENT, "/def", ""},
};

class ReadCharTable : public ::testing::TestWithParam<CharCase> {};

TEST_P(ReadCharTable, ValueAndMessages) {
  const CharCase& c = GetParam();
  CommonEnv env(viewer_profile);
  std::ifstream in(write_params(env, c.file));
  // Preset so that a call that leaves the buffer alone still shows "untouched".
  char dst[256] = "untouched";
  read_char(in, "PathofImages", dst, "/def", c.mode);
  EXPECT_STREQ(dst, c.expected);
  EXPECT_EQ(env.messages(), c.messages);
  EXPECT_EQ(env.exists("veldra_rating_message_ready.txt"), *c.messages != '\0');
}

INSTANTIATE_TEST_SUITE_P(Viewer, ReadCharTable, ::testing::ValuesIn(char_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fatal paths of both readers under both profiles, in German: the two
// programs' numbers lead to different texts for the same path.
struct ReaderFatalCase {
  // text_key selects read_char, otherwise read_int is used.
  const char* name;
  const ProgramProfile* profile;
  bool text_key;
  std::string file;
  int mode;
  const char* messages;  // German
};

// The same fatal path gives different German texts under each profile: the sorter's not-found text
// for read_char is shorter, and the short-mode header ends in '!' for read_char but in ':' for the
// sorter's read_int. The sorter's too-long case is a single 255-character line without a line end.
const ReaderFatalCase reader_fatal_cases[] = {
    {"viewer_int_too_long", &viewer_profile, false, "X=1\n" + std::string(256, 'c') + "\n", KEY_DEFAULT_WARN,
     "Fehler in Parameterdatei:\nEingabezeile Nr. 2 ueberschreitet Maximum von MYMAXCHAR Zeichen!\n"},
    {"viewer_char_too_long", &viewer_profile, true, "X=1\n" + std::string(256, 'c') + "\n", KEY_DEFAULT_WARN,
     "Fehler in Parameterdatei:\nEingabezeile Nr. 2 ueberschreitet Maximum von 256 Zeichen!\n"},
    {"viewer_char_required", &viewer_profile, true, "X=1\n", KEY_REQUIRED,
     "Fehler in Parameterdatei in Zeile: 2\nParametername PathofImages nicht in der Parameterdatei gefunden!\n"},
    {"viewer_char_required_short", &viewer_profile, true, "X=1\n", KEY_REQUIRED_SHORT,
     "Fehler in Parameterdatei!\n"},
    {"sorter_int_required", &sorter_profile, false, "X=1\n", KEY_REQUIRED,
     "Fehler in Parameterdatei in Zeile: 2\nParametername PathofImages nicht in der Parameterdatei gefunden!\n"},
    {"sorter_int_required_short", &sorter_profile, false, "X=1\n", KEY_REQUIRED_SHORT,
     "Fehler in Parameterdatei:\n"},
    {"sorter_char_required", &sorter_profile, true, "X=1\n", KEY_REQUIRED,
     "Fehler in Parameterdatei in Zeile: 2\nParametername PathofImages nicht gefunden!\n"},
    {"sorter_char_required_short", &sorter_profile, true, "X=1\n", KEY_REQUIRED_SHORT,
     "Fehler in Parameterdatei!\n"},
    {"sorter_char_too_long", &sorter_profile, true, std::string(255, 'c'), KEY_DEFAULT_WARN,
     "Fehler in Parameterdatei:\nEingabezeile Nr. 1 ueberschreitet Maximum von MYMAXCHAR Zeichen!\n"},
    {"sorter_int_empty_value", &sorter_profile, false, "PathofImages = \n", KEY_DEFAULT_WARN,
     "Fehler in Parameterdatei in Zeile: 1\n"},
    {"sorter_int_out_of_range", &sorter_profile, false, "PathofImages = 7\n", KEY_DEFAULT_WARN,
     "Fehler in Parameterdatei:\nEingabewert PathofImages = 7 ausserhalb erlaubtem Bereich,\n0 << Wert << 5\n"},
};

class ReaderFatal : public ::testing::TestWithParam<ReaderFatalCase> {};

// Runs in German and reads the published file when the profile has one, otherwise the message file
// itself.
TEST_P(ReaderFatal, GermanMessagesWhereTheProgramPublishesThem) {
  const ReaderFatalCase& c = GetParam();
  CommonEnv env(*c.profile, /*language=*/0);
  std::ifstream in(write_params(env, c.file));
  char dst[256];
  if (c.text_key)
    EXPECT_EXIT(read_char(in, "PathofImages", dst, "/def", c.mode), ::testing::ExitedWithCode(1), "");
  else
    EXPECT_EXIT(read_int(in, "PathofImages", 0, 5, 1, c.mode), ::testing::ExitedWithCode(1), "");
  // The viewer writes its message file in place; the sorter hands it over.
  EXPECT_EQ(env.file(c.profile->published_file ? c.profile->published_file : c.profile->message_file), c.messages);
  EXPECT_EQ(env.file(c.profile->readyflag_file), " ");
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ReaderFatal, ::testing::ValuesIn(reader_fatal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// An unknown mode writes the program name and a number, then ends with status 1.
TEST(ReadChar, UnknownModeWritesSourceAndLineThenFatal) {
  CommonEnv env(viewer_profile);
  std::ifstream in(write_params(env, "X=1\n"));
  char dst[256];
  EXPECT_EXIT(read_char(in, "PathofImages", dst, "/def", 7), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(env.messages(), "veldra_rating, 3101: error\n");
}

TEST(ReadChar, ValueOf255CharactersFits) {
  CommonEnv env(viewer_profile);
  // "PathofImages=" is 13 characters long, so the line is 255 characters and its 242-character
  // value must come back whole.
  std::string value(255 - 13, 'v');
  std::ifstream in(write_params(env, "PathofImages=" + value + "\n"));
  char dst[256];
  read_char(in, "PathofImages", dst, "/def", KEY_DEFAULT_WARN);
  EXPECT_EQ(std::string(dst), value);
}

// The sorter's numbers and German texts differ, and its fatal exit publishes
// the message file.
TEST(SorterProfile, MissingKeyUsesTheSortersShortGermanText) {
  // Under the sorter profile the German not-found text takes the short form, and the missing key
  // still returns its default 1.
  CommonEnv env(sorter_profile, 0);
  std::ifstream in(write_params(env, "X=1\n"));
  EXPECT_EQ(read_int(in, "MovingOption", 1, 7, 1, KEY_DEFAULT_WARN), 1);
  EXPECT_EQ(env.messages(), "Fehler in Parameterdatei in Zeile: 2\nParametername MovingOption nicht gefunden!\n"
                            "Defaultwerte wird verwendet: MovingOption = 1\n");
}

// Language = 2 lies outside 0..1. The fatal exit turns the .tmp file into the .txt file and writes
// the flag even when no .txt existed before.
TEST(SorterProfile, FatalExitPublishesWhenNoTxtExists) {
  CommonEnv env(sorter_profile);
  std::ifstream in(write_params(env, "Language = 2\n"));
  EXPECT_EXIT(read_int(in, "Language", 0, 1, 1, KEY_DEFAULT_WARN), ::testing::ExitedWithCode(1), "");
  EXPECT_FALSE(env.exists("veldra_sorting_message.tmp"));
  EXPECT_EQ(env.file("veldra_sorting_message.txt"),
            "Error in parameter file:\nInput value Language = 2 out of range,\n0 << value << 1\n");
  EXPECT_EQ(env.file("veldra_sorting_message_ready.txt"), " ");
}

// Mode 9 is unknown, so the exit replaces the earlier run's .txt with this run's text.
TEST(SorterProfile, FatalExitPublishesOverAnEarlierRunsTxt) {
  CommonEnv env(sorter_profile);
  testsupport::write_file(appdata_path("veldra_sorting_message.txt"), "earlier run\n");
  std::ifstream in(write_params(env, "X=1\n"));
  char dst[256];
  EXPECT_EXIT(read_char(in, "PathofImages", dst, "/def", 9), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(env.file("veldra_sorting_message.txt"), "veldra_sorting, 1622: error\n");
  EXPECT_FALSE(env.exists("veldra_sorting_message.tmp"));
  EXPECT_EQ(env.file("veldra_sorting_message_ready.txt"), " ");
}

// paramatch returns the line when it starts with the key followed by '=' or a blank. It returns
// null for a longer key, a key not at the start, or a key with nothing after it. del_str_blanks
// drops every blank and returns the new length: "  a b  c " gives "abc" and 3.
TEST(ParamHelpers, ParamatchAndDelStrBlanks) {
  char line[] = "Key=1";
  EXPECT_EQ(paramatch(line, "Key"), line);
  char blank[] = "Key 1";
  EXPECT_EQ(paramatch(blank, "Key"), blank);
  char other[] = "Keys=1";
  EXPECT_EQ(paramatch(other, "Key"), nullptr);
  char later[] = "xKey=1";
  EXPECT_EQ(paramatch(later, "Key"), nullptr);
  char bare[] = "Key";
  EXPECT_EQ(paramatch(bare, "Key"), nullptr);

  char s[] = "  a b  c ";
  EXPECT_EQ(del_str_blanks(s), 3);
  EXPECT_STREQ(s, "abc");
  char e[] = "";
  EXPECT_EQ(del_str_blanks(e), 0);
}

}  // namespace
