// Closing a window the way a window manager's close button does.
#include "x_close.h"

#include <X11/Xlib.h>

// Sends a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW; std::stoul throws on an id that
// is not a number, and the result is whether XSendEvent accepted the event.
bool ask_to_close(const std::string& display, const std::string& window_id) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  const Window window = std::stoul(window_id);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(x, window, False, NoEventMask, &event) != 0;
  // XSync flushes the event to the server before the connection closes.
  XSync(x, False);
  XCloseDisplay(x);
  return sent;
}
