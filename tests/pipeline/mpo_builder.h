// Builds multi-picture (MPO) files byte by byte from two JPEG files, the way
// a 3D camera lays them out, with switches for the damaged and unusual
// layouts the splitter has to cope with. Header-only: the tests and the
// benchmark share it.
#pragma once

#include <cstdint>
#include <string>

namespace mpotest {

struct MpoLayout {
  bool big_endian = false;
  std::string endian_bytes;           // when not empty: the 4 MP Endian bytes as written
  uint32_t first_ifd = 8;             // recorded offset of the first IFD (the IFD follows anyway)
  bool icc_segment_first = false;     // an ICC profile APP2 in front of the MPF APP2
  bool with_mpf = true;               // false: no MPF segment at all
  bool image2_app1 = true;            // image 2 opens with FF D8 FF E1 (else FF D8 FF E0)
  std::string in_front_of_image2;     // bytes at the recorded image 2 start, before image 2
  int64_t image1_size_delta = 0;      // recorded image 1 size minus its true size
  int64_t image2_offset_delta = 0;    // added to the recorded image 2 offset
  int64_t image2_size_delta = 0;      // added to the recorded image 2 size
};

struct BuiltMpo {
  std::string bytes;    // the whole file
  std::string image1;   // image 1 as stored (with its APP segments)
  std::string image2;   // image 2 as stored
  size_t image2_at = 0; // file offset of image 2
};

inline void put16(std::string& s, uint32_t v, bool big) {
  if (big) {
    s += static_cast<char>((v >> 8) & 0xFF);
    s += static_cast<char>(v & 0xFF);
  } else {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
  }
}

inline void put32(std::string& s, uint32_t v, bool big) {
  if (big) {
    put16(s, v >> 16, true);
    put16(s, v & 0xFFFF, true);
  } else {
    put16(s, v & 0xFFFF, false);
    put16(s, v >> 16, false);
  }
}

// One APP segment: marker, big-endian length, payload.
inline std::string segment(unsigned char marker, const std::string& payload) {
  std::string s("\xFF", 1);
  s += static_cast<char>(marker);
  put16(s, static_cast<uint32_t>(payload.size() + 2), true);
  return s + payload;
}

// The MPF APP2 payload: identifier, MP header, an MP Index IFD of three
// entries and two MP Entry records directly behind it.
inline std::string mpf_payload(const MpoLayout& layout, uint32_t size1, uint32_t size2, uint32_t offset2) {
  const bool big = layout.big_endian;
  std::string p("MPF\0", 4);
  if (!layout.endian_bytes.empty()) p += layout.endian_bytes;
  else p += big ? std::string("\x4D\x4D\x00\x2A", 4) : std::string("\x49\x49\x2A\x00", 4);
  put32(p, layout.first_ifd, big);
  put16(p, 3, big);
  const uint32_t entries_at = 8 + 2 + 3 * 12 + 4;
  put16(p, 0xB000, big); put16(p, 7, big); put32(p, 4, big); p += "0100";  // MPFVersion
  put16(p, 0xB001, big); put16(p, 4, big); put32(p, 1, big); put32(p, 2, big);  // NumberOfImages
  put16(p, 0xB002, big); put16(p, 7, big); put32(p, 32, big); put32(p, entries_at, big);  // MPEntry
  put32(p, 0, big);  // next IFD
  put32(p, 0x20020002, big); put32(p, size1, big); put32(p, 0, big); put16(p, 0, big); put16(p, 0, big);
  put32(p, 0x00020002, big); put32(p, size2, big); put32(p, offset2, big); put16(p, 0, big); put16(p, 0, big);
  return p;
}

// `jpeg1` and `jpeg2` are plain JPEG files (FF D8 ...).
inline BuiltMpo build_mpo(const std::string& jpeg1, const std::string& jpeg2, const MpoLayout& layout = {}) {
  const std::string soi("\xFF\xD8", 2);
  const std::string app1 = segment(0xE1, std::string("Veldra test\0", 12));
  const std::string icc = segment(0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + std::string(32, '\x11'));

  BuiltMpo out;
  out.image2 = soi + (layout.image2_app1 ? app1 : std::string()) + jpeg2.substr(2);

  std::string head = soi + app1 + (layout.icc_segment_first ? icc : std::string());
  const std::string tail = jpeg1.substr(2);
  const size_t mpf_length = layout.with_mpf ? mpf_payload(layout, 0, 0, 0).size() + 4 : 0;
  const size_t image1_size = head.size() + mpf_length + tail.size();
  const size_t p = head.size() + 4 + 4;  // behind marker, length and "MPF\0"
  const size_t image2_at = image1_size + layout.in_front_of_image2.size();
  const uint32_t recorded_offset = static_cast<uint32_t>(
      static_cast<int64_t>(image1_size) - static_cast<int64_t>(p) + layout.image2_offset_delta);
  if (layout.with_mpf)
    head += segment(0xE2, mpf_payload(layout, static_cast<uint32_t>(image1_size + layout.image1_size_delta),
                                      static_cast<uint32_t>(out.image2.size() + layout.image2_size_delta),
                                      recorded_offset));
  out.image1 = head + tail;
  out.image2_at = image2_at;
  out.bytes = out.image1 + layout.in_front_of_image2 + out.image2;
  return out;
}

}  // namespace mpotest
