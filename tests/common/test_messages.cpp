// Catalogue lookup, both catalogues, the ready flag and the hand-over.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common_fixture.h"

// Declared here so that the catalogue test can walk each table entry by entry, using its size.
extern const MessageEntry viewer_catalogue[];
extern const std::size_t viewer_catalogue_size;
extern const MessageEntry sorter_catalogue[];
extern const std::size_t sorter_catalogue_size;

namespace {

// Holds what getmess returns for language 2 before any lookup has filled the shared buffer; the
// first test of its suite expects it to be empty.
std::string first_lookup_with_other_language;  // recorded by main before any test

// Collects a text's printf conversions in order, each running from '%' to its conversion letter,
// and skips "%%". For example, "%5.2f, 100%% of %s" gives {"%5.2f", "%s"}. A '%' with no letter
// after it takes the rest of the text.
std::vector<std::string> conversions(const char* text) {
  std::vector<std::string> out;
  for (const char* p = text; *p; ++p) {
    if (*p != '%') continue;
    const char* start = p++;
    if (*p == '%') continue;
    while (*p && !std::strchr("diouxXcsfegp", *p)) ++p;
    out.emplace_back(start, p + (*p ? 1 : 0));
    if (!*p) break;
  }
  return out;
}

// An unknown number gives the not-found text with that number, in the language asked for. Lookups
// use only the current profile's catalogue, so 121, which the sorter has, is not found under the
// viewer.
TEST(Getmess, NotFoundTextsInBothLanguages) {
  CommonEnv env(viewer_profile);
  EXPECT_STREQ(getmess(1, 5), "Message not found, please report error number 5\n");
  EXPECT_STREQ(getmess(0, -1), "Message wurde nicht gefunden, bitte Fehler Nr. -1 melden.\n");
  // The programs share no numbering.
  EXPECT_STREQ(getmess(1, 121), "Message not found, please report error number 121\n");
  set_program_profile(&sorter_profile);
  EXPECT_STREQ(getmess(1, 168), "Message not found, please report error number 168\n");
  EXPECT_STREQ(getmess(1, 229), "Not supported image format: %s ignoriert!\n");
}

// A language other than 0 or 1 changes nothing and returns the buffer as the last lookup left it,
// here holding the English 168 text. Every lookup returns the same buffer, so `first` shows the
// German 302 text once that has been looked up.
TEST(Getmess, OtherLanguageKeepsTheBufferAndTheBufferIsShared) {
  EXPECT_EQ(first_lookup_with_other_language, "");
  CommonEnv env(viewer_profile);
  char* first = getmess(1, 168);
  EXPECT_STREQ(getmess(2, 302), "The file veldra_rating.ini could not be read, breaking!\n");
  EXPECT_STREQ(getmess(-1, 302), "The file veldra_rating.ini could not be read, breaking!\n");
  char* second = getmess(0, 302);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "Fehler: Es wurden keine Displays gefunden!\n");
}

// The texts are compared byte for byte, hex escapes included. "\xFC" "bernommen" is split into two
// literals because a hex escape would otherwise take the 'b' that follows as a further digit.
TEST(Getmess, CatalogueTextsThatMatterByteForByte) {
  CommonEnv env(viewer_profile);
  EXPECT_STREQ(getmess(0, 168), "Die Datei veldra_rating.ini kann nicht gelesen werden, Abbruch!\n");
  EXPECT_STREQ(getmess(1, 179), "Warning: No file Exiftool.exe found in Veldra Rating directory!");
  EXPECT_STREQ(getmess(0, 892), "\nDas gew\xE4hlte Verzeichnis enth\xE4lt %d Bilder.\n");
  EXPECT_STREQ(getmess(0, 527), "Fehler: Die Displays #1 und #2 besitzen ungleiche Ausfl\xF6sung!\n");
  EXPECT_STREQ(getmess(0, 1827), "Eingabezeile Nr. %d ueberschreitet Maximum von 256 Zeichen!\n");
  EXPECT_STREQ(getmess(1, 930), "No right partner found for image no. %d: %s. \"/zl/\" is missing!\n");
  set_program_profile(&sorter_profile);
  EXPECT_STREQ(getmess(0, 121), "Die Datei veldra_sorting.ini kann nicht gelesen werden, Abbruch!\n");
  EXPECT_STREQ(getmess(1, 121), "The file veldra_sorting.ini could not be read, breaking!\n");
  EXPECT_STREQ(getmess(0, 1250), "Parametername %s nicht gefunden!\n");
  EXPECT_STREQ(getmess(0, 1230), "Parametername %s nicht in der Parameterdatei gefunden!\n");
  EXPECT_STREQ(getmess(1, 1250), "Parameter name %s not found in parameter file!\n");
  EXPECT_STREQ(getmess(0, 447), "Das Original-Verzeichnis %s/r enthaelt keine Bilder\n");
  EXPECT_STREQ(getmess(0, 1687), "   Rating=%d wurde f\xFCr Bild %s \xFC" "bernommen.\n");
  EXPECT_STREQ(getmess(1, 1728), "Call to Exiftool failed! Please copy exiftool.exe into Veldra Rating-directory.");
  EXPECT_STREQ(getmess(1, 460),
               "There are not as many images in the original directory /r/ as in the original directory /l/.\n");
}

