// Closing a window the way a window manager's close button does, for the
// tests that run without one. Kept apart: the X headers' macros clash with
// GoogleTest's.
#pragma once

#include <string>

// Sends WM_DELETE_WINDOW to the window (id in decimal) on `display`.
bool ask_to_close(const std::string& display, const std::string& window_id);
