// Many rating reads in few exiftool commands, against the real exiftool: every
// image must get exactly what its own rating read gives, also for crafted
// ratings, images without one, files exiftool cannot read, files it must
// never be handed, and hostile or relative names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "common/exiftool_session.h"
#include "common/rating.h"
#include "common/rating_batch.h"
#include "common_fixture.h"
#include "platform/platform.h"
#include "tests/support/xmp_packet.h"

namespace {

const std::string exiftool = platform::find_exiftool("/nonexistent");

// How an image of the table is made.
// OwnNamespace: the rating text in a Rating of a namespace of its own,
// which exiftool reads as XMP:Rating too.
enum class Made { Rated, OwnNamespace, Untagged, Empty, Text, Folder, Pipe, Missing };

struct Image {
  const char* what;
  const char* name;
  Made made;
  const char* xmp_rating;  // the text inside <xmp:Rating>, as XML
};

// Ratings written into the XMP packet as they stand, past exiftool's own
// check of the value, as a hostile or broken program could leave them.
const Image images[] = {
    {"plain rating", "plain.jpg", Made::Rated, "4"},
    {"minus one", "minus.jpg", Made::Rated, "-1"},
    {"real number", "real.jpg", Made::Rated, "5.0"},
    {"leading zeros", "zeros.jpg", Made::Rated, "007"},
    {"leading blanks and text", "blanks.jpg", Made::Rated, "  12abc"},
    {"line end inside", "lines.jpg", Made::Rated, "3\n7"},
    {"escaped line end first", "escaped.jpg", Made::Rated, "&#10;5"},
    {"carriage return first", "cr.jpg", Made::Rated, "&#13;5"},
    {"carriage return line end", "crlf.jpg", Made::Rated, "2&#13;&#10;9"},
    {"nul before the number", "nul.jpg", Made::Rated, "&#0;5"},
    {"nul inside the number", "nul2.jpg", Made::Rated, "1&#0;2x"},
    {"empty rating", "empty-rating.jpg", Made::Rated, ""},
    {"huge number", "huge.jpg", Made::Rated, "99999999999999999999"},
    {"beyond int below", "below.jpg", Made::Rated, "-4294967295"},
    {"text", "text-rating.jpg", Made::Rated, "TRUE"},
    {"tab first", "tab.jpg", Made::Rated, "\t7"},
    {"not UTF-8", "latin.jpg", Made::Rated, "\xE4" "5"},
    {"non-character", "nonchar.jpg", Made::Rated, "&#xFFFE;4"},
    {"a list", "bag.jpg", Made::Rated, "<rdf:Bag><rdf:li>3</rdf:li><rdf:li>4</rdf:li></rdf:Bag>"},
    {"a list in a namespace of its own", "own-bag.jpg", Made::OwnNamespace,
     "<rdf:Bag><rdf:li>3</rdf:li><rdf:li>1</rdf:li></rdf:Bag>"},
    {"the next sequence numbers", "seq.jpg", Made::Rated, "25"},
    {"a sequence number", "seq2.jpg", Made::Rated, "0"},
    {"a terminator look-alike", "term.jpg", Made::Rated, "3{veldra-rating-1}4"},
    {"a long line", "long.jpg", Made::Rated,
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000009"},
    {"no rating", "untagged.jpg", Made::Untagged, nullptr},
    {"empty file", "empty.jpg", Made::Empty, nullptr},
    {"text file", "words.jpg", Made::Text, nullptr},
    {"folder", "folder.jpg", Made::Folder, nullptr},
    {"named pipe", "pipe.jpg", Made::Pipe, nullptr},
    {"missing file", "gone.jpg", Made::Missing, nullptr},
    {"name with a dash first", "-dash.jpg", Made::Rated, "2"},
    {"name with blanks", "with blank .jpg", Made::Rated, "3"},
    {"name with quotes", "quote\"d 'n' $HOME.jpg", Made::Rated, "1"},
    {"name with a tab", "tab\tname.jpg", Made::Rated, "5"},
    {"name with a hash first", "#hash.jpg", Made::Rated, "4"},
    {"name with a line end", "line\nend.jpg", Made::Rated, "2"},
    {"missing, a line end in its name", "gone\nline.jpg", Made::Missing, nullptr},
    {"unrated after the odd ones", "last.jpg", Made::Untagged, nullptr},
};

// Makes every image of the table in `folder`; the rated ones take their
// packets (named after them in `packets`) in one exiftool run.
void make_all(const std::string& folder, const std::string& packets) {
  testsupport::make_dirs(folder);
  testsupport::make_dirs(packets);
  std::vector<std::string> argv{exiftool, "-q", "-q", "-overwrite_original", "-xmp<=" + packets + "/%f.xmp"};
  for (const Image& image : images) {
    const std::string path = folder + "/" + image.name;
    switch (image.made) {
      case Made::Rated:
      case Made::OwnNamespace: {
        ASSERT_TRUE(testsupport::write_image(path, 8, 6));
        std::string stem = image.name;
        stem.erase(stem.rfind('.'));
        testsupport::write_file(packets + "/" + stem + ".xmp",
                                image.made == Made::Rated
                                    ? testsupport::xmp_rating_packet(image.xmp_rating)
                                    : testsupport::xmp_packet_with_rating("own", "http://example.com/own/1.0/",
                                                                          image.xmp_rating));
        argv.push_back(path);
        break;
      }
      case Made::Untagged:
        ASSERT_TRUE(testsupport::write_image(path, 8, 6));
        break;
      case Made::Empty:
        testsupport::write_file(path, "");
        break;
      case Made::Text:
        testsupport::write_file(path, "no image\n");
        break;
      case Made::Folder:
        testsupport::make_dirs(path);
        ASSERT_TRUE(testsupport::write_image(path + "/inside.jpg", 8, 6));
        break;
      case Made::Pipe:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
      case Made::Missing:
        break;
    }
  }
  testsupport::RunResult r = testsupport::run(argv);
  ASSERT_EQ(r.status, 0) << r.err;
}

// What the rating bridge gives for one image read alone.
struct Single {
  int result;
  int rating;
  std::string file;    // image_rating.txt afterwards
  std::string errors;  // what reached the terminal
};

Single read_alone(const CommonEnv& env, const std::string& image) {
  Single s;
  s.rating = -1;
  testing::internal::CaptureStderr();
  s.result = ReadRating(exiftool, image, &s.rating);
  s.errors = testing::internal::GetCapturedStderr();
  s.file = env.file("image_rating.txt");
  return s;
}

// Reads the images as a search that needs them now; nothing may reach the
// terminal meanwhile.
std::vector<RatingAnswer> read_quietly(const std::string& tool, const std::vector<std::string>& paths) {
  testing::internal::CaptureStderr();
  std::vector<RatingAnswer> answers = read_ratings(tool, paths, ReadNeed::Now);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  return answers;
}

void expect_same(const CommonEnv& env, const Image& image, const std::string& path, const RatingAnswer& batch) {
  const Single alone = read_alone(env, path);
  SCOPED_TRACE(image.what);
  EXPECT_EQ(batch.status == 0, alone.result == 0);
  if (alone.result == 0) {
    EXPECT_EQ(batch.rating, alone.rating);
  }
  EXPECT_EQ(batch.output, alone.file);
  EXPECT_EQ(batch.errors, alone.errors);
  // The output kept for the search's last image is what the read left.
  testsupport::write_file(appdata_path("image_rating.txt"), "something else");
  EXPECT_TRUE(keep_rating_output(batch));
  EXPECT_EQ(env.file("image_rating.txt"), alone.file);
}

// The images are made once for every test of the suite.
class RatingBatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shoot = new testsupport::TempDir("batch");
    make_all(*shoot / "pics", *shoot / "packets");
  }
  static void TearDownTestSuite() {
    delete shoot;
    shoot = nullptr;
  }
  void SetUp() override { ASSERT_FALSE(exiftool.empty()) << "exiftool must be installed"; }

