// The rating bridge to exiftool.
#include "common/rating.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "common/exiftool_session.h"
#include "common/globals.h"
#include "common/messages.h"
#include "common/profile.h"
#include "platform/platform.h"

static std::string as_operand(const std::string& image) {
  // exiftool would read a leading '-' as an option.
  return (!image.empty() && image[0] == '-') ? "./" + image : image;
}

std::vector<std::string> rating_read_argv(const std::string& exiftool, const std::string& image) {
  return {exiftool, "-XMP:Rating", "-b", "-n", "-q", "-q", "-fast", as_operand(image)};
}

std::vector<std::string> rating_write_argv(const std::string& exiftool, const std::string& image,
                                           int rating) {
  return {exiftool, "-XMP:Rating=" + std::to_string(rating), "-overwrite_original", "-q", "-q",
          "-fast", as_operand(image)};
}

// The number at the start of the tool's output, 0 when there is none. A
// number beyond int is held at INT_MIN or INT_MAX, so it stays out of range
// instead of wrapping into a valid rating.
static int parse_rating(const std::string& line) {
  char* end = nullptr;
  long long value = std::strtoll(line.c_str(), &end, 10);
  if (end == line.c_str()) return 0;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int parse_rating_output(const std::string& output) {
  std::istringstream in(output);
  std::string line;
  int c;
  while (line.size() < 255 && (c = platform::text_getc(in)) != EOF && c != '\n')
    line.push_back(static_cast<char>(c));
  return parse_rating(line);
}

bool may_hand_to_exiftool(const std::string& image) {
  int error = 0;
  return platform::examine_file(image, &error) != platform::FileKind::NotRegular;
}

// Anything exiftool may not be given fails as the tool would fail.
static ToolAnswer run_on_file(const std::vector<std::string>& argv, const std::string& image,
                              ExiftoolCommand kind) {
  if (!may_hand_to_exiftool(image)) return ToolAnswer{};
  return run_exiftool(argv, kind);
}

RatingOutputFile open_rating_output(const char* mode) {
  return RatingOutputFile(std::fopen(appdata_path("image_rating.txt").c_str(), mode), std::fclose);
}

void finish_rating_output(RatingOutputFile file, const std::string& output, int status) {
  std::fwrite(output.data(), 1, output.size(), file.get());
  platform::cut_file_here(file.get());
  file.reset();
  if (status != 0) return;
  std::ifstream in(appdata_path("image_rating.txt"));
  if (!in) {
    const ProgramProfile& p = program_profile();
    if (p.report_bridge_failures) {
      write_message(p.msg_output_unreadable);
      message_handover();
    }
    std::exit(0);
  }
}

int ReadRating(const std::string& exiftool, const std::string& image, int* rating) {
  const ProgramProfile& p = program_profile();
  // As with a redirection: the file is emptied before the tool runs, and a
  // tool whose output cannot go there counts as failed without running.
  ToolAnswer answer;
  if (RatingOutputFile file = open_rating_output("we")) {
    answer = run_on_file(rating_read_argv(exiftool, image), image, ExiftoolCommand::Read);
    finish_rating_output(std::move(file), answer.output, answer.status);
  }
  if (answer.status != 0) {
    if (p.report_bridge_failures) {
      // The message file stays open: the caller goes on writing this image's
      // messages and hands the file over itself.
      write_message(p.msg_read_failed);
      make_readyflag();
    }
    return 1;
  }
  // The other program rewrites the same file while it reads ratings, so the
  // rating comes from the answer this program received, not from the file.
  *rating = parse_rating_output(answer.output);
  return 0;
}

int WriteRating(const std::string& exiftool, const std::string& image, int rating) {
  const ProgramProfile& p = program_profile();
  ToolAnswer answer =
      run_on_file(rating_write_argv(exiftool, image, rating), image, ExiftoolCommand::Write);
  std::fwrite(answer.output.data(), 1, answer.output.size(), stdout);  // where the tool's own went
  if (answer.status == 0) return 0;
  if (p.report_bridge_failures) {
    write_message(p.msg_write_failed);
    make_readyflag();
  }
  return 1;  // lets the sorter avoid reporting a failed write as done
}

std::string exiftool_scratch_file(const std::string& image) {
  std::string scratch = image + "_exiftool_tmp";
  return platform::path_exists(scratch) ? scratch : std::string();
}
