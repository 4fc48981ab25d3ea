// Files and folders: listings, no-replace rename, one folder level,
// the working directory, text-mode reads.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <istream>

#include "platform/platform.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace platform {

// Only ASCII letters are folded, so bytes above 127 compare as they are.
static unsigned char ascii_lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// "apple" sorts before "Banana"; "a" before "ab" because it is shorter; "A" before "a" on byte
// order, 65 below 97.
bool listing_before(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = ascii_lower(static_cast<unsigned char>(a[i]));
    unsigned char cb = ascii_lower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // same letters: plain byte order breaks the tie
}

// "/x/y.jpg" gives "/x/", so the result can be put straight in front of a name.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

bool starts_with(const std::string& text, const std::string& part) {
  return text.compare(0, part.size(), part) == 0;
}

bool ends_with(const std::string& text, const std::string& part) {
  return text.size() >= part.size() && text.compare(text.size() - part.size(), part.size(), part) == 0;
}

bool write_listing(const std::string& folder, const std::string& list_file, std::string& listing) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (struct dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      // Leaves out "." and "..", and with them every hidden scratch file.
      if (name.empty() || name[0] == '.') continue;
      // A name holding a line end would read back as two entries.
      if (name.find('\n') != std::string::npos || name.find('\r') != std::string::npos) continue;
      names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end(), listing_before);

  listing.clear();
  for (const std::string& n : names) {
    listing += n;
    listing += '\n';
  }
  FILE* out = std::fopen(list_file.c_str(), "w");
  if (!out) return false;
  // fclose runs even after a short write, so the stream is always closed.
  const bool written = std::fwrite(listing.data(), 1, listing.size(), out) == listing.size();
  return std::fclose(out) == 0 && written;
}

std::FILE* open_text_stream(std::string& text) {
  // An empty text gives a stream that is at its end at once.
  return fmemopen(text.data(), text.size(), "r");
}

int rename_noreplace(const char* from, const char* to) {
  if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // EINVAL or ENOSYS means the flag or the call is not supported; any other error, such as EEXIST,
  // is final.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without RENAME_NOREPLACE: link fails when the target exists.
  if (link(from, to) != 0) return -1;
  // Without the source removed, the file would be left with two names, so the new link is taken
  // away again and the original errno kept.
  if (unlink(from) != 0) {
    int saved = errno;
    unlink(to);
    errno = saved;
    return -1;
  }
  return 0;
}

int make_dir(const char* path) { return mkdir(path, 0777); }

bool cut_file_here(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  // After the flush, ftell is the true write position that the file is cut to.
  long end = std::ftell(file);
  return end >= 0 && ftruncate(fileno(file), end) == 0;
}

bool path_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string working_directory() {
  std::vector<char> buf(4096);
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return buf.data();
    // The buffer doubles from 4096 bytes; 2 MiB is the last size tried before giving up.
    if (errno != ERANGE || buf.size() > (1u << 20)) return "";
    buf.resize(buf.size() * 2);
  }
}

int text_getc(std::FILE* file) {
  int c = std::fgetc(file);
  // A CR followed by any other character pushes that character back. A CR at the end of the file
  // comes back alone.
  if (c == '\r') {
    int next = std::fgetc(file);
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, file);
  }
  return c;
}

int text_getc(std::istream& in) {
  int c = in.get();
  if (c == '\r' && in.peek() == '\n') return in.get();
  // Ends of stream become EOF, so both overloads return the same value.
  if (c == std::char_traits<char>::eof()) return EOF;
  return c;
}

}  // namespace platform
