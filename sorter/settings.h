// The sorter's settings, read once from the parameter file.
#pragma once

#include <istream>
#include <string>

// Where the rated images lie below PathofImages, and the markers they carry.
enum SubfolderCode { RootAuto = 0, RootMono = 1, FolderZa = 2, FolderZl = 3, FolderZs = 4, FolderZeMpo = 5 };

// Where the originals lie.
enum SortOrgCode {
  NoOriginals = 0,
  OriginalsInPath = 1,
  OriginalsInPathAlt = 2,
  OriginalsInS = 3,
  OriginalsInLR = 4,
};

// What is done per rated image.
enum MovingOptionCode {
  RatingTransfer = 0,
  CopyByRating = 1,
  MoveByRating = 2,
  CopyTopClass = 3,
  MoveTopClass = 4,
  CopyThreeClasses = 5,
  MoveThreeClasses = 6,
};

struct SorterSettings {
  int VerboseMode = 1;
  std::string PathofImages = "./";
  int Subfolder = RootMono;
  int Sort_org = NoOriginals;
  int Sort_za = 0;
  int Sort_zlr = 0;
  int Sort_zs = 0;
  int Sort_ze_mpo = 0;
  int LowerThreshold = 0;
  int UpperThreshold = 1;
  int MovingOption = RatingTransfer;
};

// Reads the twelve keys in their fixed order; `Language` is stored in the
// global as soon as it has been read. PathofImages is returned as written.
void read_settings(std::istream& params, SorterSettings& settings);

// The rated folder below PathofImages: "" for 0 and 1, else "za", "zl", "zs", "ze_mpo".
const char* subfolder_name(int subfolder);
