// The sorter's file operations: every target file goes through func_exif,
// func_copy or func_rename, each writing one message per attempt.
#pragma once

#include <string>

// True when the file can be opened for reading (a folder is no file).
bool file_exist(const char* path);

// Copies source to target byte for byte (target created or truncated).
// True when every byte arrived; a failed copy leaves no partial target.
bool copyFile(const char* source, const char* target);

// Writes the rating into the file (nothing when enabled is 0).
void func_exif(const std::string& exiftool, int enabled, int rating, const std::string& path);

// Copies or moves the file into the folder `name` created inside the
// folder that `folder_part` names ("/" = the folder that holds the file,
// "/s/" = the s folder, ...). Nothing when enabled is 0.
void func_copy(int enabled, const std::string& path, const char* folder_part, const char* name);
void func_rename(int enabled, const std::string& path, const char* folder_part, const char* name);
