// The viewer's settings: the twelve keys of the parameter file.
#pragma once

#include <istream>

#include "viewer/viewer.h"

// Reads the keys in their fixed order (Language first, into the global
// `Language`), each with the default and a warning when missing. A key error
// that the reader treats as fatal ends the process.
void read_settings(std::istream& parameters, ViewerSettings& settings);

// Appends the '/' that PathofImages lacks. False when the result would not
// fit the 255 characters of a path (nothing is changed then).
bool complete_pathofimages(std::string& path);
