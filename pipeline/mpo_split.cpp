#include "pipeline/mpo_split.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "pipeline/both_views.h"
#include "pipeline/picture_limit.h"
#include "platform/platform.h"

#ifndef VELDRA_CONTACT
#define VELDRA_CONTACT "(no contact address configured)"
#endif

namespace pipeline {

namespace {

const char kLeftSuffix[] = "_mpo_l.jpg";
const char kRightSuffix[] = "_mpo_r.jpg";

// Console lines go out at once so that they stay in order with whatever the
// caller prints.
#define CONSOLE(...)           \
  do {                         \
    std::printf(__VA_ARGS__);  \
    std::fflush(stdout);       \
  } while (0)

// The fields of the multi-picture header that the split needs.
struct MpHeader {
  uint64_t position = 0;  // P: file offset of the MP Endian field
  uint32_t image1_size = 0;
  uint32_t image2_size = 0;
  uint32_t image2_offset = 0;  // relative to P
};

// Reads `n` bytes as an unsigned number in the given byte order. Bytes that
// the file no longer holds count as 0.
uint32_t read_number(std::istream& in, int n, bool big_endian) {
  unsigned char bytes[4] = {0, 0, 0, 0};
  in.read(reinterpret_cast<char*>(bytes), n);
  uint32_t value = 0;
  for (int i = 0; i < n; ++i) {
    int shift = big_endian ? 8 * (n - 1 - i) : 8 * i;
    value |= static_cast<uint32_t>(bytes[i]) << shift;
  }
  return value;
}

void skip(std::istream& in, uint64_t n) {
  in.ignore(static_cast<std::streamsize>(std::min<uint64_t>(n, INT64_MAX)));
}

// Finds the MPF identifier behind the first APP2 marker and reads the
// header fields behind it. False when the file holds no MPF identifier.
bool read_mp_header(std::istream& mpo, MpHeader& header) {
  uint64_t count = 0;
  int previous = -1;
  int c;
  bool found_app2 = false;
  while ((c = mpo.get()) != EOF) {
    ++count;
    if (previous == 0xFF && c == 0xE2) {
      found_app2 = true;
      break;
    }
    previous = c;
  }
  if (!found_app2) return false;

  // The first APP2 may belong to another segment (an ICC profile, say): the
  // identifier is searched in all bytes behind it.
  uint32_t last_four = 0;
  int behind = 0;
  bool found_mpf = false;
  while ((c = mpo.get()) != EOF) {
    ++count;
    last_four = (last_four << 8) | static_cast<uint32_t>(c);
    if (++behind >= 4 && last_four == 0x4D504600u) {
      found_mpf = true;
      break;
    }
  }
  if (!found_mpf) return false;
  header.position = count;

  unsigned char endian[4] = {0, 0, 0, 0};
  mpo.read(reinterpret_cast<char*>(endian), 4);
  const bool little = endian[0] == 0x49 && endian[1] == 0x49 && endian[2] == 0x2A && endian[3] == 0x00;
  const bool big = endian[0] == 0x4D && endian[1] == 0x4D && endian[2] == 0x00 && endian[3] == 0x2A;
  if (!little && !big) {
    CONSOLE("i883: unforeseen error, please mail software supplier %s\n", VELDRA_CONTACT);
    CONSOLE("i883: MP Endian not recognized, Counter = %u\n",
            static_cast<unsigned>(header.position + 4));
    for (int i = 0; i < 4; ++i) CONSOLE("i883: temp[%d] = %2X\n", i, static_cast<unsigned>(endian[i]));
  }

  const uint32_t first_ifd = read_number(mpo, 4, big);
  if (first_ifd != 8) {
    if (big)
      CONSOLE("i1111: unforeseen error, please mail software supplier %s\n", VELDRA_CONTACT);
    else
      CONSOLE("i1108: unforeseen error, please mail software supplier %s\n", VELDRA_CONTACT);
  }

  // The MP Entry records are taken to follow the MP Index IFD directly.
  const uint32_t entry_count = read_number(mpo, 2, big);
  skip(mpo, 12ull * entry_count);
  skip(mpo, 4);  // offset of the next IFD
  skip(mpo, 4);  // image 1: attribute
  header.image1_size = read_number(mpo, 4, big);
  skip(mpo, 8);  // image 1: offset, dependent entries
  skip(mpo, 4);  // image 2: attribute
  header.image2_size = read_number(mpo, 4, big);
  header.image2_offset = read_number(mpo, 4, big);
  return true;
}

uint64_t file_size(std::ifstream& in) {
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  in.seekg(0, std::ios::beg);
  return end > 0 ? static_cast<uint64_t>(end) : 0;
}

// Copies everything in front of image 2 into the left split file and image 2
// into the right one. Offsets and sizes come from the file and may point
// past its end: nothing larger than the file is allocated, and a split file
// gets only the bytes the file really holds, so a damaged view decodes as
// damaged or not at all.
void copy_views(const std::string& image_path, const MpHeader& header, std::ofstream& left_out,
                std::ofstream& right_out) {
  const uint64_t image2_start = header.position + header.image2_offset;
  if (header.image1_size != image2_start)
    CONSOLE("   MPO image not according to spec, smart size evaluation and crossing fingers ;-)\n");

  std::ifstream mpo(image_path, std::ios::binary);
  const uint64_t size = file_size(mpo);
  const uint64_t wanted = std::max<uint64_t>(image2_start, header.image2_size);
  std::vector<char> buffer(static_cast<size_t>(std::max<uint64_t>(std::min(wanted, size), 4)));

  const uint64_t front = std::min<uint64_t>(image2_start, buffer.size());
  mpo.read(buffer.data(), static_cast<std::streamsize>(front));
  left_out.write(buffer.data(), mpo.gcount());

  // Image 2 is the first JPEG start directly followed by APP1 at or behind
  // its recorded start.
  uint32_t last_four = 0;
  int read_count = 0;
  bool found = false;
  int c;
  while (mpo && (c = mpo.get()) != EOF) {
    last_four = (last_four << 8) | static_cast<uint32_t>(c);
    if (++read_count >= 4 && last_four == 0xFFD8FFE1u) {
      found = true;
      break;
    }
  }
  if (!found) {
    // Nothing of image 2 is found: the right split file stays empty, so the
    // right view decodes as nothing (black) instead of as stray bytes.
    CONSOLE("i1217: unforeseen error, please mail details to %s\n", VELDRA_CONTACT);
    CONSOLE("i1218: jpg-header of second image couldn't be found\n");
    return;
  }
  const unsigned char soi_app1[4] = {0xFF, 0xD8, 0xFF, 0xE1};
  std::copy(soi_app1, soi_app1 + 4, buffer.begin());
  const uint64_t rest = header.image2_size > 4 ? header.image2_size - 4u : 0;
  const uint64_t room = std::min<uint64_t>(rest, buffer.size() - 4);
  mpo.read(buffer.data() + 4, static_cast<std::streamsize>(room));
  const uint64_t have = 4 + static_cast<uint64_t>(mpo.gcount());
  right_out.write(buffer.data(), static_cast<std::streamsize>(std::min<uint64_t>(have, header.image2_size)));
}

bool can_open(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in);
}

// Decodes both split files at once. Their headers are read first, in order,
// so that refusals are reported as the left view and then the right one.
MpoViews decode_split_files(const std::string& image_path, const std::string& left_path,
                            const std::string& right_path) {
  MpoViews views;
  const FREE_IMAGE_FORMAT left_format = detect_format(left_path.c_str());
  const FREE_IMAGE_FORMAT right_format = detect_format(right_path.c_str());
  if (left_format == FIF_UNKNOWN || right_format == FIF_UNKNOWN ||
      !FreeImage_FIFSupportsReading(left_format) || !FreeImage_FIFSupportsReading(right_format)) {
    CONSOLE("Achtung, im gewaehlten Verzeichnis befinden sich keine MPO-Dateien!\n");
    return views;
  }
  // Without image 1 the pair is black, whatever image 2 holds.
  const std::string left_name = image_path + " (left view)";
  if (!picture_size_allowed(left_format, left_path.c_str(), 1, left_name.c_str())) return views;
  const std::string right_name = image_path + " (right view)";
  const bool right_allowed = picture_size_allowed(right_format, right_path.c_str(), 1, right_name.c_str());
  for_both_views([&] { views.image1 = load_24bit(left_format, left_path.c_str()); },
                 [&] {
                   if (right_allowed) views.image2 = load_24bit(right_format, right_path.c_str());
                 });
  return views;
}

}  // namespace

