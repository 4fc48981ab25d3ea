// The ratings of the images one MinRating search looks at. The first is read
// alone, as before; the search then reads ahead along its direction in
// groups of 2, 4, 8 ... images, each group in one exiftool command, so that a
// search that settles at once costs one read and a long one a few commands.
// A group has a short bound of its own: when it passes that (exiftool held
// by an image the search may not even need), the search reads the images it
// asks for one at a time, each with the read bound of a single read. What
// reaches the terminal is what reading each image alone as the search asks
// for it prints: an image's error lines each time it is asked for, none for
// an image read ahead that the search never asks for.
#pragma once

#include <unordered_map>

#include "common/rating_batch.h"
#include "viewer/viewer.h"

class CandidateRatings {
 public:
  CandidateRatings(Viewer& viewer, bool forward);

  // The rating of image `index`, read as the rating bridge reads it; -1 when
  // it cannot be read. Prints the read's error lines.
  int rating(int index);

  // Leaves image_rating.txt holding the output of the read of the last image
  // asked for, as if every image asked for had been read alone in turn.
  void finish();

 private:
  // The image the search looks at after `index`; 0 when it stops there.
  int after(int index) const;
  bool was_read(int index) const;
  void read_from(int index);

  Viewer& viewer_;
  bool forward_;
  // By index, the answers of the images read (asked for or ahead): the
  // rating, the output for finish and the error lines.
  std::unordered_map<int, RatingAnswer> answers_;
  std::size_t group_ = 1;  // size of the next read
  bool stalled_ = false;   // a group passed its bound: one at a time
  int last_ = 0;           // the image asked for last
};
