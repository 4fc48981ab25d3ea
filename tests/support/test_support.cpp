#include "tests/support/test_support.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// execvp hands this environment, already edited in the child by setenv and unsetenv, to the new
// program.
extern char** environ;

namespace testsupport {

// A mkstemp/mkdtemp template for `tag` under $TMPDIR (or /tmp).
static std::vector<char> temp_template(const std::string& tag) {
  // An empty TMPDIR counts as unset. The result is a writable NUL-terminated vector because
  // mkdtemp and mkostemp replace the XXXXXX in place.
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/" + tag + ".XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  return buf;
}

TempDir::TempDir(const std::string& tag) {
  std::vector<char> buf = temp_template(tag);
  // The constructor throws on failure, so a constructed TempDir holds a folder that was created.
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  // Only the last path component is kept, subfolders included; a missing folder makes the iterator
  // throw.
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  // The names are sorted so comparisons with expected lists do not depend on directory order.
  std::sort(names.begin(), names.end());
  return names;
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  // trunc replaces any earlier contents; the parent folder must already exist.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void make_dirs(const std::string& path) { std::filesystem::create_directories(path); }

static bool set_immutable(const std::string& path, bool on) {
  // O_NONBLOCK keeps the open from waiting when path is a named pipe. The flag ioctls work on
  // folders and files alike.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // Only the immutable bit changes; the other attribute flags are read first and written back as
    // they were.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return done;
}

Unchangeable::Unchangeable(const std::string& path) : path_(path) {
  // Write bits do not stop root, so root gets the immutable flag instead, and setting that flag
  // itself needs root.
  if (geteuid() == 0) {
    flag_ = ok_ = set_immutable(path, true);
    return;
  }
  struct stat st;
  // If stat fails, ok_ stays false and the destructor restores nothing.
  if (stat(path.c_str(), &st) != 0) return;
  mode_ = st.st_mode & 07777;
  // mode_ keeps the set-id and sticky bits, so the destructor gives back the exact mode; for
  // example, 0755 becomes 0555 while the object lives.
  ok_ = chmod(path.c_str(), mode_ & ~0222u) == 0;
}

Unchangeable::~Unchangeable() {
  // Only what the constructor managed to change is undone.
  if (!ok_) return;
  if (flag_) set_immutable(path_, false);
  else chmod(path_.c_str(), mode_);
}

static std::string slurp_fd(int fd) {
  std::string s;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) s.append(buf, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  return s;
}

namespace {

// A scratch file under $TMPDIR that only its descriptor reaches: its name
// goes at once, so nothing is left behind however the run or the test ends.
// Not inherited past exec; the child gets it through dup2.
class ScratchFile {
 public:
  explicit ScratchFile(const char* tag) {
    std::vector<char> name = temp_template(tag);
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    // The name is unlinked right after creation, so only the descriptor keeps the file alive.
    if (fd_ >= 0) unlink(name.data());
  }
  ~ScratchFile() {
    if (fd_ >= 0) close(fd_);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  int fd() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

  bool write_all(const std::string& bytes) const {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      // A write may take only part of the bytes, so the loop goes on from done until all are
      // written; a zero or failed write gives false.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Everything written to it so far.
  std::string contents() const {
    // The child shared this descriptor's offset through dup2, so it must be rewound before
    // everything is read back.
    lseek(fd_, 0, SEEK_SET);
    return slurp_fd(fd_);
  }

 private:
  int fd_ = -1;
};

}  // namespace

RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::string& cwd, const std::string& input, int timeout_s) {
  RunResult r;
  // Output goes through temporary files so that a chatty program never blocks.
  const ScratchFile out("veldra_out"), err("veldra_err"), in("veldra_in");
  // A scratch file that could not be made leaves status at -1, with nothing run.
  if (!out.ok() || !err.ok() || !in.ok()) return r;
  if (!in.write_all(input)) return r;
  // The input is rewound before the fork because the child's standard input shares this offset.
  lseek(in.fd(), 0, SEEK_SET);

  pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    // Entries without '=' are skipped; an entry "NAME=" removes the variable instead of setting it
    // to empty.
    for (const std::string& e : env) {
      size_t eq = e.find('=');
      if (eq == std::string::npos) continue;
      std::string name = e.substr(0, eq);
      if (eq + 1 == e.size()) unsetenv(name.c_str());
      else setenv(name.c_str(), e.c_str() + eq + 1, 1);
    }
    // As in shells, 126 marks a working directory that could not be entered and 127 a program that
    // could not be started.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in.fd(), 0);
    dup2(out.fd(), 1);
    dup2(err.fd(), 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  for (;;) {
    // Polls every 5 ms without blocking so the deadline can be enforced; after SIGKILL a blocking
    // wait reaps the child.
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A killed run reports 128 plus the signal, e.g. 137 after the SIGKILL at the deadline.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = out.contents();
  r.err = err.contents();
  return r;
}

static const char* const setpriv = "/usr/bin/setpriv";

std::vector<std::string> as_nobody() {
  const struct passwd* pw = getpwnam("nobody");
  if (!pw) return {};
  // setpriv sets the real and effective user and group ids and clears supplementary groups; --
  // ends its options so the program and its arguments follow.
  return {setpriv, "--reuid=" + std::to_string(pw->pw_uid), "--regid=" + std::to_string(pw->pw_gid),
          "--clear-groups", "--"};
}

std::string nobody_cannot_run(const std::string& program) {
  std::vector<std::string> probe = as_nobody();
  if (probe.empty()) return "there is no user nobody to drop root's rights to";
  if (access(setpriv, X_OK) != 0) return "setpriv (util-linux) is missing";
  // test -x, run as nobody, succeeds only if nobody can reach the program through every folder on
  // its path and may execute it.
  probe.insert(probe.end(), {"/usr/bin/test", "-x", program});
  if (run(probe).status != 0) return "the user nobody cannot reach " + program;
  return "";
}

// VELDRA_BINARY_DIR is fixed at build time.
std::string built(const std::string& relative) { return std::string(VELDRA_BINARY_DIR) + "/" + relative; }

bool write_image(const std::string& path, int width, int height, unsigned (*fill)(int, int, void*),
                 void* ctx, unsigned solid_rgb) {
  FIBITMAP* bmp = FreeImage_Allocate(width, height, 24);
  if (!bmp) return false;
  for (int y = 0; y < height; ++y) {
    // FreeImage stores rows bottom-up: scan line 0 is the bottom row.
    BYTE* row = FreeImage_GetScanLine(bmp, height - 1 - y);
    for (int x = 0; x < width; ++x) {
      unsigned rgb = fill ? fill(x, y, ctx) : solid_rgb;
      // The channel offsets come from FreeImage's constants, which follow the platform's byte
      // order; for example, 0x336699 gives red 0x33, green 0x66, blue 0x99.
      row[x * 3 + FI_RGBA_RED] = (rgb >> 16) & 0xFF;
      row[x * 3 + FI_RGBA_GREEN] = (rgb >> 8) & 0xFF;
      row[x * 3 + FI_RGBA_BLUE] = rgb & 0xFF;
    }
  }
  // The format comes from the extension alone. An unknown one makes the save fail, yet the bitmap
  // is still unloaded.
  FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(path.c_str());
  int flags = 0;
  if (fif == FIF_JPEG) flags = JPEG_QUALITYSUPERB;
  bool ok = fif != FIF_UNKNOWN && FreeImage_Save(fif, bmp, path.c_str(), flags);
  FreeImage_Unload(bmp);
  return ok;
}

long gone_process_id() {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  // The child exits at once and is waited for, so the returned number belongs to a process that
  // has already ended.
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return static_cast<long>(child);
}

std::string test_name(const std::string& text) {
  std::string name;
  bool gap = false;
  for (char c : text) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!kept) {
      // gap turns true only after a kept character, so leading separators vanish, and a trailing
      // run never adds '_': "  a--b." gives a_b.
      gap = !name.empty();
      continue;
    }
    if (gap) name += '_';
    gap = false;
    name += c;
  }
  return name;
}

void write_fake_exiftool(const std::string& path, const std::string& real, const std::string& log,
                         const std::string& stall, int stall_s) {
  // Without -stay_open as its first argument, the script execs the real tool. Otherwise it gathers
  // each line read as an argument until a -execute line, runs real once with those arguments and
  // echoes that line's suffix in the {ready...} reply; a -stay_open line ends it. The paths sit
  // inside single quotes in the script. The stall sleeps in the background and waits on it because
  // bash runs the INT trap during wait, not during a foreground command.
  write_file(path,
             "#!/bin/bash\n"
             "real='" + real + "'\n"
             "if [ \"$1\" != -stay_open ]; then exec \"$real\" \"$@\"; fi\n"
             "echo start >> '" + log + "'\n"
             "trap 'kill $held 2>/dev/null; exit 1' INT\n"
             "args=()\n"
             "while IFS= read -r line; do\n"
             "  case \"$line\" in\n"
             "    -stay_open) exit 0;;\n"
             "    -execute*)\n"
             "      tag=${line#-execute}\n"
             "      for a in \"${args[@]}\"; do\n"
             "        if [ -n '" + stall + "' ] && [[ \"$a\" == *'" + stall + "'* ]]; then\n"
             "          sleep " + std::to_string(stall_s) + " & held=$!; wait $held; break\n"
             "        fi\n"
             "      done\n"
             // The command's own echoes of its status and of its error
             // lines' end come from the separate run.
             "      \"$real\" \"${args[@]}\"\n"
             "      printf '{ready%s}\\n' \"$tag\"\n"
             "      args=();;\n"
             "    *) args+=(\"$line\");;\n"
             "  esac\n"
             "done\n");
  // write_file leaves default permissions; 0755 makes the script executable.
  chmod(path.c_str(), 0755);
}

bool write_sparse_tiff(const std::string& path, int width, int height) {
  // Low byte first, matching the II byte order mark at the start of the header.
  auto u16 = [](std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  };
  auto u32 = [&](std::string& out, unsigned v) {
    u16(out, v & 0xFFFF);
    u16(out, v >> 16);
  };
  // Three bytes per pixel, so a 4 x 2 image holds 24 pixel bytes and its directory starts at
  // offset 8 + 24 = 32.
  const unsigned pixels = static_cast<unsigned>(width) * static_cast<unsigned>(height) * 3;
  std::string head = "II*";
  head.push_back('\0');
  u32(head, 8 + pixels);  // the directory follows the pixels
  std::string dir;
  const unsigned entries[][3] = {{256, 4, static_cast<unsigned>(width)}, {257, 4, static_cast<unsigned>(height)},
                                 {258, 3, 8}, {259, 3, 1}, {262, 3, 2}, {273, 4, 8},
                                 {277, 3, 3}, {278, 4, static_cast<unsigned>(height)}, {279, 4, pixels}};
  // The directory starts with its entry count, followed by 12 bytes per entry: tag, type, count 1,
  // and a 4-byte value field.
  u16(dir, sizeof entries / sizeof entries[0]);
  for (const auto& e : entries) {
    u16(dir, e[0]);
    u16(dir, e[1]);
    u32(dir, 1);
    // Type 3 values take 2 bytes, padded to fill the value field; type 4 values fill it whole.
    if (e[1] == 3) {
      u16(dir, e[2]);
      u16(dir, 0);
    } else {
      u32(dir, e[2]);
    }
  }
  // A zero next-directory offset ends the chain.
  u32(dir, 0);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  // Seeking past the 8-byte header leaves the pixel bytes as a hole, so the file reaches its full
  // size without its data being written.
  out.seekp(8 + pixels);
  out.write(dir.data(), static_cast<std::streamsize>(dir.size()));
  // The result is true only if every write reached the stream without error.
  return static_cast<bool>(out.flush());
}

}  // namespace testsupport
