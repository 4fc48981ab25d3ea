/*
 * Runs `right` on a new thread while `left` runs on the calling thread. Exceptions are caught into
 * pointers so that the join always happens before either one is rethrown.
 */
#include "pipeline/both_views.h"

#include <exception>
#include <system_error>
#include <thread>

namespace pipeline {

void for_both_views(const std::function<void()>& left, const std::function<void()>& right) {
  std::exception_ptr right_failure;
  std::thread second;
  try {
    second = std::thread([&] {
      try {
        right();
      } catch (...) {
        right_failure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    left();
    right();
    return;
  }
  std::exception_ptr left_failure;
  try {
    left();
  } catch (...) {
    left_failure = std::current_exception();
  }
  second.join();
  // When both fail, only the left exception propagates.
  if (left_failure) std::rethrow_exception(left_failure);
  if (right_failure) std::rethrow_exception(right_failure);
}

}  // namespace pipeline
