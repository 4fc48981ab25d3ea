// The MPO splitter: real camera files and files built byte by byte for the
// layouts that cameras rarely write.
#include <FreeImage.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pipeline/mpo_split.h"
#include "pipeline/pair_loader.h"
#include "tests/pipeline/alloc_probe.h"
#include "tests/pipeline/loader_test_util.h"
#include "tests/pipeline/mpo_builder.h"
#include "tests/support/test_support.h"

namespace {

using loadertest::all_black;
using loadertest::pixel;
using loadertest::same_pixels;

const std::string kFixtures = std::string(VELDRA_FIXTURES_DIR) + "/mpo/";

const char kNotToSpec[] = "   MPO image not according to spec, smart size evaluation and crossing fingers ;-)\n";
const char kNoSecondHeader[] =
    "i1217: unforeseen error, please mail details to " VELDRA_CONTACT "\n"
    "i1218: jpg-header of second image couldn't be found\n";

struct Bitmap {
  FIBITMAP* p;
  explicit Bitmap(FIBITMAP* b) : p(b) {}
  ~Bitmap() {
    if (p) FreeImage_Unload(p);
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
};

class MpoTest : public loadertest::AppDataTest {
 protected:
  // Loads `path` as an MPO file into a view of w x h; returns the console.
  std::string load(loadertest::Pair& pair, const std::string& path, int w, int h, int subfolder = 5) {
    testing::internal::CaptureStdout();
    LoadImageA(path.c_str(), "", &pair.left, &pair.right, w, h, subfolder);
    return testing::internal::GetCapturedStdout();
  }
  std::string split_file(const std::string& name) const { return split_dir() + "/" + name; }
  bool split_files_gone(const std::string& stem) const {
    return !testsupport::file_exists(split_file(stem + "_mpo_l.jpg")) &&
           !testsupport::file_exists(split_file(stem + "_mpo_r.jpg"));
  }
  // Two 64 x 48 JPEG views that tell left from right.
  void make_views() {
    jpeg1_ = loadertest::jpeg_bytes(work_, 64, 48, 0xE02020);
    jpeg2_ = loadertest::jpeg_bytes(work_, 64, 48, 0x2020E0);
  }
  std::string write_mpo(const std::string& name, const mpotest::MpoLayout& layout = {}) {
    built_ = mpotest::build_mpo(jpeg1_, jpeg2_, layout);
    testsupport::write_file(file(name), built_.bytes);
    return file(name);
  }
  // The eye surfaces hold exactly what a plain decoder makes of image 1
  // and image 2 (the view size is the picture size).
  void expect_views(const loadertest::Pair& pair) {
    Bitmap one(loadertest::decode_memory(jpeg1_)), two(loadertest::decode_memory(jpeg2_));
    EXPECT_TRUE(same_pixels(pair.left, one.p));
    EXPECT_TRUE(same_pixels(pair.right, two.p));
  }

