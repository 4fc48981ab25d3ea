// Partner derivation and its checks, on paths alone.
#include <gtest/gtest.h>

#include <set>

#include "sorter/partners.h"

namespace {

// Builds settings in a fixed argument order: Subfolder first, then the switches for za, zlr, zs
// and ze_mpo, each other field keeping its default.
SorterSettings with(int subfolder, int za, int zlr, int zs, int ze_mpo) {
  SorterSettings s;
  s.Subfolder = subfolder;
  s.Sort_za = za;
  s.Sort_zlr = zlr;
  s.Sort_zs = zs;
  s.Sort_ze_mpo = ze_mpo;
  return s;
}

// With Subfolder 3 the input sits in zl. Each partner swaps both the folder marker and the name
// marker, and the ze_mpo partner also takes the .mpo extension: img_0001_zl.jpg becomes
// img_0001_ze.mpo.
TEST(PartnerDerivation, LeftViewFileGivesEveryPartnerOfThePicture) {
  PartnerPaths p;
  PartnerCheck c = derive_partners("/shoot/zl/img_0001_zl.jpg", with(3, 1, 1, 1, 1), p);
  ASSERT_EQ(c.message, 0);
  EXPECT_EQ(p.path[PartnerZa], "/shoot/za/img_0001_za.jpg");
  EXPECT_EQ(p.path[PartnerZl], "/shoot/zl/img_0001_zl.jpg");
  EXPECT_EQ(p.path[PartnerZr], "/shoot/zr/img_0001_zr.jpg");
  EXPECT_EQ(p.path[PartnerZs], "/shoot/zs/img_0001_zs.jpg");
  EXPECT_EQ(p.path[PartnerZeMpo], "/shoot/ze_mpo/img_0001_ze.mpo");
  for (bool found : p.found) EXPECT_TRUE(found);
}

// Subfolder 5 rates the ze_mpo folder, so the swap runs the other way: _ze.mpo turns back into
// _za.jpg, _zl.jpg and so on, and the input stays as its own ze_mpo partner.
TEST(PartnerDerivation, MpoFileGivesJpegPartnersAndItself) {
  PartnerPaths p;
  ASSERT_EQ(derive_partners("/shoot/ze_mpo/img_0001_ze.mpo", with(5, 1, 1, 1, 1), p).message, 0);
  EXPECT_EQ(p.path[PartnerZa], "/shoot/za/img_0001_za.jpg");
  EXPECT_EQ(p.path[PartnerZl], "/shoot/zl/img_0001_zl.jpg");
  EXPECT_EQ(p.path[PartnerZr], "/shoot/zr/img_0001_zr.jpg");
  EXPECT_EQ(p.path[PartnerZs], "/shoot/zs/img_0001_zs.jpg");
  EXPECT_EQ(p.path[PartnerZeMpo], "/shoot/ze_mpo/img_0001_ze.mpo");
}

TEST(PartnerDerivation, OnlyTheLastMarkerIsReplaced) {
  PartnerPaths p;
  // The name holds _zl. twice and only the second is swapped. With Sort_zs at 0, no zs partner is
  // marked found.
  ASSERT_EQ(derive_partners("/shoot/zl/a_zl.b_zl.jpg", with(3, 1, 1, 0, 0), p).message, 0);
  EXPECT_EQ(p.path[PartnerZa], "/shoot/za/a_zl.b_za.jpg");
  EXPECT_EQ(p.path[PartnerZr], "/shoot/zr/a_zl.b_zr.jpg");
  EXPECT_FALSE(p.found[PartnerZs]);
}

TEST(PartnerDerivation, AnaglyphFolderIsItsOwnZaPartner) {
  PartnerPaths p;
  ASSERT_EQ(derive_partners("/shoot/za/x_za.tif", with(2, 1, 0, 0, 0), p).message, 0);
  EXPECT_EQ(p.path[PartnerZa], "/shoot/za/x_za.tif");
}

TEST(PartnerDerivation, NameMarkersOfTwoKindsFailTheNameCheck) {
  PartnerPaths p;
  // Here _zs is followed by _ and the check passes; with _zs. in the next name the same settings
  // fail.
  EXPECT_EQ(derive_partners("/shoot/zl/x_zs_zl.jpg", with(3, 0, 0, 1, 0), p).message, 0);
  PartnerCheck c = derive_partners("/shoot/zl/x_zs._zl.jpg", with(3, 0, 0, 1, 0), p);
  EXPECT_EQ(c.message, 523);
  EXPECT_EQ(c.code, 22);  // zs kind, name step, Subfolder 3
}

// Every kind, step and checked Subfolder has its own code, 1 to 32.
TEST(PartnerDerivation, EachFailedCheckHasItsOwnCode) {
  const char* folder[] = {"", "", "/za/", "/zl/", "/zs/", "/ze_mpo/"};
  const char* named[] = {"", "", "img_za.jpg", "img_zl.jpg", "img_zs.jpg", "img_ze.mpo"};
  // For ze_mpo the unnamed file keeps _ze but has an upper-case MPO extension, which still fails
  // the name step.
  const char* unnamed[] = {"", "", "img.jpg", "img.jpg", "img.jpg", "img_ze.MPO"};
  std::set<int> codes;
  // kind selects the one switch turned on (0 za, 1 zlr, 2 zs, 3 ze_mpo) and sub selects the rated
  // folder. For example, kind 2 with sub 3 gives folder code 8*2+3-1 = 18 and name code 22, as in
  // the test above.
  for (int kind = 0; kind < 4; ++kind) {
    for (int sub = 2; sub <= 5; ++sub) {
      SorterSettings s = with(sub, kind == 0, kind == 1, kind == 2, kind == 3);
      PartnerPaths p;
      // A second folder marker above the rated folder fails the folder step.
      PartnerCheck c = derive_partners(std::string("/zr/shoot") + folder[sub] + named[sub], s, p);
      EXPECT_EQ(c.message, 523);
      EXPECT_EQ(c.code, 8 * kind + sub - 1);
      codes.insert(c.code);
      // A name without the rated folder's marker fails the name step.
      c = derive_partners(std::string("/shoot") + folder[sub] + unnamed[sub], s, p);
      EXPECT_EQ(c.message, 523);
      EXPECT_EQ(c.code, 8 * kind + 4 + sub - 1);
      codes.insert(c.code);
    }
  }
  // Thirty-two distinct codes whose lowest is 1 and highest is 32 fill the range with no gap.
  EXPECT_EQ(codes.size(), 32u);
  EXPECT_EQ(*codes.begin(), 1);
  EXPECT_EQ(*codes.rbegin(), 32);
}

TEST(PartnerDerivation, RightViewNeedsBothLeftMarkers) {
  std::string zr;
  // derive_zr returns 0 on success, and a different message number when the name marker is missing
  // than when the folder marker is missing.
  EXPECT_EQ(derive_zr("/a/zl/b_zl.jpg", zr), 0);
  EXPECT_EQ(zr, "/a/zr/b_zr.jpg");
  EXPECT_EQ(derive_zr("/a/zl/b.jpg", zr), 738);
  EXPECT_EQ(derive_zr("/a/b_zl.jpg", zr), 746);
}

TEST(PartnerDerivation, UncheckedFoldersDeriveOnlyWhereMarkersAre) {
  SorterSettings s = with(1, 1, 1, 0, 0);
  PartnerPaths p;
  // Subfolder 1 skips the checks, and the doubled slash is kept in each derived path.
  ASSERT_EQ(derive_partners("/x/zl//a_zl.jpg", s, p).message, 0);
  EXPECT_EQ(p.path[PartnerZa], "/x/za//a_za.jpg");
  EXPECT_EQ(p.path[PartnerZr], "/x/zr//a_zr.jpg");

  // The next image has no name marker: nothing of the earlier image is kept.
  ASSERT_EQ(derive_partners("/x/zl//b.jpg", s, p).message, 0);
  for (bool found : p.found) EXPECT_FALSE(found);
  EXPECT_EQ(p.path[PartnerZa], "");

  // No marker at all (Subfolder 0): no partner, and no right-partner failure.
  s.Subfolder = 0;
  ASSERT_EQ(derive_partners("/x//c.jpg", s, p).message, 0);
  for (bool found : p.found) EXPECT_FALSE(found);
}

}  // namespace
