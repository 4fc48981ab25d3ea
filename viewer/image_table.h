// The image table: the folder listing with its filter, and the rating CSV
// that keeps each image's rating and note between runs.
#pragma once

#include "common/extensions.h"  // accepted_extension

#include <cstddef>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "viewer/viewer.h"

// The largest number of images one run can hold.
constexpr int kMaxImages = 9999;

// Lists the image folder into the image table, then checks the count
// (clamping StartwithImage), reports it, closes the list file and the message
// file. Every listing error writes its message and ends the process (status 1).
void list_images(Viewer& viewer);

// How reading the image list file ended: every line taken, or the fault
// that stops the run.
enum class ListingEnd {
  Complete,
  NameTooLong,         // a listed name of 256 or more characters
  RelativeWithDots,    // a relative PathofImages holding ".."
  RelativeWithoutDot,  // a relative PathofImages without any '.'
  TooManyImages,       // a 10000th accepted image
  PathTooLong,         // an image path beyond 255 characters (`path`)
};
struct ListingStop {
  ListingEnd end = ListingEnd::Complete;
  std::string path;
};

// Reads the open image list file line by line up to the first empty line,
// filters the names (message 847 for an unsupported one) and fills the
// path column from index 1 on, setting the count n to the images taken.
// Touches the file system only to test whether a listed name is a folder.
ListingStop read_image_list(std::FILE* list, const ViewerSettings& settings, ImageTable& table);

// Removes leading and trailing blanks in place; returns the remaining length.
int del_lead_tailor(char* text);

// The part of a path after its last '/'.
std::string file_name_of(const std::string& path);

// "<PathofImages>veldra_rating.csv" (PathofImages ends in '/').
std::string rating_csv_path(const std::string& pathofimages);

// Sizes the rating and note columns for the n images of the table and sets
// every rating to -1 and every note to "".
void reserve_columns(ImageTable& table);

// The longest note taken from the rating CSV: far more than the note dialog
// takes (kNoteLimit), so a note typed into the file by hand fits as well.
constexpr std::size_t kLongestCsvNote = 4096;

// The longest rating CSV line read; the rest of a longer line is passed
// over. It holds every line the rewrite writes: an index of four digits, a
// name of 255 characters, a rating of four, the three separators and the
// longest note.
constexpr std::size_t kLongestCsvLine = 4 + 2 + 255 + 2 + 4 + 2 + kLongestCsvNote;

// Takes ratings and notes from the rating CSV for the listed images, each
// line going to the image of its file name (see RatingCsvMatches). Only a
// regular file is read (a link to one is followed): a missing one, a pipe or
// a device changes nothing.
void read_rating_csv(const std::string& csv_path, ImageTable& table);

// What the lines read so far have given. A line goes to the listed image of
// its file name, whatever its index, so that the notes survive a picture
// taken out of the folder. When a name comes on several lines (a file edited
// or joined by hand, or a name holding ';', whose name field stops at the
// ';' and so reads as a shorter name that sorts before it), a line whose
// index matches as well wins: it is what the last rewrite wrote for this
// image, and among such lines the last counts, as it always did. Otherwise
// the first line of the name wins: the rewrite writes each image once, in
// listing order, so before the line of any longer name.
enum class CsvMatch : unsigned char { None, ByName, ByIndexAndName };
struct RatingCsvMatches {
  std::unordered_map<std::string, int> index_of;  // listed file name -> index
  std::vector<CsvMatch> taken;                    // per index: how its values were found
};
RatingCsvMatches rating_csv_matches(const ImageTable& table);

// One line of the rating CSV, as the reader takes it.
void take_rating_csv_line(const std::string& line, ImageTable& table, RatingCsvMatches& matches);
// One line on its own, as the first line of a file.
void take_rating_csv_line(const std::string& line, ImageTable& table);

// Rewrites the rating CSV from the table, one line per image. A link is
// followed, the file's mode kept; the old file survives every failure as far
// as the system allows (platform::rewrite_file says how).
platform::RewriteResult write_rating_csv(const std::string& csv_path, const ImageTable& table);
