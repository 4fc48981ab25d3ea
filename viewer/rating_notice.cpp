// rating_notice: the note dialog the viewer starts for key n.
//
//   rating_notice <file name> <note> <X> <Y> 1
//
// A 280 x 175 window at X, Y (centred on the first display when both are
// -1) shows the file name and the note as a one-line field. Typing and
// Backspace edit it, Enter saves, Esc or closing the window cancels. Either
// way the answer file "<appdata>/Veldra Rating/rating_notice.txt" gets one
// line: the edited note, or the note as given. The viewer waits for this
// program to end and then takes that line, so the answer is written on every
// way out once the arguments are understood: also when no window can be
// opened, and when the X connection or the window is lost (Xlib then ends
// the process through exit(), and the given note is written on the way).
#include <SDL.h>
#include <SDL_ttf.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/globals.h"
#include "platform/platform.h"
#include "viewer/note_edit.h"

#ifndef VELDRA_FONT_PATH
#define VELDRA_FONT_PATH "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"
#endif

namespace {

const int kWidth = 280, kHeight = 175;
const int kMargin = 12;
const int kFontSize = 15;
const SDL_Rect kField{kMargin, 64, kWidth - 2 * kMargin, 28};
const int kFieldPad = 5;
const SDL_Color kInk{0, 0, 0, 255};
const SDL_Color kHintInk{96, 96, 96, 255};

void usage() {
  std::fprintf(stderr,
               "usage: rating_notice <file name> <note> <X> <Y> 1\n"
               "  X, Y: the dialog's place on the desktop; -1 -1 centres it on the first display\n");
}

bool parse_int(const char* text, int& value) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// One line, '\n' at its end. False when the file cannot be written whole.
bool write_answer(const std::string& path, const std::string& note) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  const bool written = std::fwrite(note.data(), 1, note.size(), file) == note.size() &&
                       std::fputc('\n', file) != EOF;
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

// The answer file and the note it gets unless the dialog ends normally.
std::string answer_path;
std::string cancel_answer;
bool answered = false;

bool answer(const std::string& note) {
  answered = true;
  if (write_answer(answer_path, note)) return true;
  std::fprintf(stderr, "rating_notice: cannot write \"%s\": %s\n", answer_path.c_str(),
               std::strerror(errno));
  return false;
}

void answer_at_exit() {
  if (!answered) answer(cancel_answer);
}

// Width in pixels of Latin-1 text.
int text_width(TTF_Font* font, const std::string& text) {
  int w = 0, h = 0;
  if (text.empty() || TTF_SizeText(font, text.c_str(), &w, &h) != 0) return 0;
  return w;
}

// The text as far as it fits into `width`, with "..." where it is cut.
std::string fit_head(TTF_Font* font, const std::string& text, int width) {
  if (text_width(font, text) <= width) return text;
  std::string head = text;
  while (!head.empty() && text_width(font, head + "...") > width) head.pop_back();
  return head + "...";
}

// The end of the text that fits into `width`, so that the caret end of a
// long note stays in sight.
std::string fit_tail(TTF_Font* font, const std::string& text, int width) {
  std::size_t low = 0, high = text.size();  // text.substr(high) always fits
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (text_width(font, text.substr(mid)) <= width) high = mid;
    else low = mid + 1;
  }
  return text.substr(high);
}

void draw_text(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, int x, int y,
               SDL_Color colour) {
  if (text.empty()) return;
  SDL_Surface* surface = TTF_RenderText_Blended(font, text.c_str(), colour);
  if (!surface) return;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  if (texture) {
    SDL_Rect place{x, y, surface->w, surface->h};
    SDL_RenderCopy(renderer, texture, nullptr, &place);
    SDL_DestroyTexture(texture);
  }
  SDL_FreeSurface(surface);
}

