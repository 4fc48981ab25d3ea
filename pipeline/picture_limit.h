// The largest picture the pair loader decodes. A damaged file can claim up
// to 65535 x 65535 pixels in a header of a few bytes; decoding it would take
// seconds and gigabytes before showing garbage, so the size is read from the
// header first and such pictures are refused.
#pragma once

#include <FreeImage.h>

#include <cstdint>

namespace pipeline {

// Per view the picture holds: above every camera sensor in use (the largest
// medium-format backs have about 150 megapixels), far below what a damaged
// header can claim. A 160-megapixel view takes 480 MB at 24 bits.
constexpr uint64_t kMaxPixelsPerView = 160000000;

// Reads the size of the picture at `path` from its header without decoding
// it. True when the picture, holding `views` views, may be decoded. A
// picture that is too large, or whose size its format cannot tell before
// decoding, is refused with one console line naming `shown_name`. False
// without a line when not even the header can be read: then there is
// nothing to decode anyway.
bool picture_size_allowed(FREE_IMAGE_FORMAT format, const char* path, int views, const char* shown_name);

}  // namespace pipeline
