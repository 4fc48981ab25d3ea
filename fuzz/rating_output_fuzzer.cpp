// The parse of exiftool's rating output (image_rating.txt) on any bytes.
#include <cctype>

#include "common/rating.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const int rating = parse_rating_output(bytes);
  // No digit in the first line: no number, rating 0.
  const std::size_t line_end = bytes.find('\n');
  const std::string line = bytes.substr(0, line_end);
  bool digit = false;
  for (char c : line) digit = digit || std::isdigit(static_cast<unsigned char>(c));
  if (!digit) FUZZ_CHECK(rating == 0);
  return 0;
}
