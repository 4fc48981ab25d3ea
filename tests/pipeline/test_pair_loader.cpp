// The pair loader: layouts, the fit into the view, black surfaces for what
// cannot be decoded, and the right slot of the mono layouts.
#include <FreeImage.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "pipeline/fi_bitmap.h"
#include "pipeline/pair_loader.h"
#include "pipeline/tiff_layout.h"
#include "tests/pipeline/loader_test_util.h"
#include "tests/support/test_support.h"

using loadertest::all_black;
using loadertest::band_colour;
using loadertest::is_view_surface;
using loadertest::nearest_band_colour;
using loadertest::Pair;
using loadertest::pixel;

namespace {

// The view every PairLoaderTest load fills. A 160 x 90 picture is limited by the width here: 100 x
// 56 (90 * 100 / 160 = 56.25, cut to 56), placed (75 - 56) / 2 = 9 rows down. The expected
// rectangles below follow from that.
const int kViewW = 100;
const int kViewH = 75;

// A rectangle in view pixels: x and y are the top-left corner, and a pixel is inside when x <= px
// < x + w and y <= py < y + h.
struct Rect {
  int x, y, w, h;
};

// The picture lies exactly in `r` (no black pixel inside, only black
// outside) and shows the picture's column bands first_band.. in order,
// its top half above its bottom half.
void expect_fitted(const SDL_Surface* s, Rect r, int first_band, int bands, const std::string& what) {
  // Tags every failure below with the view being checked, so a failing left and a failing right
  // can be told apart.
  SCOPED_TRACE(what);
  // A failing ASSERT here returns only from this helper. The caller's later checks still run.
  ASSERT_TRUE(is_view_surface(s, kViewW, kViewH));
  // Mismatches are counted rather than reported one by one, so a wrong fit gives at most three
  // failures instead of one for each of the 7500 pixels.
  int wrong_outside = 0, black_inside = 0, not_opaque = 0;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      const uint32_t p = pixel(s, x, y);
      // The top byte is alpha. Every pixel, border included, must be fully opaque.
      if ((p >> 24) != 0xFF) ++not_opaque;
      const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
      // Opaque black (0xFF000000) is the border colour, so it counts as a hole when found inside
      // the rectangle and as the only allowed value outside it.
      if (inside && p == 0xFF000000u) ++black_inside;
      if (!inside && p != 0xFF000000u) ++wrong_outside;
    }
  EXPECT_EQ(wrong_outside, 0) << "pixels outside the fitted picture that are not black";
  EXPECT_EQ(black_inside, 0) << "black pixels inside the fitted picture";
  EXPECT_EQ(not_opaque, 0);
  // Samples the middle of each band's top and bottom half. For r = {0, 9, 100, 56} and 4 bands, x
  // is 12, 37, 62 and 87, and y is 9 + 14 = 23 and 9 + 42 = 51.
  for (int band = 0; band < bands; ++band)
    for (int half = 0; half < 2; ++half) {
      const int x = r.x + (2 * band + 1) * r.w / (2 * bands);
      const int y = r.y + (2 * half + 1) * r.h / 4;
      // The pixel goes through nearest_band_colour before it is compared, not as its raw value,
      // and the band number is offset by first_band so a right half can show bands 2 and 3.
      EXPECT_EQ(nearest_band_colour(pixel(s, x, y)), band_colour(first_band + band, half))
          << "band " << band << ", half " << half << " at (" << x << ", " << y << ")";
    }
}

class PairLoaderTest : public loadertest::AppDataTest {
 protected:
  // A surface that stands for whatever the caller left in a slot.
  void SetUp() override {
    // The base fixture's set-up runs before the sentinel is made.
    AppDataTest::SetUp();
    // A 1 x 1 surface put into the right slot before a load. If the slot still holds this exact
    // pointer afterwards, the loader did not write it.
    sentinel_ = SDL_CreateRGBSurface(0, 1, 1, 32, 0, 0, 0, 0);
  }
  // Frees the sentinel. Tests that find it still in the slot clear the slot first, so this is the
  // only place it is freed.
  void TearDown() override { SDL_FreeSurface(sentinel_); }

  // An empty right_path is passed as "", which every layout except the separate view files (3) is
  // given here.
  void load(Pair& pair, const std::string& path, int subfolder, const std::string& right_path = "") {
    LoadImageA(path.c_str(), right_path.c_str(), &pair.left, &pair.right, kViewW, kViewH, subfolder);
  }
  // As load; returns the loader's console lines instead of printing them.
  std::string load_console(Pair& pair, const std::string& path, int subfolder,
                           const std::string& right_path = "") {
    // Stdout is captured around the load only, so the returned text is exactly what the loader
    // printed.
    testing::internal::CaptureStdout();
    load(pair, path, subfolder, right_path);
    return testing::internal::GetCapturedStdout();
  }
  // A file `name` in the work folder with the bytes a fuzz target found
  // (`finding`, under the fixtures' "fuzz" folder).
  std::string fuzz_finding(const std::string& finding, const std::string& name) const {
    // The finding is copied under a new name because the loader picks its path by the file's
    // extension. The name decides which branch the bytes reach.
    const std::string path = file(name);
    testsupport::write_file(path,
                            testsupport::read_file(std::string(VELDRA_FIXTURES_DIR) + "/fuzz/" + finding));
    return path;
  }
  // Owned by the fixture. It is created in SetUp and freed in TearDown.
  SDL_Surface* sentinel_ = nullptr;
};

