// The image file names both programs take from a listing.
#pragma once

// True when the name's tail from its last '.' is one of the sixteen accepted
// extensions (exact case: ".jpg" and ".JPG" count, ".Jpg" does not).
bool accepted_extension(const char* name);
