// The split of one exiftool command's output into each image's rating read
// output, on any bytes. The first byte gives the number of images, the rest
// is the output, with the terminator below (the seeds carry it).
#include "common/rating_batch.h"
#include "fuzz/fuzz_support.h"

namespace {

const std::string terminator = "{veldra-rating-4711}";

std::string record(std::size_t k, const std::string& value) {
  const std::string seq = std::to_string(k);
  return seq + terminator + value + terminator + seq + terminator;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t images = data[0];
  const std::string output(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> values;
  if (!split_rating_batch(output, terminator, images, values)) return 0;

  // One value per image, none holding the terminator, all taken from the output.
  FUZZ_CHECK(values.size() == images);
  std::size_t taken = 0;
  for (const std::string& v : values) {
    FUZZ_CHECK(v.find(terminator) == std::string::npos);
    taken += v.size();
  }
  FUZZ_CHECK(taken <= output.size());

  // The values, each written back as a record with a value, split the same.
  std::string again;
  for (std::size_t k = 0; k < values.size(); ++k) again += record(k, values[k]);
  std::vector<std::string> values_again;
  FUZZ_CHECK(split_rating_batch(again, terminator, images, values_again));
  FUZZ_CHECK(values_again == values);
  return 0;
}