// --- the fit into the view ---------------------------------------------------

struct FitCase {
  const char* name;
  // The layout number as the loader takes it: 0 by extension, 1 mono, 2 anaglyph, 3 separate view
  // files, 4 side by side, 5 MPO.
  int subfolder;
  const char* file;  // extension decides the format written
  int w, h;
  // Where the left view's picture must land in the view.
  Rect left;
  // Which of the picture's four column bands the left view shows, and how many. A side-by-side
  // half shows two.
  int left_first_band, left_bands;
  // False means the right slot must come back still holding the sentinel.
  bool two_views;
  Rect right;
  int right_first_band, right_bands;
  // A non-zero right_file_w makes the test write right.tif at this size and pass it as the right
  // path.
  int right_file_w = 0, right_file_h = 0;  // separate view files only
};

// Worked fits. Side by side 300 x 90 gives halves of 150 x 90, limited by width to 100 x 60, (75 -
// 60) / 2 = 7 rows down. 200 x 100 gives halves of 100 x 100, limited by height to 75 x 75 at
// column 12. Anaglyph 50 x 100 gives 37.5, cut to 37, at column 31. With 199 the right half gets
// the odd column (99 and 100 wide, fitted to 74 and 75), both at the left's column 13.
const FitCase kFitCases[] = {
    {"mono 160x90 is 100x56, 9 rows down", 1, "a.tif", 160, 90, {0, 9, 100, 56}, 0, 4, false, {}, 0, 0},
    {"mono jpeg 160x90", 1, "a.jpg", 160, 90, {0, 9, 100, 56}, 0, 4, false, {}, 0, 0},
    {"mono 400x300 fills the view", 1, "a.TIF", 400, 300, {0, 0, 100, 75}, 0, 4, false, {}, 0, 0},
    {"anaglyph 50x100 is 37 wide at column 31", 2, "a.png", 50, 100, {31, 0, 37, 75}, 0, 4, false, {}, 0, 0},
    {"side by side 300x90 halves 100x60, 7 rows down", 4, "a.tif", 300, 90, {0, 7, 100, 60}, 0, 2, true,
     {0, 7, 100, 60}, 2, 2},
    {"side by side 200x100 halves of 75 at column 12", 4, "a.tif", 200, 100, {12, 0, 75, 75}, 0, 2, true,
     {12, 0, 75, 75}, 2, 2},
    {"side by side 202x100: right half one wider", 0, "a.tiff", 202, 100, {12, 0, 75, 75}, 0, 2, true,
     {12, 0, 76, 75}, 2, 2},
    {"side by side 199x100: halves of 74 and 75 at column 13", 4, "a.tif", 199, 100, {13, 0, 74, 75}, 0, 2,
     true, {13, 0, 75, 75}, 2, 2},
    {"view files: right stretched to the left's fit", 3, "a.tif", 160, 90, {0, 9, 100, 56}, 0, 4, true,
     {0, 9, 100, 56}, 0, 4, 50, 50},
    {"view files of view size, right of another size", 3, "a.tif", 100, 75, {0, 0, 100, 75}, 0, 4, true,
     {0, 0, 100, 75}, 0, 4, 40, 30},
};

// Makes gtest print the case's name in failure messages instead of the struct's raw bytes.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class FitTest : public PairLoaderTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitTest, PlacesPictureAndLeavesBlackBorders) {
  const FitCase& c = GetParam();
  const std::string path = file(c.file);
  // The picture's format is chosen by the file's extension. That is how the jpg, png and TIF/tiff
  // cases differ.
  ASSERT_TRUE(loadertest::write_band_picture(path, c.w, c.h));
  std::string right_path;
  if (c.right_file_w) {
    right_path = file("right.tif");
    ASSERT_TRUE(loadertest::write_band_picture(right_path, c.right_file_w, c.right_file_h));
  }
  Pair pair;
  // The sentinel goes in before the load for both kinds of case, so a mono layout that touches the
  // slot is caught.
  pair.right = sentinel_;
  load(pair, path, c.subfolder, right_path);
  expect_fitted(pair.left, c.left, c.left_first_band, c.left_bands, "left");
  if (c.two_views) {
    // A two-view layout must put a surface of its own in the right slot. Checking that surface
    // would be meaningless while the sentinel is still there.
    ASSERT_NE(pair.right, sentinel_);
    expect_fitted(pair.right, c.right, c.right_first_band, c.right_bands, "right");
  } else {
    EXPECT_EQ(pair.right, sentinel_) << "a mono layout wrote the right slot";
    // Cleared after the check, so the sentinel is released only by TearDown.
    pair.right = nullptr;
  }
}

