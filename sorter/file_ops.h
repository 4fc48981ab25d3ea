// The sorter's file operations: every target file goes through func_exif,
// func_copy or func_rename, each writing one message per attempt.
#pragma once

#include <string>

#include "platform/platform.h"

// True when the path is a regular file that can be opened for reading.
bool file_exist(const char* path);

// Why a file of this kind is not worked on, in the current language (kind
// and error as platform::examine_file gives them; not for Regular).
std::string file_kind_reason(platform::FileKind kind, int error);

// Copies source to target byte for byte through a scratch file beside the
// target: a failed copy leaves no partial file and never harms a target that
// existed before. True when every byte arrived.
bool copyFile(const char* source, const char* target);

// Writes the rating into the file (nothing when enabled is 0).
void func_exif(const std::string& exiftool, int enabled, int rating, const std::string& path);

// Copies or moves the file into the folder `name` created inside the
// folder that `folder_part` names ("/" = the folder that holds the file,
// "/s/" = the s folder, ...). Nothing when enabled is 0.
void func_copy(int enabled, const std::string& path, const char* folder_part, const char* name);
void func_rename(int enabled, const std::string& path, const char* folder_part, const char* name);