// Matching conversions, in the same order, let one argument list serve both languages. Keeping
// every text under 256 characters makes it fit the shared buffer. Numbers must be unique within
// each table.
TEST(Catalogues, EveryEntryHasTheSameConversionsInBothLanguagesAndFitsTheBuffer) {
  struct Table {
    const MessageEntry* entries;
    std::size_t size;
  } tables[] = {{viewer_catalogue, viewer_catalogue_size}, {sorter_catalogue, sorter_catalogue_size}};
  for (const Table& t : tables) {
    EXPECT_GE(t.size, 56u);
    std::set<int> numbers;
    for (std::size_t i = 0; i < t.size; ++i) {
      const MessageEntry& e = t.entries[i];
      SCOPED_TRACE(e.number);
      EXPECT_TRUE(numbers.insert(e.number).second) << "duplicate number";
      EXPECT_EQ(conversions(e.german), conversions(e.english));
      EXPECT_LT(std::strlen(e.german), 256u);
      EXPECT_LT(std::strlen(e.english), 256u);
      EXPECT_EQ(std::strchr(e.german, '\\'), nullptr) << "paths use '/'";
      EXPECT_EQ(std::strchr(e.english, '\\'), nullptr) << "paths use '/'";
    }
  }
}

// An old flag file is replaced rather than appended to.
TEST(ReadyFlag, HoldsExactlyOneBlank) {
  CommonEnv env(viewer_profile);
  testsupport::write_file(appdata_path("veldra_rating_message_ready.txt"), "old content\n");
  make_readyflag();
  EXPECT_EQ(env.file("veldra_rating_message_ready.txt"), " ");
}

// Text 1575 has no line end, so the next message runs on in the same line.
TEST(WriteMessage, TextsWithoutLineEndRunOn) {
  CommonEnv env(sorter_profile);
  write_message(1575);
  write_message(1687, 4, "/shoot/a.jpg");
  EXPECT_EQ(env.messages(),
            "Call to Exiftool failed! Please copy exiftool.exe into Veldra Rating-directory."
            "   Rating=4 has been changed in image /shoot/a.jpg.\n");
}

// The hand-over closes the .tmp file and sets messagefile to null. It then replaces an existing
// .txt with the .tmp file's contents and writes the ready flag.
TEST(Handover, PublishesOverAnOldTxt) {
  CommonEnv env(sorter_profile);
  testsupport::write_file(appdata_path("veldra_sorting_message.txt"), "old\n");
  write_message(494, 1, 2, 3, "/shoot/a.jpg");
  message_handover();
  EXPECT_EQ(messagefile, nullptr);
  EXPECT_EQ(env.file("veldra_sorting_message.txt"), "1/2: Rating=3 read from image /shoot/a.jpg.\n");
  EXPECT_FALSE(env.exists("veldra_sorting_message.tmp"));
  EXPECT_EQ(env.file("veldra_sorting_message_ready.txt"), " ");
  write_message(494, 1, 2, 3, "x");  // a closed message file is never written
}

}  // namespace

int main(int argc, char** argv) {
  // Before any lookup the shared buffer holds the empty text.
  set_program_profile(&viewer_profile);
  // Runs before InitGoogleTest, so no test has looked anything up yet.
  first_lookup_with_other_language = getmess(2, 168);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