// Each instance is named from its case text, passed through testsupport::test_name.
INSTANTIATE_TEST_SUITE_P(Fits, FitTest, ::testing::ValuesIn(kFitCases),
                         [](const ::testing::TestParamInfo<FitCase>& info) {
                           return testsupport::test_name(info.param.name);
                         });

// --- pictures of exactly the view size are copied, not rescaled -----------

TEST_F(PairLoaderTest, PictureOfViewSizeIsCopiedPixelForPixelUpright) {
  const std::string path = file("exact.tif");
  ASSERT_TRUE(loadertest::write_band_picture(path, kViewW, kViewH));
  // FreeImage's own decode of the same file is the reference for an uncropped, unscaled copy.
  FIBITMAP* picture = FreeImage_Load(FIF_TIFF, path.c_str(), 0);
  Pair pair;
  load(pair, path, 1);
  EXPECT_TRUE(loadertest::same_pixels(pair.left, picture));
  // FreeImage keeps scanline 0 as the bottom row. This checks that the loader does not hand the
  // picture over upside down: the view's row 0 must show band 0's top colour.
  EXPECT_EQ(nearest_band_colour(pixel(pair.left, 0, 0)), 0xFF0000u) << "row 0 must be the top";
  FreeImage_Unload(picture);
}

TEST_F(PairLoaderTest, SideBySideOfTwiceTheViewIsCutWithoutRescale) {
  const std::string path = file("sbs.tif");
  ASSERT_TRUE(loadertest::write_band_picture(path, 2 * kViewW, kViewH));
  FIBITMAP* picture = FreeImage_Load(FIF_TIFF, path.c_str(), 0);
  // FreeImage_Copy takes left, top, right, bottom with right and bottom exclusive. Each half is
  // exactly 100 x 75, so no rescale is expected.
  FIBITMAP* left_half = FreeImage_Copy(picture, 0, 0, kViewW, kViewH);
  FIBITMAP* right_half = FreeImage_Copy(picture, kViewW, 0, 2 * kViewW, kViewH);
  Pair pair;
  // Layout 4 cuts the 200 x 75 picture into two views of the view size.
  load(pair, path, 4);
  EXPECT_TRUE(loadertest::same_pixels(pair.left, left_half));
  EXPECT_TRUE(loadertest::same_pixels(pair.right, right_half));
  FreeImage_Unload(picture);
  FreeImage_Unload(left_half);
  FreeImage_Unload(right_half);
}

// --- pictures of other depths --------------------------------------------

TEST_F(PairLoaderTest, GreyscaleJpegIsConvertedAndFitted) {
  // An 8-bit FreeImage bitmap is made with a grey ramp palette. The assert confirms that, so the
  // saved JPEG is greyscale.
  FIBITMAP* grey = FreeImage_Allocate(160, 90, 8);
  ASSERT_EQ(FreeImage_GetColorType(grey), FIC_MINISBLACK);
  for (int y = 0; y < 90; ++y) {
    // Scanlines are stored bottom-up, so 89 - y makes y count from the top. The top half is 200
    // and the bottom half is 100.
    BYTE* row = FreeImage_GetScanLine(grey, 89 - y);
    for (int x = 0; x < 160; ++x) row[x] = y < 45 ? 200 : 100;
  }
  const std::string path = file("grey.jpg");
  ASSERT_TRUE(FreeImage_Save(FIF_JPEG, grey, path.c_str(), JPEG_QUALITYSUPERB));
  FreeImage_Unload(grey);

  Pair pair;
  load(pair, path, 1);
  ASSERT_TRUE(is_view_surface(pair.left, kViewW, kViewH));
  // The 100 x 56 fit covers rows 9 to 64, so rows 8 and 65 are the borders just outside it.
  EXPECT_EQ(pixel(pair.left, 50, 8), 0xFF000000u);
  EXPECT_EQ(pixel(pair.left, 50, 65), 0xFF000000u);
  // Picture row 45, the change from 200 to 100, lands near view row 9 + 28 = 37. Rows 20 and 55
  // lie well inside each half.
  const uint32_t top = pixel(pair.left, 50, 20), bottom = pixel(pair.left, 50, 55);
  for (uint32_t p : {top, bottom}) {
    EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF) << "grey keeps red = blue";
    EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF) << "grey keeps green = blue";
  }
  // A tolerance of 3 levels allows for JPEG compression of the two greys.
  EXPECT_NEAR(static_cast<int>(top & 0xFF), 200, 3);
  EXPECT_NEAR(static_cast<int>(bottom & 0xFF), 100, 3);
}