  static testsupport::TempDir* shoot;
  CommonEnv env{viewer_profile};
  std::string folder = *shoot / "pics";
};
testsupport::TempDir* RatingBatch::shoot = nullptr;

TEST_F(RatingBatch, EveryImageGetsWhatItsOwnReadGives) {
  std::vector<std::string> paths;
  for (const Image& image : images) paths.push_back(folder + "/" + image.name);
  testsupport::write_file(appdata_path("image_rating.txt"), "before");
  const std::vector<RatingAnswer> batch = read_quietly(exiftool, paths);
  ASSERT_EQ(batch.size(), paths.size());
  EXPECT_EQ(env.file("image_rating.txt"), "before") << "the batch leaves the file alone";
  for (std::size_t k = 0; k < paths.size(); ++k) expect_same(env, images[k], paths[k], batch[k]);
  EXPECT_EQ(env.messages(), "");
  // The crafted values reach the reads as written.
  EXPECT_EQ(batch[5].output, "3\n7");
  EXPECT_EQ(batch[8].output, "2\r\n9");
  EXPECT_EQ(batch[9].output, std::string("\0" "5", 2));
  EXPECT_EQ(batch[9].rating, 0);
  EXPECT_EQ(batch[16].output, "\xE4" "5");
  EXPECT_EQ(batch[19].output, "3\n1") << "list items on lines of their own, as the single read prints them";
  // Error lines kept for the images that print them, from the running
  // exiftool and from a separate one (a line end in the name).
  EXPECT_EQ(batch[25].errors, "Error: File is empty - " + paths[25] + "\n");
  EXPECT_EQ(batch[36].errors, "Error: File not found - " + paths[36] + "\n");

  // exiftool's own output of one command splits cleanly for every image it
  // reads: none of them needs a read of its own.
  std::vector<std::string> readable;
  for (std::size_t k = 0; k < paths.size(); ++k)
    if (batch[k].status == 0 && paths[k].find('\n') == std::string::npos) readable.push_back(paths[k]);
  ASSERT_GT(readable.size(), 30u);
  const std::string terminator = "{veldra-rating-12345}";
  const ToolAnswer one = run_exiftool(rating_batch_argv(exiftool, terminator, readable), ExiftoolCommand::Read,
                                      readable.size());
  EXPECT_EQ(one.status, 0);
  std::vector<std::string> values;
  ASSERT_TRUE(split_rating_batch(one.output, terminator, readable.size(), values));
  for (std::size_t k = 0; k < readable.size(); ++k) {
    EXPECT_EQ(values[k], read_alone(env, readable[k]).file) << readable[k];
  }
}

