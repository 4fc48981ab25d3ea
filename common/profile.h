// What differs between the two programs in the shared routines: message
// numbers, file names and how failures end. Each program installs its own
// profile at start-up with set_program_profile().
#pragma once

#include <cstddef>

struct MessageEntry {
  int number;
  const char* german;
  const char* english;
};

struct ReaderMessages {
  // read_int
  int int_too_long_head, int_too_long_line;
  int int_missing0_line, int_missing0_key;
  int int_missing1;
  int int_missing2_line, int_missing2_key, int_missing2_default;
  int int_empty_line;
  int int_range_head, int_range_value, int_range_limits;
  // read_char
  int char_too_long_head, char_too_long_line;
  int char_missing0_line, char_missing0_key;
  int char_missing1;
  int char_missing2_line, char_missing2_key, char_missing2_default;
  int char_noequal_line, char_noequal_text, char_noequal_default;
};

struct ProgramProfile {
  const char* source_name;  // in "%s, %d: error\n"
  int source_line;
  ReaderMessages reader;

  const char* message_file;    // name inside the application data folder
  const char* published_file;  // the sorter's .txt name; null for the viewer
  const char* readyflag_file;

  bool fatal_hands_over;           // fatal exits publish the message file first
  bool report_bridge_failures;     // the rating bridge writes messages
  int msg_read_failed;             // rating read command failed
  int msg_output_unreadable;       // image_rating.txt cannot be opened
  int msg_write_failed;            // rating write command failed

  const MessageEntry* catalogue;
  std::size_t catalogue_size;
};

extern const ProgramProfile viewer_profile;
extern const ProgramProfile sorter_profile;

void set_program_profile(const ProgramProfile* profile);
const ProgramProfile& program_profile();