TEST_F(PairLoaderTest, SixteenBitTiffIsConvertedAndFitted) {
  FIBITMAP* deep = FreeImage_AllocateT(FIT_RGB16, 160, 90);
  for (int y = 0; y < 90; ++y) {
    auto* row = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(deep, 89 - y));
    for (int x = 0; x < 160; ++x) {
      // Column band x * 4 / 160 (0 to 3) and half y * 2 / 90 (0 or 1) match the layout the band
      // pictures use, so expect_fitted can check the result.
      const unsigned c = band_colour(x * 4 / 160, y * 2 / 90);
      // Multiplying by 257 repeats the 8-bit value in both bytes (c * 257 = c << 8 | c), so taking
      // the top byte gives back c exactly.
      row[x].red = static_cast<WORD>(((c >> 16) & 0xFF) * 257);
      row[x].green = static_cast<WORD>(((c >> 8) & 0xFF) * 257);
      row[x].blue = static_cast<WORD>((c & 0xFF) * 257);
    }
  }
  const std::string path = file("deep.tif");
  ASSERT_TRUE(FreeImage_Save(FIF_TIFF, deep, path.c_str(), 0));
  FreeImage_Unload(deep);

  Pair pair;
  load(pair, path, 1);
  expect_fitted(pair.left, {0, 9, 100, 56}, 0, 4, "16-bit TIFF");
}

TEST_F(PairLoaderTest, SixteenBitGreyscaleTiffIsNotBlack) {
  FIBITMAP* deep = FreeImage_AllocateT(FIT_UINT16, 160, 90);
  for (int y = 0; y < 90; ++y) {
    auto* row = reinterpret_cast<WORD*>(FreeImage_GetScanLine(deep, 89 - y));
    // Full scale on top and zero below, so exact white and exact black are expected once the file
    // is converted.
    for (int x = 0; x < 160; ++x) row[x] = y < 45 ? 65535 : 0;
  }
  const std::string path = file("grey16.tif");
  ASSERT_TRUE(FreeImage_Save(FIF_TIFF, deep, path.c_str(), 0));
  FreeImage_Unload(deep);

  Pair pair;
  load(pair, path, 1);
  ASSERT_TRUE(is_view_surface(pair.left, kViewW, kViewH));
  EXPECT_EQ(pixel(pair.left, 50, 8), 0xFF000000u) << "border above the picture";
  EXPECT_EQ(pixel(pair.left, 50, 20), 0xFFFFFFFFu) << "white top half";
  EXPECT_EQ(pixel(pair.left, 50, 55), 0xFF000000u) << "black bottom half";
}

// A 16-bit greyscale TIFF keeps its levels: each value's top byte, as 16-bit
// RGB does, never a stretch to the picture's own darkest and brightest.
TEST_F(PairLoaderTest, SixteenBitGreyscaleTiffIsScaledNotStretched) {
  const int w = 128, h = 2;
  FIBITMAP* deep = FreeImage_AllocateT(FIT_UINT16, w, h);
  // In FreeImage's bottom-up order, scanline h - 1 is the view's row 0 and scanline 0 is row 1.
  auto* top = reinterpret_cast<WORD*>(FreeImage_GetScanLine(deep, h - 1));
  auto* bottom = reinterpret_cast<WORD*>(FreeImage_GetScanLine(deep, 0));
  for (int x = 0; x < w; ++x) {
    // x * 257 has x as its top byte, so column x must come out as grey x. A stretch to 0..32639
    // would instead brighten every column.
    top[x] = static_cast<WORD>(x * 257);  // a dim gradient, 0 .. 32639
    bottom[x] = 51200;                    // one uniform grey
  }
  const std::string path = file("grey16.tif");
  ASSERT_TRUE(FreeImage_Save(FIF_TIFF, deep, path.c_str(), 0));
  FreeImage_Unload(deep);

  Pair pair;
  // The view is the picture's own size, so the pixels are copied without a rescale and can be
  // compared exactly.
  LoadImageA(path.c_str(), "", &pair.left, &pair.right, w, h, 1);
  ASSERT_TRUE(is_view_surface(pair.left, w, h));
  for (int x = 0; x < w; ++x) {
    const uint32_t grey = static_cast<uint32_t>(x);
    ASSERT_EQ(pixel(pair.left, x, 0), 0xFF000000u | grey << 16 | grey << 8 | grey) << "column " << x;
    // 51200 is 200 * 256, whose top byte is 200 (0xC8).
    ASSERT_EQ(pixel(pair.left, x, 1), 0xFFC8C8C8u) << "51200 is grey 200, column " << x;
  }
}

// --- pictures too large to decode ------------------------------------------

// The largest amount of memory this test process has held, in MB.
long peak_memory_mb() {
  // Whole-process peak: memory held by earlier tests in the same process counts too.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MB.
  return usage.ru_maxrss / 1024;
}

struct HugeCase {
  const char* name;
  int subfolder;
  bool huge_left;      // the image file, or the left view file
  bool huge_right;     // the right view file (separate view files only)
  // Layouts 4 and 0 allow 320 megapixels, twice the 160 of the single-view layouts. Going by this
  // table, layout 0 with a .jpg file is held to the side-by-side limit.
  const char* limit;   // as the console line gives it
};

const HugeCase kHugeCases[] = {
    {"mono", 1, true, false, "160"},
    {"anaglyph", 2, true, false, "160"},
    {"side_by_side", 4, true, false, "320"},
    {"by_extension", 0, true, false, "320"},
    {"left_view_file", 3, true, false, "160"},
    {"right_view_file", 3, false, true, "160"},
};

void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.name; }

class HugeTest : public PairLoaderTest, public ::testing::WithParamInterface<HugeCase> {};