bool write_mpo_split_files(const std::string& image_path, const std::string& left_path,
                           const std::string& right_path) {
  std::ifstream mpo(image_path, std::ios::binary);
  if (!mpo) {
    CONSOLE("Die mpo-Datei %s konnte nicht ge\xF6" "ffnet werden.\n", image_path.c_str());
    return false;
  }
  std::ofstream left_out(left_path, std::ios::binary | std::ios::trunc);
  if (!left_out) CONSOLE("Die linke Datei %s konnte nicht erzeugt werden.\n", left_path.c_str());
  std::ofstream right_out(right_path, std::ios::binary | std::ios::trunc);
  if (!right_out) CONSOLE("Die rechte Datei %s konnte nicht erzeugt werden.\n", right_path.c_str());

  MpHeader header;
  if (!read_mp_header(mpo, header)) return false;
  mpo.close();
  copy_views(image_path, header, left_out, right_out);
  return true;
}

std::string mpo_split_file_path(const std::string& image_path, const char* suffix) {
  const size_t slash = image_path.rfind('/');
  std::string base = slash == std::string::npos ? "/" + image_path : image_path.substr(slash);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  return platform::appdata_folder() + base + suffix;
}

MpoViews split_mpo(const std::string& image_path) {
  const std::string left_path = mpo_split_file_path(image_path, kLeftSuffix);
  const std::string right_path = mpo_split_file_path(image_path, kRightSuffix);

  // Both split files present: left over from a run that ended before it
  // could remove them; they are decoded as they are.
  bool have_split_files = can_open(left_path) && can_open(right_path);
  if (!have_split_files) have_split_files = write_mpo_split_files(image_path, left_path, right_path);

  MpoViews views;
  if (have_split_files) views = decode_split_files(image_path, left_path, right_path);
  std::remove(left_path.c_str());
  std::remove(right_path.c_str());
  return views;
}

}  // namespace pipeline
