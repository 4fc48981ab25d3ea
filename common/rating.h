// The rating bridge: the only way either program reads or writes an image's
// XMP:Rating, through exiftool.
#pragma once

#include <string>
#include <vector>

// Reads the image's rating into *rating. 0: the tool ran and *rating holds
// the number it printed (0 when it printed none). 1: the tool failed and
// *rating is unchanged. Ends the process (status 0) when the output file
// cannot be opened.
int ReadRating(const std::string& exiftool, const std::string& image, int* rating);

// Writes the rating into the image. 0: the tool succeeded; 1: it failed.
int WriteRating(const std::string& exiftool, const std::string& image, int rating);

// exiftool writes an image through a scratch copy "<image>_exiftool_tmp"
// beside it, which it renames over the image. One left behind (exiftool
// killed meanwhile) makes every later write to the image fail. Its path when
// one is there, else "".
std::string exiftool_scratch_file(const std::string& image);

// The rating in the tool's read output: the number at the start of its
// first line (at most 255 characters), 0 when there is none.
int parse_rating_output(const std::string& output);

// The argument vectors of the two exiftool calls (an image path beginning
// with '-' is passed as "./<path>" so it cannot read as an option).
std::vector<std::string> rating_read_argv(const std::string& exiftool, const std::string& image);
std::vector<std::string> rating_write_argv(const std::string& exiftool, const std::string& image,
                                           int rating);