// A damaged 1 kB JPEG whose header claims 20000 x 20000 pixels (1.2 GB once
// decoded) is refused before decoding: black, with one console line.
TEST_P(HugeTest, IsRefusedBeforeDecodingShownBlackAndReported) {
  const HugeCase& c = GetParam();
  const std::string small = loadertest::jpeg_bytes(work_, 160, 90);
  // An empty result means claiming_size could not rewrite the header. The test would then prove
  // nothing, so it stops.
  const std::string huge = loadertest::claiming_size(small, 20000, 20000);
  ASSERT_FALSE(huge.empty());
  const std::string left = file("p_zl.jpg"), right = file("p_zr.jpg");
  // Both files are always written, but only layout 3 reads the right one. The other layouts get
  // the left file as the image file.
  testsupport::write_file(left, c.huge_left ? huge : small);
  testsupport::write_file(right, c.huge_right ? huge : small);

  Pair pair;
  pair.right = sentinel_;
  const std::string out = load_console(pair, left, c.subfolder, right);
  // The console line names whichever file is huge, and the limit of the layout tried.
  EXPECT_EQ(out, "Picture refused, shown black: " + (c.huge_left ? left : right) +
                     " claims 20000 x 20000 pixels, more than " + c.limit + " megapixels\n");
  // Decoding 20000 x 20000 pixels at three bytes each would need about 1.2 GB, so staying under
  // 400 MB shows the refusal came before decoding.
  EXPECT_LT(peak_memory_mb(), 400) << "the picture was decoded after all";
  if (c.huge_left) EXPECT_TRUE(all_black(pair.left));
  else expect_fitted(pair.left, {0, 9, 100, 56}, 0, 4, "left view");
  // Mono and anaglyph keep the sentinel. Every other layout must put a black right view in the
  // slot.
  if (c.subfolder == 1 || c.subfolder == 2) {
    EXPECT_EQ(pair.right, sentinel_);
    pair.right = nullptr;
  } else {
    EXPECT_TRUE(all_black(pair.right));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, HugeTest, ::testing::ValuesIn(kHugeCases),
                         [](const ::testing::TestParamInfo<HugeCase>& info) { return info.param.name; });

// Found by fuzz_load_jpg: 147 bytes whose header claims about 65000 x 20000
// pixels made the decoder ask for gigabytes.
TEST_F(PairLoaderTest, FuzzFindingOfHugeDimensionsIsRefused) {
  const std::string path = fuzz_finding("load_jpg/huge_dimensions.jpg", "huge.jpg");
  Pair pair;
  // Layout 0 with a .jpg name routes the finding to the JPEG branch.
  const std::string out = load_console(pair, path, 0);
  // Only the start of the line is checked. The rest depends on the dimensions the finding claims.
  EXPECT_NE(out.find("Picture refused, shown black: " + path), std::string::npos);
  EXPECT_LT(peak_memory_mb(), 400) << "the picture was decoded after all";
  EXPECT_TRUE(all_black(pair.left));
  EXPECT_TRUE(all_black(pair.right));
}

// --- TIFF layouts the decoder cannot take ---------------------------------

// A TIFF of 8 x 4 pixels, all samples 0, in the given layout, written with
// libtiff (FreeImage writes only the layouts it reads).
void write_tiff_layout(const std::string& path, int bits, int samples, int photometric, int planar,
                       int format) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  // On failure this returns only from the helper, and the caller then loads whatever is at path.
  ASSERT_NE(tiff, nullptr);
  const int w = 8, h = 4;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, planar);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, format);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, h);
  // The colour samples each photometric uses: RGB has 3, separated (CMYK) has 4, grey and palette
  // have 1. Samples beyond these are declared as unspecified extra samples.
  const int colour = photometric == PHOTOMETRIC_RGB ? 3 : photometric == PHOTOMETRIC_SEPARATED ? 4 : 1;
  // Sixteen entries cover more extra samples than any case declares (at most seven).
  std::vector<uint16_t> extra(16, EXTRASAMPLE_UNSPECIFIED);
  if (samples > colour) TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, samples - colour, extra.data());
  // A 256-entry all-zero colour map covers palettes of up to 8 bits.
  std::vector<uint16_t> map(256, 0);
  if (photometric == PHOTOMETRIC_PALETTE) TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
  // With separate planes TIFFScanlineSize covers a single sample, so one strip of this size is
  // written per plane. The 16 spare bytes keep the write inside the buffer.
  const tmsize_t strip = TIFFScanlineSize(tiff) * h;
  std::vector<char> zeros(static_cast<std::size_t>(strip) + 16, 0);
  for (int s = 0; s < (planar == PLANARCONFIG_SEPARATE ? samples : 1); ++s)
    TIFFWriteEncodedStrip(tiff, static_cast<uint32_t>(s), zeros.data(), strip);
  TIFFClose(tiff);
}