TEST_F(RatingBatch, RelativePathsAndADashFirstFollowTheWorkingDirectory) {
  const std::string cwd = platform::working_directory();
  ASSERT_EQ(chdir(env.dir.path().c_str()), 0);
  std::vector<std::string> paths;
  for (const Image& image : images) paths.push_back(std::string("./pics/") + image.name);
  const std::vector<RatingAnswer> relative = read_quietly(exiftool, paths);
  for (std::size_t k = 0; k < paths.size(); ++k) expect_same(env, images[k], paths[k], relative[k]);

  // Within the image folder itself: "-dash.jpg" must not read as an option.
  ASSERT_EQ(chdir(folder.c_str()), 0);
  const std::vector<std::string> bare{"-dash.jpg", "plain.jpg", "untagged.jpg"};
  const std::vector<RatingAnswer> here = read_quietly(exiftool, bare);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  ASSERT_EQ(here.size(), 3u);
  EXPECT_EQ(here[0].status, 0);
  EXPECT_EQ(here[0].output, "2");
  EXPECT_EQ(here[1].output, "4");
  EXPECT_EQ(here[2].status, 0);
  EXPECT_EQ(here[2].output, "");
}

TEST_F(RatingBatch, AnOutputFileThatCannotBeWrittenFailsEveryReadAsAlone) {
  const std::string output = appdata_path("image_rating.txt");
  std::remove(output.c_str());
  testsupport::make_dirs(output);  // a folder in its place
  const std::vector<std::string> paths{folder + "/plain.jpg", folder + "/untagged.jpg"};
  const std::vector<RatingAnswer> batch = read_ratings(exiftool, paths, ReadNeed::Now);
  int rating = 7;
  EXPECT_EQ(ReadRating(exiftool, paths[0], &rating), 1);
  for (const RatingAnswer& a : batch) {
    EXPECT_NE(a.status, 0);
    EXPECT_EQ(a.output, "");
  }
  EXPECT_FALSE(keep_rating_output(batch[0]));
}

TEST_F(RatingBatch, AMissingExiftoolFailsEveryRead) {
  const std::vector<std::string> paths{folder + "/plain.jpg", folder + "/untagged.jpg", folder + "/real.jpg"};
  const std::vector<RatingAnswer> batch = read_ratings(env.dir / "missing/exiftool", paths, ReadNeed::Now);
  ASSERT_EQ(batch.size(), 3u);
  for (const RatingAnswer& a : batch) EXPECT_NE(a.status, 0);
}

// The split of a command's output on hand-made outputs: anything but one
// clean record per image is refused.
struct SplitCase {
  const char* what;
  std::string output;  // "|" stands for the terminator
  std::size_t images;
  bool ok;
  std::vector<std::string> values;
};

const SplitCase split_cases[] = {
    {"no images, no output", "", 0, true, {}},
    {"one image without a rating", "0|0|", 1, true, {""}},
    {"one image with a rating", "0|4|0|", 1, true, {"4"}},
    {"an empty rating", "0||0|", 1, true, {""}},
    {"ratings equal to sequence numbers", "0|0|0|1|1|1|2|2|", 3, true, {"0", "1", ""}},
    {"a rating equal to the next number", "0|1|0|1|1|", 2, true, {"1", ""}},
    {"line ends kept", "0|\r3\n7\n|0|", 1, true, {"\r3\n7\n"}},
    {"a record missing", "0|4|0|", 2, false, {}},
    {"a record too many", "0|0|1|1|", 1, false, {}},
    {"records out of order", "1|1|0|0|", 2, false, {}},
    {"two values in a record", "0|4|5|0|", 1, false, {}},
    {"no terminator at the end", "0|4|0", 1, false, {}},
    {"text before the first record", "x0|0|", 1, false, {}},
    {"numbers with leading zeros", "00|00|", 1, false, {}},
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) { return out << c.what; }

class RatingBatchSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(RatingBatchSplit, KeepsCleanRecordsOnly) {
  const SplitCase& c = GetParam();
  const std::string terminator = "{veldra-rating-77}";
  std::string output;
  for (char ch : c.output) output += ch == '|' ? terminator : std::string(1, ch);
  std::vector<std::string> values;
  EXPECT_EQ(split_rating_batch(output, terminator, c.images, values), c.ok);
  if (c.ok) {
    EXPECT_EQ(values, c.values);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RatingBatchSplit, ::testing::ValuesIn(split_cases),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
