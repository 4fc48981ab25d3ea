// Clearing away the scratch files of a process that was killed before it
// could remove them: each carries the number of the process that made it,
// so one that no living process of this program owns is a leftover.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/descriptors.h"
#include "platform/platform.h"

namespace platform {

namespace {

const char kCopyScratchStart[] = ".veldra_copy_";
const char kRewriteScratchEnd[] = ".tmp";

// What a rewrite's scratch file name holds before the process number.
std::string rewrite_scratch_start(const std::string& name) { return "." + name + "."; }

// The process number that `text` spells exactly (no sign, no leading zero);
// 0 when it is none.
long process_number(const std::string& text) {
  if (text.empty() || text.size() > 9 || text[0] == '0') return 0;
  long pid = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// The number of the process that made the scratch file `entry` of that
// kind; 0 when `entry` is not named as one.
long scratch_owner(const std::string& entry, Scratch kind, const std::string& name) {
  if (kind == Scratch::Rewrite) {
    const std::string start = rewrite_scratch_start(name);
    const std::string end = kRewriteScratchEnd;
    if (name.empty() || entry.size() <= start.size() + end.size() || !starts_with(entry, start) ||
        !ends_with(entry, end))
      return 0;
    return process_number(entry.substr(start.size(), entry.size() - start.size() - end.size()));
  }
  const std::string start = kCopyScratchStart;
  if (!starts_with(entry, start)) return 0;
  const std::size_t underscore = entry.find('_', start.size());
  if (underscore == std::string::npos) return 0;
  const std::string count = entry.substr(underscore + 1);
  if (count != "0" && process_number(count) == 0) return 0;
  return process_number(entry.substr(start.size(), underscore - start.size()));
}

// The name of the program a process runs and whether it still runs (a
// process that has ended but is not yet waited for does not); false when
// there is no such process.
bool running_program(long pid, std::string& program) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  FdCloser file{open(path, O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return false;
  char buffer[512];
  ssize_t n = read(file.fd, buffer, sizeof buffer - 1);
  if (n <= 0) return false;
  // "<pid> (<program>) <state> ...": the program name may hold ')' itself.
  const std::string stat(buffer, static_cast<std::size_t>(n));
  const std::size_t open_paren = stat.find('(');
  const std::size_t close_paren = stat.rfind(')');
  if (open_paren == std::string::npos || close_paren == std::string::npos || close_paren < open_paren ||
      close_paren + 2 >= stat.size())
    return false;
  const char state = stat[close_paren + 2];
  if (state == 'Z' || state == 'X') return false;
  program = stat.substr(open_paren + 1, close_paren - open_paren - 1);
  return true;
}

// True when the process is this one or a running process of the same program.
bool owned_by_us(long pid) {
  if (pid == static_cast<long>(getpid())) return true;
  std::string ours, theirs;
  return running_program(pid, theirs) && running_program(static_cast<long>(getpid()), ours) &&
         theirs == ours;
}

}  // namespace

std::string rewrite_scratch_name(const std::string& name, long pid) {
  return rewrite_scratch_start(name) + std::to_string(pid) + kRewriteScratchEnd;
}

std::string copy_scratch_name(long pid, unsigned count) {
  return kCopyScratchStart + std::to_string(pid) + "_" + std::to_string(count);
}

int remove_orphan_scratch(const std::string& folder, Scratch kind, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (struct dirent* e = readdir(dir)) {
    const std::string entry = e->d_name;
    const long pid = scratch_owner(entry, kind, name);
    if (pid == 0 || owned_by_us(pid)) continue;
    struct stat st;
    if (fstatat(dirfd(dir), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    if (unlinkat(dirfd(dir), entry.c_str(), 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

}  // namespace platform
