// Line and string routines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/line_string.h"
#include "tests/support/test_support.h"

namespace {

// Both overloads replace only the last occurrence. When the pattern is absent, the buffer form
// returns null and still copies the source whole, while the string form returns false and leaves
// the source in `out`. The fourth case shows that the pattern's dot is consumed too: "x_zl.jpg"
// becomes "x_ze.mpojpg".
TEST(Strrreplace, LastOccurrenceIsReplaced) {
  struct Case {
    const char* source;
    const char* pattern;
    const char* replacement;
    const char* expected;  // null: pattern absent
  } cases[] = {
      {"D:/zl/shoot/zl/x_zl.jpg", "/zl/", "/zr/", "D:/zl/shoot/zr/x_zl.jpg"},
      {"D:/zl/shoot/zr/x_zl.jpg", "_zl.", "_zr.", "D:/zl/shoot/zr/x_zr.jpg"},
      {"/a/zl/x_zl.jpg", "/zl/", "/ze_mpo/", "/a/ze_mpo/x_zl.jpg"},
      {"/a/zl/x_zl.jpg", "_zl.", "_ze.mpo", "/a/zl/x_ze.mpojpg"},
      {"_zl.x", "_zl.", "_zr.", "_zr.x"},
      {"x_zl.", "_zl.", "", "x"},
      {"/a/b.jpg", "/zl/", "/zr/", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    char dst[64];
    char* r = strrreplace(c.source, c.pattern, c.replacement, dst, sizeof dst);
    if (c.expected) {
      EXPECT_EQ(r, dst);
      EXPECT_STREQ(dst, c.expected);
    } else {
      EXPECT_EQ(r, nullptr);
      EXPECT_STREQ(dst, c.source);
    }
    std::string out;
    EXPECT_EQ(strrreplace(c.source, c.pattern, c.replacement, out), c.expected != nullptr);
    EXPECT_EQ(out, c.expected ? c.expected : c.source);
  }
}

// "/a/ze_mpo/b" needs 12 bytes with its terminator, more than the 8 given, so the call returns
// null and leaves an empty string instead of a cut one.
TEST(Strrreplace, ResultThatDoesNotFitIsRefusedNotCut) {
  char dst[8];
  EXPECT_EQ(strrreplace("/a/zl/b", "/zl/", "/ze_mpo/", dst, sizeof dst), nullptr);
  EXPECT_STREQ(dst, "");
}

// The matches at 0 and 1 overlap; the later start, s + 1, is returned.
TEST(Strrstr, OverlappingOccurrencesCount) {
  const char* s = "aaa";
  EXPECT_EQ(strrstr(s, "aa"), s + 1);
  EXPECT_EQ(strrstr(s, "b"), nullptr);
}

TEST(Getline, LengthsAroundTheLimit) {
  testsupport::TempDir dir;
  std::string path = dir / "list.txt";
  testsupport::write_file(path, std::string(255, 'a') + "\n" + std::string(256, 'b') + "\n" +
                                    std::string(300, 'c') + "\n\nwin\r\nlast");
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[257];
  // Lines of 255 and 256 come back whole, but the 256-character line leaves its line end behind,
  // which is then read as an empty line (0). The 300-character line comes in pieces of 256 and 44.
  // A CR before LF is dropped, and a last line without a line end still counts.
  int expected[] = {255, 256, 0, 256, 44, 0, 3, 4, 0};
  for (int n : expected) EXPECT_EQ(getline(f, buf, 256), n);
  EXPECT_STREQ(buf, "");
  std::fclose(f);
}

}  // namespace
