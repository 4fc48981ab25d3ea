// Reading the ratings of many images through few exiftool commands, each
// image's result the same as its own rating read (ReadRating) would give.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What one rating read gives: the tool's status, the rating parsed from its
// output (only meaningful with status 0), the output itself, which the read
// leaves in image_rating.txt, and the error lines the read prints.
struct RatingAnswer {
  int status = 127;
  int rating = 0;
  std::string output;
  std::string errors;
  // Not read: the command that named it passed its time bound.
  bool pending = false;
};

// When the answers are needed. Now: each command has the read bound of a
// single read. Ahead: the reads come before their answers are needed, and
// may not keep the caller waiting for an image it turns out not to need:
// each command has a short bound in proportion to its images, and once one
// passes it the call reads nothing more; the images left unread are pending.
enum class ReadNeed { Now, Ahead };

// The answers of the images' rating reads, in their order. Files that are
// not regular files are never handed to exiftool and fail, as in a single
// read; when image_rating.txt cannot be opened for writing every read fails
// without running the tool. image_rating.txt itself is left as it was, and
// nothing reaches the terminal: each answer holds its image's error lines
// as its own read prints them, for show_error_lines when the answer is used.
std::vector<RatingAnswer> read_ratings(const std::string& exiftool, const std::vector<std::string>& images,
                                       ReadNeed need);

// Leaves image_rating.txt holding the answer's output, as the read that gave
// it would have; with status 0 the file must also be readable, else the
// process ends as ReadRating ends it. False when the file cannot be written.
bool keep_rating_output(const RatingAnswer& answer);

// The one exiftool command that reads the images' ratings: each printed value
// is followed by the terminator, and each image prints its sequence number
// in the command (from 0), its XMP:Rating when it has one, and its sequence
// number again.
std::vector<std::string> rating_batch_argv(const std::string& exiftool, const std::string& terminator,
                                           const std::vector<std::string>& images);

// Splits that command's output into each image's read output (what the
// single read prints: the value, or nothing). False unless the output holds
// exactly one clean record for each of the `images` images, in order.
bool split_rating_batch(const std::string& output, const std::string& terminator, std::size_t images,
                        std::vector<std::string>& values);
