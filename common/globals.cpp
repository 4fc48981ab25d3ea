/*
 * Defines the shared globals and builds paths inside the application data folder.
 */
#include "common/globals.h"

int Language = 0;
std::FILE* messagefile = nullptr;
std::string theappdata;

std::string appdata_path(const char* name) { return theappdata + "/Veldra Rating/" + name; }
