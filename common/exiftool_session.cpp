// One exiftool kept running (-stay_open), with one exiftool per command as
// the fall-back.
#include "common/exiftool_session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>

#include "platform/deadline.h"
#include "platform/platform.h"

namespace {

// Generous: the first command also waits for exiftool to load.
int answer_timeout_ms = 30000;
bool timeout_from_environment = false;

// Tests bound reads more tightly through the environment.
int timeout_ms() {
  if (!timeout_from_environment) {
    timeout_from_environment = true;
    if (const char* text = std::getenv("VELDRA_EXIFTOOL_TIMEOUT_MS")) {
      char* end = nullptr;
      long ms = std::strtol(text, &end, 10);
      if (end != text && *end == '\0' && ms > 0 && ms <= 3600000) answer_timeout_ms = static_cast<int>(ms);
    }
  }
  return answer_timeout_ms;
}

struct Session {
  std::string tool;  // the exiftool path the commands name
  platform::ChildProcess child;
  int failures = 0;  // faults and time-outs in a row
  unsigned long long next_tag = 0;
  ~Session();
};

// Ended with the program: the destructor ends the child, also on exit()
// from the fatal paths. If this process dies without running it, the child
// receives SIGINT from the system (it is signalled when the thread that
// started it ends, which is the calling thread of the first command).
Session& session() {
  static Session s;
  return s;
}

// Asks exiftool to end, then SIGINT, then SIGKILL. Idle, it ends within a
// few milliseconds when asked, so the wait for that is short. `busy`: it is
// still at a read that passed its bound and reads the request only after
// that, so SIGINT follows at once.
void end_session(Session& s, bool busy = false) {
  const int bound = timeout_ms();
  s.child.stop("-stay_open\nFalse\n", busy ? 0 : (bound < 500 ? bound : 500), platform::end_grace_ms(bound));
}

Session::~Session() { end_session(*this); }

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

// The line that ends a command's error lines.
std::string errors_end(const std::string& tag) { return "{errors" + tag + "}\n"; }

// The command text: the arguments one per line, then the exit status, the
// end of the command's error lines and the ready marker, each carrying a tag
// that the image cannot predict. exiftool writes the error lines' end before
// the ready marker.
bool command_text(const std::vector<std::string>& argv, std::size_t operands, const std::string& tag,
                  std::string& text) {
  text.clear();
  for (std::size_t i = 1; i < argv.size(); ++i) {
    std::string arg = (i + operands >= argv.size()) ? operand_for_session(argv[i]) : argv[i];
    if (!fits_on_a_line(arg)) return false;
    text += arg;
    text += '\n';
  }
  text += "-echo3\n{status" + tag + "=${status}}\n-echo4\n" + errors_end(tag) + "-execute" + tag + "\n";
  return true;
}

// Splits "<output>{status<tag>=<n>}\n{ready<tag>}\n" into output and status.
bool split_answer(const std::string& answer, const std::string& tag, ToolAnswer& result) {
  const std::string ready = "{ready" + tag + "}\n";
  const std::string status_head = "{status" + tag + "=";
  if (!platform::ends_with(answer, "}\n" + ready)) return false;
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
unsigned long long first_tag() { return unpredictable_number() % 1000000000000ULL + 1; }

bool start_session(Session& s, const std::string& tool) {
  if (s.tool != tool) {
    end_session(s);
    s.tool = tool;
    s.failures = 0;
  }
  if (s.failures >= kSessionFailuresAllowed) return false;
  if (s.child.running()) return true;
  s.child.stop();  // lets go of a child inherited through a fork
  if (!s.child.start({tool, "-stay_open", "True", "-@", "-"}, true)) {
    ++s.failures;
    return false;
  }
  if (s.next_tag == 0) s.next_tag = first_tag();
  return true;
}

enum class Outcome { Answered, TimedOut, Unusable };

// Waits for the answer that ends with `ready`, a read until its bound, a
// write for as long as exiftool lives; then for the error lines that end
// with `errors_done`. exiftool writes those before the answer's end, so
// they are there at once: one that does not come is a fault.
Outcome await_answer(Session& s, ExiftoolCommand kind, int bound_ms, const std::string& ready,
                     const std::string& errors_done, std::string& answer, std::string& errors) {
  const platform::Clock::time_point deadline = platform::deadline_after(bound_ms);
  while (!platform::ends_with(answer, ready)) {
    int wait_ms = 1000;
    if (kind == ExiftoolCommand::Read) {
      // Checked before each wait: an answer that keeps coming ends too.
      if (platform::Clock::now() > deadline) return Outcome::TimedOut;
      wait_ms = platform::remaining_ms(deadline);
    }
    platform::ChildProcess::Read got = s.child.read_some(answer, wait_ms, &errors);
    if (got == platform::ChildProcess::Read::Timeout) {
      if (kind == ExiftoolCommand::Read) return Outcome::TimedOut;
    } else if (got != platform::ChildProcess::Read::Data) {
      return Outcome::Unusable;
    }
  }
  const platform::Clock::time_point errors_deadline = platform::deadline_after(timeout_ms());
  while (!platform::ends_with(errors, errors_done)) {
    if (platform::Clock::now() > errors_deadline ||
        s.child.read_some(answer, platform::remaining_ms(errors_deadline), &errors) !=
            platform::ChildProcess::Read::Data)
      return Outcome::Unusable;
  }
  return Outcome::Answered;
}

// Nothing may wait in the answer pipe before a command: it would be taken
// for the command's answer. Error lines written between commands (none are
// known) go with the command's own.
bool nothing_waiting(Session& s, std::string& errors) {
  std::string answer;
  for (int round = 0; round < 16; ++round) {
    platform::ChildProcess::Read got = s.child.read_some(answer, 0, &errors);
    if (!answer.empty()) return false;
    if (got == platform::ChildProcess::Read::Timeout) return true;
    if (got != platform::ChildProcess::Read::Data) return false;
  }
  return false;
}

// The command's error lines go where the caller asked.
void place_errors(std::string errors, ErrorLines lines, ToolAnswer& result) {
  if (lines == ErrorLines::Kept)
    result.errors = std::move(errors);
  else
    show_error_lines(errors);
}

// Runs the command through the running exiftool, a read within bound_ms.
// Unusable when it cannot be used for this command; the session is ended
// when it misbehaved or did not answer in time. timeout_is_fault: not
// answering in time counts towards giving the session up. The error lines
// of an answer, or of a read that passed its bound, are placed as `lines`
// asks; those of an unusable command are dropped: the command runs again.
Outcome run_in_session(const std::vector<std::string>& argv, std::size_t operands, ExiftoolCommand kind,
                       int bound_ms, bool timeout_is_fault, ErrorLines lines, ToolAnswer& result) {
  Session& s = session();
  // A separate run would fail when the tool has gone: so must this command.
  if (platform::find_program(argv[0]).empty()) return Outcome::Unusable;
  if (!start_session(s, argv[0])) return Outcome::Unusable;

  std::string tag = std::to_string(s.next_tag++);
  std::string text;
  if (!command_text(argv, operands, tag, text)) return Outcome::Unusable;

  const std::string errors_done = errors_end(tag);
  std::string answer, errors;
  Outcome outcome = Outcome::Unusable;
  if (nothing_waiting(s, errors) && s.child.write_all(text, timeout_ms()))
    outcome = await_answer(s, kind, bound_ms, "{ready" + tag + "}\n", errors_done, answer, errors);
  if (outcome == Outcome::Answered && !split_answer(answer, tag, result)) outcome = Outcome::Unusable;
  if (outcome == Outcome::Answered) {
    s.failures = 0;
    errors.resize(errors.size() - errors_done.size());
  } else {
    end_session(s, outcome == Outcome::TimedOut);
    if (outcome != Outcome::TimedOut || timeout_is_fault) ++s.failures;
  }
  if (outcome != Outcome::Unusable) place_errors(std::move(errors), lines, result);
  return outcome;
}

}  // namespace

ToolAnswer run_exiftool(const std::vector<std::string>& argv, ExiftoolCommand kind,
                        std::size_t operands, int ahead_bound_ms, ErrorLines lines) {
  ToolAnswer result;
  if (argv.size() < 2 || operands >= argv.size()) return result;
  const bool ahead = ahead_bound_ms > 0 && ahead_bound_ms < timeout_ms();
  const int bound = ahead ? ahead_bound_ms : timeout_ms();
  switch (run_in_session(argv, operands, kind, bound, !ahead, lines, result)) {
    case Outcome::Answered:
      break;
    case Outcome::TimedOut:
      result.status = platform::kTimedOut;
      result.output.clear();
      break;
    case Outcome::Unusable:
      // A separate run's error lines reach ours directly, unless kept.
      result.status =
          platform::run_program_output(argv, result.output, kind == ExiftoolCommand::Read ? bound : -1,
                                       lines == ErrorLines::Kept ? &result.errors : nullptr);
      if (result.status == platform::kTimedOut) result.output.clear();
      break;
  }
  return result;
}

void show_error_lines(const std::string& errors) {
  if (errors.empty()) return;
  std::fwrite(errors.data(), 1, errors.size(), stderr);
  std::fflush(stderr);
}

unsigned long long unpredictable_number() {
  auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device random;
    seed ^= (static_cast<unsigned long long>(random()) << 32) ^ random();
  } catch (...) {
    // keep the clock-based seed
  }
  return seed;
}

int exiftool_session_pid() { return session().child.running() ? session().child.pid() : 0; }

void exiftool_session_reset() {
  Session& s = session();
  end_session(s);
  s.tool.clear();
  s.failures = 0;
}

void exiftool_session_set_timeout_ms(int ms) {
  timeout_from_environment = true;
  answer_timeout_ms = ms;
}
