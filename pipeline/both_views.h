// The two views of a stereo pair are decoded and fitted side by side: one on
// the calling thread, the other on a second thread.
#pragma once

#include <functional>

namespace pipeline {

// Runs `left` on the calling thread and `right` on a thread of its own and
// returns when both have ended. When no thread can be started, `right` runs
// after `left` on the calling thread. An exception thrown by either is
// passed on once both have ended. The two must not share anything they
// change.
void for_both_views(const std::function<void()>& left, const std::function<void()>& right);

}  // namespace pipeline
