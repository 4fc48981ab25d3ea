// Reading ahead the ratings of a MinRating search's candidates.
#include "viewer/candidate_ratings.h"

#include <string>
#include <vector>

#include "common/exiftool_session.h"

namespace {

// The largest group: a few hundred small images take exiftool a fraction of
// a second, so a long search still passes its images in a few commands.
const std::size_t kLargestGroup = 256;

}  // namespace

CandidateRatings::CandidateRatings(Viewer& viewer, bool forward)
    : viewer_(viewer), forward_(forward) {}

int CandidateRatings::after(int index) const {
  if (forward_) {
    if (index < viewer_.table.n) return index + 1;
    return viewer_.autoplay.on ? 1 : 0;  // only autoplay wraps to the first image
  }
  // A backward search never goes below StartwithImage.
  return index > viewer_.settings.StartwithImage ? index - 1 : 0;
}

void CandidateRatings::read_from(int index) {
  // The first read costs what it always cost: the image alone. After a group
  // that passed its bound, only the image asked for, with the read bound of
  // a single read: nothing more is read before it is needed. No read writes
  // image_rating.txt: finish does.
  const std::size_t size = stalled_ ? 1 : group_;
  std::vector<int> indexes;
  std::vector<std::string> paths;
  for (int i = index; i != 0 && !was_read(i) && indexes.size() < size; i = after(i)) {
    indexes.push_back(i);
    paths.push_back(viewer_.table.path[i]);
    if (after(i) == index) break;  // the whole round
  }
  const std::vector<RatingAnswer> answers =
      read_ratings(viewer_.exiftool, paths, size == 1 ? ReadNeed::Now : ReadNeed::Ahead);
  for (std::size_t k = 0; k < indexes.size(); ++k) {
    if (answers[k].pending)
      stalled_ = true;
    else
      answers_[indexes[k]] = answers[k];
  }
  if (group_ < kLargestGroup) group_ *= 2;
}

bool CandidateRatings::was_read(int index) const { return answers_.count(index) != 0; }

int CandidateRatings::rating(int index) {
  if (!was_read(index)) read_from(index);
  // A group that passed its bound left it unread: now it is read alone,
  // which always gives an answer.
  if (!was_read(index)) read_from(index);
  last_ = index;
  const RatingAnswer& a = answers_.at(index);
  // Read alone now, the image would print them now.
  show_error_lines(a.errors);
  return a.status == 0 ? a.rating : -1;
}

void CandidateRatings::finish() {
  if (last_ == 0) return;
  keep_rating_output(answers_.at(last_));
}