TEST_F(PairLoaderTest, TiffLayoutsTheDecoderCannotTakeAreShownBlack) {
  const struct {
    const char* what;
    int bits, samples, photometric, planar, format;
    bool supported;
  } cases[] = {
      {"8-bit RGB", 8, 3, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, true},
      {"16-bit RGBA in planes", 16, 4, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, SAMPLEFORMAT_UINT, true},
      {"1-bit palette", 1, 1, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, true},
      {"8-bit CMYK", 8, 4, PHOTOMETRIC_SEPARATED, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, true},
      {"float grey", 32, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, SAMPLEFORMAT_IEEEFP, true},
      // Each of these ends the process inside FreeImage (assertion or crash).
      {"1-bit grey, 8 samples", 1, 8, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, false},
      {"4-bit grey in planes", 4, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_SEPARATE, SAMPLEFORMAT_UINT, false},
      {"4-bit palette, 4 samples", 4, 4, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, SAMPLEFORMAT_UINT, false},
      {"signed 8-bit palette, 2 samples", 8, 2, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, SAMPLEFORMAT_INT,
       false},
      {"float CMYK", 32, 4, PHOTOMETRIC_SEPARATED, PLANARCONFIG_CONTIG, SAMPLEFORMAT_IEEEFP, false},
  };
  for (const auto& c : cases) {
    const std::string path = file("layout.tif");
    write_tiff_layout(path, c.bits, c.samples, c.photometric, c.planar, c.format);
    // tiff_layout_supported must agree with the table, including for the layouts that would end
    // the process inside FreeImage.
    EXPECT_EQ(pipeline::tiff_layout_supported(path.c_str()), c.supported) << c.what;
    Pair pair;
    load_console(pair, path, 1);
    // Getting here at all, with a left surface, shows that the loader's check kept the unsupported
    // layouts away from FreeImage.
    EXPECT_NE(pair.left, nullptr) << c.what;
  }
}

// Found by fuzz_load_tif: a 1-bit palette TIFF with eight samples a pixel
// made FreeImage fail an assertion and end the viewer.
TEST_F(PairLoaderTest, FuzzFindingOfATiffLayoutIsShownBlack) {
  const std::string path = fuzz_finding("load_tif/palette_1bit_8_samples.tif", "layout.tif");
  // The finding's layout must be one that tiff_layout_supported turns down. Otherwise the black
  // result would have another cause.
  EXPECT_FALSE(pipeline::tiff_layout_supported(path.c_str()));
  Pair pair;
  load_console(pair, path, 0);
  EXPECT_TRUE(all_black(pair.left));
  EXPECT_TRUE(all_black(pair.right));
}

// Found by fuzz_load_jpg: 40 bytes that FreeImage takes for a Targa picture
// crashed its Targa reader.
TEST_F(PairLoaderTest, FuzzFindingOfAGuessedTargaIsShownBlack) {
  const std::string path = fuzz_finding("load_jpg/targa_guessed.jpg", "guessed.jpg");
  // Guards the test's premise: format detection must still take these 40 bytes for Targa.
  ASSERT_EQ(pipeline::detect_format(path.c_str()), FIF_TARGA);
  Pair pair;
  load_console(pair, path, 0);
  EXPECT_TRUE(all_black(pair.left));
  EXPECT_TRUE(all_black(pair.right));
}

// GIF tells its size only while decoding: it cannot be checked first.
TEST_F(PairLoaderTest, PictureWhoseSizeCannotBeReadFirstIsRefused) {
  FIBITMAP* palette = FreeImage_Allocate(16, 16, 8);
  const std::string gif = file("a.gif");
  // A 16 x 16 8-bit bitmap saved as GIF, then copied under a .jpg name, so its content, not its
  // name, leads to GIF.
  ASSERT_TRUE(FreeImage_Save(FIF_GIF, palette, gif.c_str(), 0));
  FreeImage_Unload(palette);
  const std::string path = file("gif_inside.jpg");
  testsupport::write_file(path, testsupport::read_file(gif));
  Pair pair;
  // Layout 2 is anaglyph, so only the left slot matters here.
  const std::string out = load_console(pair, path, 2);
  EXPECT_EQ(out,
            "Picture refused, shown black: the size of " + path + " cannot be read before decoding it\n");
  EXPECT_TRUE(all_black(pair.left));
}

// --- the content decides the format, the name only when it must ----------

TEST_F(PairLoaderTest, ContentDecidesWhenExtensionDisagrees) {
  const std::string jpeg_named_tif = file("jpeg.tif");
  const std::string tiff_named_jpg = file("tiff.jpg");
  ASSERT_TRUE(loadertest::write_band_picture(file("x.jpg"), 160, 90));
  ASSERT_TRUE(loadertest::write_band_picture(file("x.tif"), 160, 90));
  testsupport::write_file(jpeg_named_tif, testsupport::read_file(file("x.jpg")));
  testsupport::write_file(tiff_named_jpg, testsupport::read_file(file("x.tif")));
  // A JPEG named .tif and a TIFF named .jpg must both decode and fit like correctly named files.
  for (const std::string& path : {jpeg_named_tif, tiff_named_jpg}) {
    Pair pair;
    load(pair, path, 1);
    expect_fitted(pair.left, {0, 9, 100, 56}, 0, 4, path);
  }
}

