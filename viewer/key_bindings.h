// The viewer's keys as one table: key, modifier, action. The README's key
// table is this table in words.
#pragma once

#include <SDL.h>

#include <cstddef>

#include "viewer/viewer.h"

enum class KeyAction {
  SetMinRating,   // value: 0..5
  Rate,           // value: 0..5
  KeypadDigit,    // value: 0..9; GhostBust level, or a rating without ghost reduction
  CycleTopText,   // none, note, GhostBust level
  ToggleName,
  ToggleCounter,
  ToggleRating,
  ToggleAutoplay,
  Note,
  Forward,        // by 100 with Alt, else 10 with Ctrl, else 1
  Backward,       // likewise
  First,
  Last,
  Quit,
};

enum class KeyModifier {
  Any,       // the modifiers are not looked at
  Ctrl,      // left or right Ctrl held
  NoCtrl,    // neither Ctrl held
};

struct KeyBinding {
  SDL_Keycode key;
  KeyModifier modifier;
  KeyAction action;
  int value;
};

extern const KeyBinding key_bindings[];
extern const std::size_t key_binding_count;

// The binding of a key press with its modifier state, or null (the key does
// nothing). The first matching row wins.
const KeyBinding* find_binding(SDL_Keycode key, Uint16 modifiers);

// True for the keys that act on the image on the screen: the rating keys
// and n. The others change what is shown or where the viewer goes.
bool acts_on_shown_image(const Viewer& viewer, SDL_Keycode key, Uint16 modifiers);

// Applies one key press to the loop state, as the key table says. Ratings
// and notes go to the image shown when the pass began (LoopState::shown_before).
void handle_key(Viewer& viewer, SDL_Keycode key, Uint16 modifiers);