  std::string jpeg1_, jpeg2_;
  mpotest::BuiltMpo built_;
};

// --- real camera files ------------------------------------------------------

TEST_F(MpoTest, CameraFileGivesBothViewsPixelForPixel) {
  const std::string bytes = testsupport::read_file(kFixtures + "sugarshack.mpo");
  ASSERT_EQ(bytes.size(), 120198u);
  // Its MP Entries: image 1 of 60007 bytes at 0, image 2 of 60190 bytes at
  // 60008 (one byte behind image 1's end).
  Bitmap one(loadertest::decode_memory(bytes.substr(0, 60007)));
  Bitmap two(loadertest::decode_memory(bytes.substr(60008, 60190)));
  ASSERT_TRUE(one.p && two.p);
  ASSERT_EQ(FreeImage_GetWidth(one.p), 640u);
  ASSERT_EQ(FreeImage_GetHeight(one.p), 480u);

  const std::string path = file("sugarshack.mpo");
  testsupport::write_file(path, bytes);
  loadertest::Pair pair;
  EXPECT_EQ(load(pair, path, 640, 480), kNotToSpec);
  EXPECT_TRUE(same_pixels(pair.left, one.p));
  EXPECT_TRUE(same_pixels(pair.right, two.p));
  EXPECT_TRUE(split_files_gone("sugarshack"));
}

TEST_F(MpoTest, CameraFileThroughTheRootLayoutIsFittedIntoTheView) {
  const std::string path = file("sugarshack.MPO");
  testsupport::write_file(path, testsupport::read_file(kFixtures + "sugarshack.mpo"));
  loadertest::Pair pair;
  EXPECT_EQ(load(pair, path, 320, 200, 0), kNotToSpec);
  // 640 x 480 into 320 x 200: 266 x 200 at column 27.
  for (SDL_Surface* s : {pair.left, pair.right}) {
    ASSERT_TRUE(loadertest::is_view_surface(s, 320, 200));
    EXPECT_EQ(pixel(s, 26, 100), 0xFF000000u);
    EXPECT_NE(pixel(s, 27, 100), 0xFF000000u);
    EXPECT_NE(pixel(s, 292, 100), 0xFF000000u);
    EXPECT_EQ(pixel(s, 293, 100), 0xFF000000u);
  }
  EXPECT_TRUE(split_files_gone("sugarshack"));
}

struct DamagedCase {
  const char* file;
  const char* console;
};

const DamagedCase kDamaged[] = {
    // Big-endian, first IFD recorded at 10: the entries read are garbage
    // and image 2's start lies past the end of the file.
    {"sugarshack_ifd_offset.mpo",
     "i1111: unforeseen error, please mail software supplier " VELDRA_CONTACT "\n"},
    // Image 2's offset points 16 MB past the end of a 120 kB file.
    {"sugarshack_no_data.mpo", ""},
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.file; }

class DamagedCameraFile : public MpoTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedCameraFile, LeftViewSurvivesRightIsBlackNothingOversized) {
  const DamagedCase& c = GetParam();
  const std::string bytes = testsupport::read_file(kFixtures + c.file);
  ASSERT_FALSE(bytes.empty());
  const std::string path = file(c.file);
  testsupport::write_file(path, bytes);

  // The split alone: the copy buffer must stay within the file's size.
  allocprobe::start();
  testing::internal::CaptureStdout();
  EXPECT_TRUE(pipeline::write_mpo_split_files(path, file("l.jpg"), file("r.jpg")));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_LE(allocprobe::stop(), bytes.size()) << "allocated more than the file holds";
  EXPECT_EQ(out, std::string(c.console) + kNotToSpec + kNoSecondHeader);
  EXPECT_EQ(testsupport::read_file(file("l.jpg")), bytes) << "all bytes in front of image 2";
  EXPECT_EQ(testsupport::read_file(file("r.jpg")), "") << "no image 2 found";

  loadertest::Pair pair;
  EXPECT_EQ(load(pair, path, 640, 480), out);
  // The left split file holds the whole file, which opens with image 1.
  Bitmap one(loadertest::decode_memory(bytes));
  EXPECT_TRUE(same_pixels(pair.left, one.p));
  EXPECT_TRUE(all_black(pair.right));
  const std::string stem = std::string(c.file).substr(0, std::string(c.file).size() - 4);
  EXPECT_TRUE(split_files_gone(stem));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedCameraFile, ::testing::ValuesIn(kDamaged),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) {
                           return testsupport::test_name(info.param.file);
                         });

// --- files built byte by byte -----------------------------------------------

struct LayoutCase {
  const char* name;
  mpotest::MpoLayout layout;
  const char* console;
};

mpotest::MpoLayout big_endian() {
  mpotest::MpoLayout l;
  l.big_endian = true;
  return l;
}
mpotest::MpoLayout first_ifd_at(uint32_t offset, bool big) {
  mpotest::MpoLayout l;
  l.big_endian = big;
  l.first_ifd = offset;
  return l;
}
mpotest::MpoLayout icc_first() {
  mpotest::MpoLayout l;
  l.icc_segment_first = true;
  return l;
}
mpotest::MpoLayout gap_before_image2(const std::string& gap, int64_t offset_delta = 0) {
  mpotest::MpoLayout l;
  l.in_front_of_image2 = gap;
  l.image2_offset_delta = offset_delta;
  return l;
}

