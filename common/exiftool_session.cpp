// One exiftool kept running (-stay_open), with one exiftool per command as
// the fall-back.
#include "common/exiftool_session.h"

#include <chrono>
#include <random>

#include "platform/platform.h"

namespace {

// Generous: a write rewrites the whole image file, and the first command
// also waits for exiftool to load.
int answer_timeout_ms = 30000;

struct Session {
  std::string tool;  // the exiftool path the commands name
  platform::ChildProcess child;
  bool given_up = false;  // separate runs for the rest of the run
  unsigned long long next_tag = 0;
};

// Ended with the program: the destructor kills and reaps the child, also on
// exit() from the fatal paths. If this process dies without running it, the
// child is killed by the system (it dies with the thread that started it,
// which is the calling thread of the first command).
Session& session() {
  static Session s;
  return s;
}

// exiftool reads each argument as one line; it strips white space at the
// start and line ends at the end, and skips empty lines and lines beginning
// with '#'.
bool fits_on_a_line(const std::string& arg) {
  if (arg.empty() || arg[0] == '#' || arg[0] == ' ' || arg[0] == '\t' || arg[0] == '\f' ||
      arg[0] == '\v')
    return false;
  return arg.find_first_of("\r\n") == std::string::npos;
}

// The running exiftool stays in the directory it started in.
std::string operand_for_session(const std::string& image) {
  if (!image.empty() && image[0] == '/') return image;
  std::string cwd = platform::working_directory();
  if (cwd.empty()) return "";
  return cwd + "/" + image;
}

// The command text: the arguments one per line, then the exit status and the
// ready marker, both carrying a tag that the image cannot predict.
bool command_text(const std::vector<std::string>& argv, std::size_t operands, const std::string& tag,
                  std::string& text) {
  text.clear();
  for (std::size_t i = 1; i < argv.size(); ++i) {
    std::string arg = (i + operands >= argv.size()) ? operand_for_session(argv[i]) : argv[i];
    if (!fits_on_a_line(arg)) return false;
    text += arg;
    text += '\n';
  }
  text += "-echo3\n{status" + tag + "=${status}}\n-execute" + tag + "\n";
  return true;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Splits "<output>{status<tag>=<n>}\n{ready<tag>}\n" into output and status.
bool split_answer(const std::string& answer, const std::string& tag, ToolAnswer& result) {
  const std::string ready = "{ready" + tag + "}\n";
  const std::string status_head = "{status" + tag + "=";
  if (!ends_with(answer, "}\n" + ready)) return false;
  std::size_t end = answer.size() - ready.size() - 2;
  std::size_t head = answer.rfind(status_head, end);
  if (head == std::string::npos) return false;
  std::size_t digits = head + status_head.size();
  if (digits == end || end - digits > 3) return false;
  int status = 0;
  for (std::size_t i = digits; i < end; ++i) {
    if (answer[i] < '0' || answer[i] > '9') return false;
    status = status * 10 + (answer[i] - '0');
  }
  result.status = status;
  result.output.assign(answer, 0, head);
  return true;
}

// Tags start at a random number below 10^12, so that no image's rating text
// can hold the marker of a command that follows.
unsigned long long first_tag() {
  auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device random;
    seed = (static_cast<unsigned long long>(random()) << 20) ^ random();
  } catch (...) {
    // keep the clock-based seed
  }
  return seed % 1000000000000ULL + 1;
}

bool start_session(Session& s, const std::string& tool) {
  if (s.tool != tool) {
    s.child.stop();
    s.tool = tool;
    s.given_up = false;
  }
  if (s.given_up) return false;
  if (s.child.running()) return true;
  s.child.stop();  // lets go of a child inherited through a fork
  if (!s.child.start({tool, "-stay_open", "True", "-@", "-"})) {
    s.given_up = true;
    return false;
  }
  if (s.next_tag == 0) s.next_tag = first_tag();
  return true;
}

// Runs the command through the running exiftool. False when it cannot be
// used for this command; the session is given up when it misbehaved.
bool run_in_session(const std::vector<std::string>& argv, std::size_t operands, ToolAnswer& result) {
  Session& s = session();
  // A separate run would fail when the tool has gone: so must this command.
  if (platform::find_program(argv[0]).empty()) return false;
  if (!start_session(s, argv[0])) return false;

  std::string tag = std::to_string(s.next_tag++);
  std::string text;
  if (!command_text(argv, operands, tag, text)) return false;

  // Anything waiting before the command would be taken for its answer.
  std::string answer;
  bool ok = s.child.read_some(answer, 0) == platform::ChildProcess::Read::Timeout &&
            s.child.write_all(text, answer_timeout_ms);
  if (ok) {
    using Clock = std::chrono::steady_clock;
    const std::string ready = "{ready" + tag + "}\n";
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(answer_timeout_ms);
    while (ok && !ends_with(answer, ready)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      ok = left >= 0 && s.child.read_some(answer, static_cast<int>(left)) ==
                            platform::ChildProcess::Read::Data;
    }
  }
  if (ok) ok = split_answer(answer, tag, result);
  if (!ok) {
    s.child.stop();
    s.given_up = true;
  }
  return ok;
}

}  // namespace

ToolAnswer run_exiftool(const std::vector<std::string>& argv, std::size_t operands) {
  ToolAnswer result;
  if (argv.size() < 2 || operands >= argv.size()) return result;
  if (!run_in_session(argv, operands, result))
    result.status = platform::run_program_output(argv, result.output);
  return result;
}

int exiftool_session_pid() { return session().child.running() ? session().child.pid() : 0; }

void exiftool_session_reset() {
  Session& s = session();
  s.child.stop();
  s.tool.clear();
  s.given_up = false;
}

void exiftool_session_set_timeout_ms(int ms) { answer_timeout_ms = ms; }
