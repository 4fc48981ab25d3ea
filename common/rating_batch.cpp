// Many rating reads in few exiftool commands.
//
// One command names many images; exiftool prints, for each, its sequence
// number, its XMP:Rating as the single read prints it (-b: the bare value,
// nothing when there is none) and its sequence number again, every value
// followed by a terminator that holds a random number no image can predict.
// -e (no composite tags) only saves time: XMP:Rating is never one. A command
// whose status is not 0 (some image failed, or was missing) or whose output
// is not exactly one clean record per image, or that printed error lines, is
// split in two and each half read again, down to the single read of one
// image, so that every image ends with the answer and the error lines its
// own read gives. The error lines of a command of several images are
// dropped: they are those of single reads that follow. A command that passes
// its time bound tells nothing of which image held it: its images, and in a
// read ahead every image not read yet, stay pending.
#include "common/rating_batch.h"

#include <utility>

#include "common/exiftool_session.h"
#include "common/rating.h"
#include "platform/platform.h"

namespace {

std::string random_terminator() { return "{veldra-rating-" + std::to_string(unpredictable_number()) + "}"; }

// A read ahead's bound: several times what exiftool takes on a shoot's
// images on a local disk (256 in about 0.2 s), with time to start a fresh
// exiftool first. Far below the read bound, so that an image that holds
// exiftool costs a search little more than reading one image at a time.
const int kAheadBaseMs = 1000;
const int kAheadPerImageMs = 4;

// The bound of a command that reads `images` images ahead.
int read_ahead_bound_ms(std::size_t images) {
  return kAheadBaseMs + kAheadPerImageMs * static_cast<int>(images < 10000 ? images : 10000);
}

RatingAnswer answer_of(const ToolAnswer& tool) {
  RatingAnswer a;
  a.status = tool.status;
  a.output = tool.output;
  a.errors = tool.errors;
  if (a.status == 0) a.rating = parse_rating_output(a.output);
  return a;
}

struct GroupRead {
  const std::string& exiftool;
  const std::vector<std::string>& images;
  ReadNeed need;
  std::string terminator;
  bool timed_out = false;  // a command passed its bound
};

// Runs one command that reads `count` images; status kTimedOut when it
// passed its bound.
ToolAnswer run_read(GroupRead& r, const std::vector<std::string>& argv, std::size_t count) {
  const int bound = r.need == ReadNeed::Ahead ? read_ahead_bound_ms(count) : 0;
  ToolAnswer answer = run_exiftool(argv, ExiftoolCommand::Read, count, bound, ErrorLines::Kept);
  if (answer.status == platform::kTimedOut) r.timed_out = true;
  return answer;
}

// Reads the images at `which` into answers: in one command, or by halves.
void read_group(GroupRead& r, const std::vector<std::size_t>& which, std::vector<RatingAnswer>& answers) {
  if (which.empty()) return;
  if (r.timed_out && r.need == ReadNeed::Ahead) {
    // Nothing more before need: the caller reads what it needs alone.
    for (std::size_t k : which) answers[k].pending = true;
    return;
  }
  if (which.size() == 1) {
    const ToolAnswer single = run_read(r, rating_read_argv(r.exiftool, r.images[which[0]]), 1);
    // Needed now, it fails as a single read past its bound does.
    if (single.status == platform::kTimedOut && r.need == ReadNeed::Ahead)
      answers[which[0]].pending = true;
    else
      answers[which[0]] = answer_of(single);
    return;
  }
  std::vector<std::string> group;
  for (std::size_t k : which) group.push_back(r.images[k]);
  const ToolAnswer batch = run_read(r, rating_batch_argv(r.exiftool, r.terminator, group), group.size());
  if (batch.status == platform::kTimedOut) {
    // One image held exiftool, but which one is not known. Halving would
    // wait out the bound again at every level: the images stay unread, for
    // the caller to read one at a time as it needs them.
    for (std::size_t k : which) answers[k].pending = true;
    return;
  }
  std::vector<std::string> values;
  if (batch.status == 0 && batch.errors.empty() &&
      split_rating_batch(batch.output, r.terminator, group.size(), values)) {
    for (std::size_t k = 0; k < which.size(); ++k)
      answers[which[k]] = answer_of(ToolAnswer{0, values[k], ""});
    return;
  }
  const std::size_t half = which.size() / 2;
  read_group(r, std::vector<std::size_t>(which.begin(), which.begin() + half), answers);
  read_group(r, std::vector<std::size_t>(which.begin() + half, which.end()), answers);
}

}  // namespace

std::vector<std::string> rating_batch_argv(const std::string& exiftool, const std::string& terminator,
                                           const std::vector<std::string>& images) {
  // The first -sep joins the items of a list: a line end, as the single read
  // prints them with -b (exiftool reads the two characters \n in it as a line
  // end, on its command line and in its argument stream alike); the second
  // ends every value printed with -b.
  std::vector<std::string> argv{exiftool, "-b", "-n", "-q", "-q", "-fast", "-e", "-sep", "\\n",
                                "-sep", terminator, "-FileSequence", "-XMP:Rating", "-FileSequence"};
  // Each operand as the single read passes it.
  for (const std::string& image : images) argv.push_back(rating_read_argv(exiftool, image).back());
  return argv;
}

bool split_rating_batch(const std::string& output, const std::string& terminator, std::size_t images,
                        std::vector<std::string>& values) {
  values.clear();
  if (terminator.empty()) return false;
  std::vector<std::string> tokens;
  std::size_t from = 0;
  while (from < output.size()) {
    const std::size_t end = output.find(terminator, from);
    if (end == std::string::npos) return false;  // a value without its terminator
    tokens.push_back(output.substr(from, end - from));
    from = end + terminator.size();
  }
  // A record: "k", the value when there is one, "k"; the next record begins
  // with "k+1". The two readings exclude each other: without a value the
  // token after the second "k" is "k+1" or the end, with one it is "k".
  std::size_t p = 0;
  for (std::size_t k = 0; k < images; ++k) {
    const std::string seq = std::to_string(k), next = std::to_string(k + 1);
    auto at = [&](std::size_t q, const std::string& text) { return q < tokens.size() && tokens[q] == text; };
    auto boundary = [&](std::size_t q) {
      return k + 1 == images ? q == tokens.size() : at(q, next);
    };
    if (!at(p, seq)) return false;
    const bool bare = at(p + 1, seq) && boundary(p + 2);
    const bool valued = at(p + 2, seq) && boundary(p + 3);
    if (bare == valued) return false;
    values.push_back(bare ? std::string() : tokens[p + 1]);
    p += bare ? 2 : 3;
  }
  return p == tokens.size();
}

std::vector<RatingAnswer> read_ratings(const std::string& exiftool, const std::vector<std::string>& images,
                                       ReadNeed need) {
  std::vector<RatingAnswer> answers(images.size());
  // A single read opens the output file first and fails without running the
  // tool when it cannot; opened here without emptying it.
  if (!open_rating_output("ae")) return answers;
  std::vector<std::size_t> which;
  // The others fail with no output, as in the single read.
  for (std::size_t k = 0; k < images.size(); ++k)
    if (may_hand_to_exiftool(images[k])) which.push_back(k);
  GroupRead r{exiftool, images, need, random_terminator()};
  read_group(r, which, answers);
  return answers;
}

bool keep_rating_output(const RatingAnswer& answer) {
  RatingOutputFile file = open_rating_output("we");
  if (!file) return false;
  finish_rating_output(std::move(file), answer.output, answer.status);
  return true;
}