// --- what cannot be decoded gives black --------------------------------------

struct BlackCase {
  const char* name;
  int subfolder;
  const char* file;
  // Files with exists false are never written. "good" files hold a band picture, and "bad" files
  // hold bytes no decoder reads.
  bool exists;  // written with bytes that no decoder reads
};

// Layouts 6 and -1 lie outside 0 to 5. An MPO in layout 1 and a .jpg in layout 5 are both turned
// down as well.
const BlackCase kBlackCases[] = {
    {"auto_missing_jpg", 0, "gone.jpg", false},     {"auto_garbage_jpg", 0, "bad.jpg", true},
    {"auto_missing_mpo", 0, "gone.mpo", false},     {"mono_missing_jpg", 1, "gone.jpg", false},
    {"mono_garbage_tif", 1, "bad.tif", true},       {"mono_mpo_never_decoded", 1, "good.mpo", true},
    {"anaglyph_missing", 2, "gone.jpg", false},     {"anaglyph_garbage", 2, "bad.jpg", true},
    {"view_files_missing", 3, "gone_zl.jpg", false}, {"side_by_side_missing", 4, "gone.jpg", false},
    {"side_by_side_garbage", 4, "bad.jpg", true},   {"mpo_folder_missing", 5, "gone.MPO", false},
    {"mpo_folder_garbage", 5, "bad.mpo", true},     {"mpo_folder_other_extension", 5, "good.jpg", true},
    {"subfolder_out_of_range", 6, "good.jpg", true}, {"subfolder_negative", -1, "good.jpg", true},
};

void PrintTo(const BlackCase& c, std::ostream* os) { *os << c.name; }

class BlackTest : public PairLoaderTest, public ::testing::WithParamInterface<BlackCase> {};

TEST_P(BlackTest, GivesBlackSurfacesAndKeepsMonoRightSlot) {
  const BlackCase& c = GetParam();
  const std::string path = file(c.file);
  if (c.exists) {
    // rfind(prefix, 0) == 0 is a prefix test. good.jpg is written for both good cases, and
    // good.mpo gets the same JPEG bytes, with no MPF data.
    if (std::string(c.file).rfind("good", 0) == 0) {
      ASSERT_TRUE(loadertest::write_band_picture(file("good.jpg"), 160, 90));
    }
    if (std::string(c.file) == "good.mpo")
      testsupport::write_file(path, testsupport::read_file(file("good.jpg")));
    if (std::string(c.file).rfind("bad", 0) == 0)
      testsupport::write_file(path, std::string(4000, '\x5A'));
  }
  const bool mono = c.subfolder == 1 || c.subfolder == 2;
  Pair pair;
  pair.right = sentinel_;
  // gone_zr.jpg is never written, so layout 3 also finds no right file.
  const std::string out = load_console(pair, path, c.subfolder, file("gone_zr.jpg"));
  ASSERT_TRUE(is_view_surface(pair.left, kViewW, kViewH));
  EXPECT_TRUE(all_black(pair.left));
  if (mono) {
    EXPECT_EQ(pair.right, sentinel_);
    pair.right = nullptr;
  } else {
    ASSERT_NE(pair.right, sentinel_);
    ASSERT_TRUE(is_view_surface(pair.right, kViewW, kViewH));
    EXPECT_TRUE(all_black(pair.right));
  }
  if (c.subfolder == 1 && std::string(c.file) == "good.mpo") {
    EXPECT_EQ(out, "") << "an MPO file in the mono layout is passed over silently";
  }
}

INSTANTIATE_TEST_SUITE_P(Undecodable, BlackTest, ::testing::ValuesIn(kBlackCases),
                         [](const ::testing::TestParamInfo<BlackCase>& info) { return info.param.name; });

TEST_F(PairLoaderTest, ExtensionOutsideTheListIsReportedAndGivesBlack) {
  ASSERT_TRUE(loadertest::write_band_picture(file("a.png"), 160, 90));
  // a.png is rejected in layouts 0 and 1, though layout 2 takes a.png in kFitCases.
  for (int subfolder : {0, 1}) {
    Pair pair;
    pair.right = sentinel_;
    const std::string out = load_console(pair, file("a.png"), subfolder);
    EXPECT_EQ(out, "Case cannot happen, please inform software author!!!\n");
    EXPECT_TRUE(all_black(pair.left));
    if (subfolder == 1) {
      EXPECT_EQ(pair.right, sentinel_);
      pair.right = nullptr;
    } else {
      EXPECT_TRUE(all_black(pair.right));
    }
  }
}

TEST_F(PairLoaderTest, ExtensionsAreComparedCaseSensitively) {
  // ".Jpg" is none of the listed extensions, ".MPO" and ".mpo" are.
  ASSERT_TRUE(loadertest::write_band_picture(file("a.Jpg"), 160, 90));
  Pair pair;
  // Layout 1 with ".Jpg" reaches the same message as an unlisted extension.
  const std::string out = load_console(pair, file("a.Jpg"), 1);
  EXPECT_EQ(out, "Case cannot happen, please inform software author!!!\n");
  EXPECT_TRUE(all_black(pair.left));
}