const LayoutCase kWellFormed[] = {
    {"little_endian", {}, ""},
    {"big_endian", big_endian(), ""},
    {"icc_app2_before_mpf", icc_first(), ""},
    {"first_ifd_not_8_little", first_ifd_at(12, false),
     "i1108: unforeseen error, please mail software supplier " VELDRA_CONTACT "\n"},
    {"first_ifd_not_8_big", first_ifd_at(12, true),
     "i1111: unforeseen error, please mail software supplier " VELDRA_CONTACT "\n"},
    // Image 2's recorded start opens with FF D8 FF E0: the first FF D8 FF E1
    // behind it is image 2.
    {"image2_start_at_app0", gap_before_image2(std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00", 14)),
     ""},
    // Image 2 recorded where it really starts, 7 bytes behind image 1's end:
    // the left split file takes the gap along.
    {"bytes_between_images", gap_before_image2(std::string(7, '\0'), 7), kNotToSpec},
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class WellFormedMpo : public MpoTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(WellFormedMpo, GivesImage1LeftAndImage2Right) {
  make_views();
  const std::string path = write_mpo("built.mpo", GetParam().layout);
  loadertest::Pair pair;
  EXPECT_EQ(load(pair, path, 64, 48), GetParam().console);
  expect_views(pair);
  EXPECT_TRUE(split_files_gone("built"));

  // The split files themselves, byte for byte: all in front of image 2's
  // recorded start, and image 2.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(pipeline::write_mpo_split_files(path, file("l.jpg"), file("r.jpg")));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), GetParam().console);
  const size_t image2_start = built_.image2_at - (GetParam().layout.image2_offset_delta
                                                      ? 0
                                                      : GetParam().layout.in_front_of_image2.size());
  EXPECT_TRUE(testsupport::read_file(file("l.jpg")) == built_.bytes.substr(0, image2_start));
  EXPECT_TRUE(testsupport::read_file(file("r.jpg")) == built_.image2);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WellFormedMpo, ::testing::ValuesIn(kWellFormed),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// Both views are decoded and rescaled at once; the pixels are those of
// fitting one view after the other.
TEST_F(MpoTest, RescaledViewsGiveThePixelsOfOneViewAtATime) {
  jpeg1_ = loadertest::jpeg_bytes(work_, 160, 90);
  jpeg2_ = loadertest::jpeg_bytes(work_, 150, 100, 0x3070B0);  // another size: fitted like the left
  const std::string path = write_mpo("pair.mpo");
  Bitmap one(loadertest::decode_memory(jpeg1_)), two(loadertest::decode_memory(jpeg2_));
  // 160 x 90 into 100 x 75: 100 x 56, 9 rows down, for both views.
  Bitmap left_want(loadertest::reference_fit(one.p, 100, 75, 100, 56, 0, 9));
  Bitmap right_want(loadertest::reference_fit(two.p, 100, 75, 100, 56, 0, 9));
  loadertest::Pair pair;
  EXPECT_EQ(load(pair, path, 100, 75), "");
  EXPECT_TRUE(same_pixels(pair.left, left_want.p));
  EXPECT_TRUE(same_pixels(pair.right, right_want.p));
  EXPECT_TRUE(split_files_gone("pair"));
}

// A view whose header claims 20000 x 20000 pixels is refused before it is
// decoded, after the splitter's own lines; without image 1 the pair is black.
TEST_F(MpoTest, HugeViewIsRefusedAfterTheSplittersLines) {
  for (const bool huge_left : {true, false}) {
    SCOPED_TRACE(huge_left ? "image 1 huge" : "image 2 huge");
    make_views();
    const std::string huge = loadertest::claiming_size(huge_left ? jpeg1_ : jpeg2_, 20000, 20000);
    ASSERT_FALSE(huge.empty());
    (huge_left ? jpeg1_ : jpeg2_) = huge;
    const std::string path = write_mpo("huge.mpo", first_ifd_at(12, false));
    loadertest::Pair pair;
    EXPECT_EQ(load(pair, path, 64, 48),
              "i1108: unforeseen error, please mail software supplier " VELDRA_CONTACT "\n"
              "Picture refused, shown black: " + path + (huge_left ? " (left view)" : " (right view)") +
                  " claims 20000 x 20000 pixels, more than 160 megapixels\n");
    if (huge_left) {
      EXPECT_TRUE(all_black(pair.left));
    } else {
      Bitmap one(loadertest::decode_memory(jpeg1_));
      EXPECT_TRUE(same_pixels(pair.left, one.p));
    }
    EXPECT_TRUE(all_black(pair.right));
    EXPECT_TRUE(split_files_gone("huge"));
  }
}

TEST_F(MpoTest, UnknownEndianIsReportedAndReadAsLittleEndian) {
  make_views();
  mpotest::MpoLayout layout;
  layout.endian_bytes = std::string("\x49\x4A\x2A\x00", 4);
  const std::string path = write_mpo("odd.mpo", layout);
  const size_t p = built_.image1.find(std::string("MPF\0", 4)) + 4;
  char counter[128];
  std::snprintf(counter, sizeof counter, "i883: MP Endian not recognized, Counter = %zu\n", p + 4);
  loadertest::Pair pair;
  EXPECT_EQ(load(pair, path, 64, 48),
            std::string("i883: unforeseen error, please mail software supplier " VELDRA_CONTACT "\n") +
                counter + "i883: temp[0] = 49\ni883: temp[1] = 4A\ni883: temp[2] = 2A\ni883: temp[3] =  0\n");
  expect_views(pair);
}

TEST_F(MpoTest, NoApp1BehindImage2StartGivesBlackRight) {
  make_views();
  mpotest::MpoLayout layout;
  layout.image2_app1 = false;
  const std::string path = write_mpo("noapp1.mpo", layout);
  loadertest::Pair pair;
  EXPECT_EQ(load(pair, path, 64, 48), kNoSecondHeader);
  Bitmap one(loadertest::decode_memory(jpeg1_));
  EXPECT_TRUE(same_pixels(pair.left, one.p));
  EXPECT_TRUE(all_black(pair.right));
  EXPECT_TRUE(split_files_gone("noapp1"));
}

TEST_F(MpoTest, Image2SizePastTheEndGivesWhatTheFileHolds) {
  make_views();
  mpotest::MpoLayout layout;
  layout.image2_size_delta = 50000000;
  const std::string path = write_mpo("long.mpo", layout);
  loadertest::Pair pair;
  EXPECT_EQ(load(pair, path, 64, 48), "");
  expect_views(pair);  // image 2 is complete: it runs to the end of the file

  // The copy buffer stays within the file (the streams' own buffers are a
  // fixed few kB, which is all a file this small lets one see).
  allocprobe::start();
  EXPECT_TRUE(pipeline::write_mpo_split_files(path, file("l.jpg"), file("r.jpg")));
  EXPECT_LE(allocprobe::stop(), std::max<size_t>(built_.bytes.size(), 16384));
  EXPECT_EQ(testsupport::read_file(file("r.jpg")), built_.image2);
}

TEST_F(MpoTest, Image2OffsetThatWrapsIn32BitsLiesPastTheEnd) {
  make_views();
  // Recorded so that P + offset is 2^32 + 10: summed in 32 bits it would
  // point at byte 10 and cut image 1 down to ten bytes.
  const size_t image1_size = mpotest::build_mpo(jpeg1_, jpeg2_).image1.size();
  mpotest::MpoLayout layout;
  layout.image2_offset_delta = (int64_t{1} << 32) + 10 - static_cast<int64_t>(image1_size);
  const std::string path = write_mpo("wrap.mpo", layout);

  loadertest::Pair pair;
  EXPECT_EQ(load(pair, path, 64, 48), std::string(kNotToSpec) + kNoSecondHeader);
  Bitmap one(loadertest::decode_memory(jpeg1_));
  EXPECT_TRUE(same_pixels(pair.left, one.p)) << "image 1 must reach the left split file whole";
  EXPECT_TRUE(all_black(pair.right));
  EXPECT_TRUE(split_files_gone("wrap"));
}

TEST_F(MpoTest, TruncatedImage2DecodesAsDamagedOrBlack) {
  make_views();
  const std::string whole = write_mpo("cut.mpo");
  testsupport::write_file(whole, built_.bytes.substr(0, built_.image2_at + built_.image2.size() / 3));
  loadertest::Pair pair;
  EXPECT_EQ(load(pair, whole, 64, 48), "");
  Bitmap one(loadertest::decode_memory(jpeg1_));
  EXPECT_TRUE(same_pixels(pair.left, one.p));
  ASSERT_TRUE(loadertest::is_view_surface(pair.right, 64, 48));
  EXPECT_TRUE(split_files_gone("cut"));
}

TEST_F(MpoTest, NoMpfIdentifierGivesBlackPairAndRemovesSplitFiles) {
  make_views();
  mpotest::MpoLayout layout;
  layout.with_mpf = false;
  const std::string path = write_mpo("plain.mpo", layout);
  testsupport::write_file(split_file("plain_mpo_l.jpg"), jpeg1_);  // a left-over half pair
  loadertest::Pair pair;
  EXPECT_EQ(load(pair, path, 64, 48), "");
  EXPECT_TRUE(all_black(pair.left));
  EXPECT_TRUE(all_black(pair.right));
  EXPECT_TRUE(split_files_gone("plain"));
}

TEST_F(MpoTest, MissingFileIsReportedGivesBlackPairAndRemovesSplitFiles) {
  testsupport::write_file(split_file("gone_mpo_r.jpg"), "x");
  loadertest::Pair pair;
  const std::string path = file("gone.mpo");
  EXPECT_EQ(load(pair, path, 64, 48), "Die mpo-Datei " + path + " konnte nicht ge\xF6" "ffnet werden.\n");
  EXPECT_TRUE(all_black(pair.left));
  EXPECT_TRUE(all_black(pair.right));
  EXPECT_TRUE(split_files_gone("gone"));
}

TEST_F(MpoTest, SplitFilesThatCannotBeCreatedAreReportedAndGiveBlack) {
  make_views();
  const std::string path = write_mpo("nowhere.mpo");
  testsupport::TempDir bare("veldra_noappdata");  // no "Veldra Rating" inside
  setenv("APPDATA", bare.path().c_str(), 1);
  loadertest::Pair pair;
  const std::string folder = bare.path() + "/Veldra Rating/";
  EXPECT_EQ(load(pair, path, 64, 48),
            "Die linke Datei " + folder + "nowhere_mpo_l.jpg konnte nicht erzeugt werden.\n"
            "Die rechte Datei " + folder + "nowhere_mpo_r.jpg konnte nicht erzeugt werden.\n");
  EXPECT_TRUE(all_black(pair.left));
  EXPECT_TRUE(all_black(pair.right));
}

// --- split files left over from an earlier run --------------------------------

TEST_F(MpoTest, BothLeftOverSplitFilesAreDecodedInsteadOfTheFile) {
  make_views();
  const std::string path = write_mpo("again.mpo");
  // Left-over views of other colours; the MPO file itself is not read.
  const std::string other1 = loadertest::jpeg_bytes(work_, 64, 48, 0x20E020);
  const std::string other2 = loadertest::jpeg_bytes(work_, 64, 48, 0xE0E020);
  testsupport::write_file(split_file("again_mpo_l.jpg"), other1);
  testsupport::write_file(split_file("again_mpo_r.jpg"), other2);
  testsupport::write_file(path, "not an MPO file at all");
  loadertest::Pair pair;
  EXPECT_EQ(load(pair, path, 64, 48), "");
  Bitmap one(loadertest::decode_memory(other1)), two(loadertest::decode_memory(other2));
  EXPECT_TRUE(same_pixels(pair.left, one.p));
  EXPECT_TRUE(same_pixels(pair.right, two.p));
  EXPECT_TRUE(split_files_gone("again"));
}

TEST_F(MpoTest, OneLeftOverSplitFileMeansSplittingAgain) {
  make_views();
  const std::string path = write_mpo("half.mpo");
  testsupport::write_file(split_file("half_mpo_l.jpg"), loadertest::jpeg_bytes(work_, 64, 48, 0x20E020));
  loadertest::Pair pair;
  EXPECT_EQ(load(pair, path, 64, 48), "");
  expect_views(pair);
  EXPECT_TRUE(split_files_gone("half"));
}

TEST_F(MpoTest, EmptyLeftOverRightFileGivesBlackRightWithoutWarning) {
  make_views();
  const std::string path = write_mpo("empty.mpo");
  testsupport::write_file(split_file("empty_mpo_l.jpg"), jpeg1_);
  testsupport::write_file(split_file("empty_mpo_r.jpg"), "");
  loadertest::Pair pair;
  EXPECT_EQ(load(pair, path, 64, 48), "");
  Bitmap one(loadertest::decode_memory(jpeg1_));
  EXPECT_TRUE(same_pixels(pair.left, one.p));
  EXPECT_TRUE(all_black(pair.right));
  EXPECT_TRUE(split_files_gone("empty"));
}

TEST_F(MpoTest, SplitFilePathsShareTheBaseNameAcrossFoldersAndCase) {
  const std::string a = pipeline::mpo_split_file_path("/shoot/ze_mpo/photo42.MPO", "_mpo_l.jpg");
  const std::string b = pipeline::mpo_split_file_path("/other/photo42.mpo", "_mpo_l.jpg");
  EXPECT_EQ(a, split_dir() + "/photo42_mpo_l.jpg");
  EXPECT_EQ(a, b);
  EXPECT_EQ(pipeline::mpo_split_file_path("/a.b/photo.x.mpo", "_mpo_r.jpg"), split_dir() + "/photo.x_mpo_r.jpg");
}

}  // namespace
