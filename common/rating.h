// The rating bridge: the only way either program reads or writes an image's
// XMP:Rating, through exiftool.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Reads the image's rating into *rating. 0: the tool ran and *rating holds
// the number it printed (0 when it printed none). 1: the tool failed and
// *rating is unchanged. Ends the process (status 0) when the output file
// cannot be opened.
int ReadRating(const std::string& exiftool, const std::string& image, int* rating);

// Writes the rating into the image. 0: the tool succeeded; 1: it failed.
int WriteRating(const std::string& exiftool, const std::string& image, int rating);

// exiftool would wait for good on a named pipe, and in a folder it would
// read every file inside as this image's: it is given only a regular file,
// or a path with nothing there (which it reports itself).
bool may_hand_to_exiftool(const std::string& image);

// exiftool writes an image through a scratch copy "<image>_exiftool_tmp"
// beside it, which it renames over the image. One left behind (exiftool
// killed meanwhile) makes every later write to the image fail. Its path when
// one is there, else "".
std::string exiftool_scratch_file(const std::string& image);

// image_rating.txt, where a rating read leaves the tool's output, opened in
// `mode` (a read opens it "we", emptying it before the tool runs); null when
// it cannot be opened.
using RatingOutputFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
RatingOutputFile open_rating_output(const char* mode);

// Ends a read's use of that file: writes the tool's output into it, cuts it
// there and closes it. After a read that succeeded (status 0) the file must
// also open for reading; when it does not, the process ends with status 0,
// the sorter reporting that and handing its messages over first.
void finish_rating_output(RatingOutputFile file, const std::string& output, int status);

// The rating in the tool's read output: the number at the start of its
// first line (at most 255 characters), 0 when there is none.
int parse_rating_output(const std::string& output);

// The argument vectors of the two exiftool calls (an image path beginning
// with '-' is passed as "./<path>" so it cannot read as an option).
std::vector<std::string> rating_read_argv(const std::string& exiftool, const std::string& image);
std::vector<std::string> rating_write_argv(const std::string& exiftool, const std::string& image,
                                           int rating);