// --- separate view files ----------------------------------------------------

TEST_F(PairLoaderTest, ViewFilesWithoutPartnerGiveBlackRight) {
  ASSERT_TRUE(loadertest::write_band_picture(file("p_zl.tif"), 160, 90));
  Pair pair;
  // The right path names a file that is never written, so the right view is black while the left
  // is fitted.
  load(pair, file("p_zl.tif"), 3, file("p_zr.tif"));
  expect_fitted(pair.left, {0, 9, 100, 56}, 0, 4, "left");
  EXPECT_TRUE(all_black(pair.right));
}

TEST_F(PairLoaderTest, ViewFilesWithoutLeftGiveBlackPair) {
  ASSERT_TRUE(loadertest::write_band_picture(file("p_zr.tif"), 160, 90));
  Pair pair;
  // A missing left file blackens both views, even though the right file exists.
  load(pair, file("p_zl.tif"), 3, file("p_zr.tif"));
  EXPECT_TRUE(all_black(pair.left));
  EXPECT_TRUE(all_black(pair.right));
}

TEST_F(PairLoaderTest, RightViewFileIsReadInTheLeftFilesFormat) {
  ASSERT_TRUE(loadertest::write_band_picture(file("p_zl.tif"), 160, 90));
  ASSERT_TRUE(loadertest::write_band_picture(file("p_zr.jpg"), 160, 90));
  Pair pair;
  // The right file is a JPEG, but it is decoded as the left file's TIFF format and comes out
  // black.
  load(pair, file("p_zl.tif"), 3, file("p_zr.jpg"));
  expect_fitted(pair.left, {0, 9, 100, 56}, 0, 4, "left");
  EXPECT_TRUE(all_black(pair.right)) << "a JPEG read as TIFF gives nothing";
}

// The two view files are decoded and rescaled at once; the pixels are those
// of fitting one view after the other.
TEST_F(PairLoaderTest, ViewFilesGiveThePixelsOfOneViewAtATime) {
  ASSERT_TRUE(loadertest::write_band_picture(file("p_zl.jpg"), 160, 90));
  const std::string right_jpeg = loadertest::jpeg_bytes(work_, 50, 50, 0x3070B0);
  testsupport::write_file(file("p_zr.jpg"), right_jpeg);
  FIBITMAP* left_picture = FreeImage_Load(FIF_JPEG, file("p_zl.jpg").c_str(), 0);
  FIBITMAP* right_picture = loadertest::decode_memory(right_jpeg);
  // 160 x 90 into 100 x 75: 100 x 56, 9 rows down; the right one likewise.
  FIBITMAP* left_want = loadertest::reference_fit(left_picture, kViewW, kViewH, 100, 56, 0, 9);
  FIBITMAP* right_want = loadertest::reference_fit(right_picture, kViewW, kViewH, 100, 56, 0, 9);
  Pair pair;
  load(pair, file("p_zl.jpg"), 3, file("p_zr.jpg"));
  EXPECT_TRUE(loadertest::same_pixels(pair.left, left_want));
  EXPECT_TRUE(loadertest::same_pixels(pair.right, right_want));
  for (FIBITMAP* b : {left_picture, right_picture, left_want, right_want}) FreeImage_Unload(b);
}

// --- repeated loads ------------------------------------------------------

TEST_F(PairLoaderTest, EachCallMakesNewSurfacesAndOverwritesTheSlots) {
  ASSERT_TRUE(loadertest::write_band_picture(file("a.tif"), 300, 90));
  Pair first, second;
  // 300 x 90 in layout 4 fills both slots on each call.
  load(first, file("a.tif"), 4);
  load(second, file("a.tif"), 4);
  EXPECT_NE(first.left, second.left);
  EXPECT_NE(first.right, second.right);
  // The two views of one call are separate surfaces as well.
  EXPECT_NE(first.left, first.right);
}

}  // namespace

namespace {

// libtiff reports dozens of unknown tags per file on standard error unless
// its handlers are silenced; the loader does that even when the viewer has
// not called its set-up.
TEST(TiffLoading, KeepsStandardErrorQuiet) {
  testsupport::TempDir dir;
  const std::string path = dir / "picture.tif";
  ASSERT_TRUE(loadertest::write_band_picture(path, 40, 30));
  // The helper runs in a child process, so libtiff's process-wide handlers and standard error are
  // read there, apart from this test's own process.
  const std::string helper = testsupport::built("tests/pipeline/tiff_quiet_helper");
  const testsupport::RunResult plain = testsupport::run({helper, "plain", path});
  ASSERT_EQ(plain.status, 0);
  // The "plain" run must make libtiff print something. Otherwise an empty stderr from the "loader"
  // run would show nothing.
  ASSERT_NE(plain.err, "") << "this TIFF no longer makes libtiff talk; the test proves nothing";
  const testsupport::RunResult loaded = testsupport::run({helper, "loader", path});
  EXPECT_EQ(loaded.status, 0);
  EXPECT_EQ(loaded.err, "");
}

}  // namespace
