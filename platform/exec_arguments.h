// The argument array that exec and posix_spawn take.
#pragma once

#include <string>
#include <vector>

namespace platform {

// argv as the null-terminated array exec takes; it points into argv, which
// must outlive it.
inline std::vector<char*> exec_arguments(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

}  // namespace platform
