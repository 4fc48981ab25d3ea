// The globals both programs share with the support routines.
#pragma once

#include <cstdio>
#include <string>

extern int Language;             // 0 German, 1 English; 0 until the key is read
extern std::FILE* messagefile;   // the open message file
extern std::string theappdata;   // base of the application data folder

// "<theappdata>/Veldra Rating/<name>"
std::string appdata_path(const char* name);