// SDL, the font, the window and its renderer, released in reverse order.
struct Dialog {
  bool sdl_started = false;
  bool ttf_started = false;
  TTF_Font* font = nullptr;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;

  Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;
  ~Dialog() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (font) TTF_CloseFont(font);
    if (ttf_started) TTF_Quit();
    if (sdl_started) SDL_Quit();
  }

  bool open(int x, int y) {
    if (SDL_Init(SDL_INIT_VIDEO) < 0) return fail("SDL_Init");
    sdl_started = true;
    if (TTF_Init() < 0) return fail("TTF_Init");
    ttf_started = true;
    font = TTF_OpenFont(VELDRA_FONT_PATH, kFontSize);
    if (!font) return fail("TTF_OpenFont");
    if (x == -1 && y == -1) x = y = SDL_WINDOWPOS_CENTERED_DISPLAY(0);
    window = SDL_CreateWindow("Note", x, y, kWidth, kHeight,
                              SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP);
    if (!window) return fail("SDL_CreateWindow");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return fail("SDL_CreateRenderer");
    // Over the viewer's full-screen window, and with the keyboard where a
    // window manager grants it.
    SDL_RaiseWindow(window);
    return true;
  }

  void draw(const std::string& file_name, const std::string& note) {
    SDL_SetRenderDrawColor(renderer, 236, 236, 236, 255);
    SDL_RenderClear(renderer);
    const int line = TTF_FontLineSkip(font);
    draw_text(renderer, font, fit_head(font, file_name, kWidth - 2 * kMargin), kMargin, 12, kInk);
    draw_text(renderer, font, "Note:", kMargin, kField.y - line - 2, kInk);

    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    SDL_RenderFillRect(renderer, &kField);
    SDL_SetRenderDrawColor(renderer, 128, 128, 128, 255);
    SDL_RenderDrawRect(renderer, &kField);
    const int room = kField.w - 2 * kFieldPad - 2;  // the caret's column included
    const std::string shown = fit_tail(font, note, room);
    const int text_x = kField.x + kFieldPad, text_y = kField.y + (kField.h - line) / 2;
    draw_text(renderer, font, shown, text_x, text_y, kInk);
    const int caret_x = text_x + text_width(font, shown) + 1;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderDrawLine(renderer, caret_x, kField.y + 5, caret_x, kField.y + kField.h - 6);

    draw_text(renderer, font, "Enter = save, Esc = cancel", kMargin, kHeight - 12 - line, kHintInk);
    SDL_RenderPresent(renderer);
  }

 private:
  static bool fail(const char* what) {
    std::fprintf(stderr, "rating_notice: %s failed: %s\n", what, SDL_GetError());
    return false;
  }
};

// Shows the dialog until it is saved or cancelled. False when it cannot be
// shown (the edit then stands as a cancel).
bool run_dialog(const std::string& file_name, int x, int y, NoteEdit& edit, bool& saved) {
  Dialog dialog;
  if (!dialog.open(x, y)) return false;
  SDL_StartTextInput();
  bool done = false;
  while (!done) {
    dialog.draw(file_name, edit.text);
    SDL_Event event;
    if (!SDL_WaitEvent(&event)) {
      std::fprintf(stderr, "rating_notice: SDL_WaitEvent failed: %s\n", SDL_GetError());
      return false;
    }
    do {
      switch (event.type) {
        case SDL_QUIT:
          done = true;
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_CLOSE) done = true;
          break;
        case SDL_TEXTINPUT:
          note_type(edit, latin1_from_utf8(event.text.text));
          break;
        case SDL_KEYDOWN:
          switch (event.key.keysym.sym) {
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
              saved = done = true;
              break;
            case SDLK_ESCAPE:
              done = true;
              break;
            case SDLK_BACKSPACE:
              note_backspace(edit);
              break;
            default:
              break;
          }
          break;
        default:
          break;
      }
    } while (!done && SDL_PollEvent(&event));
  }
  SDL_StopTextInput();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int x = 0, y = 0;
  if (argc != 6 || !parse_int(argv[3], x) || !parse_int(argv[4], y)) {
    usage();
    return 2;
  }
  theappdata = platform::require_appdata_folder();
  answer_path = appdata_path("rating_notice.txt");
  cancel_answer = argv[2];
  std::atexit(answer_at_exit);

  NoteEdit edit = start_note_edit(argv[2]);
  bool saved = false;
  const bool shown = run_dialog(argv[1], x, y, edit, saved);
  if (!answer(note_answer(edit, saved))) return 1;
  return shown ? 0 : 1;
}
