// The viewer's key table and what each action does to the loop state.
#include "viewer/key_bindings.h"

#include "viewer/navigation.h"
#include "viewer/note_dialog.h"

namespace {

const Uint16 kCtrl = KMOD_LCTRL | KMOD_RCTRL;  // 0x00C0
const Uint16 kAlt = KMOD_LALT | KMOD_RALT;     // 0x0300

}  // namespace

// Searched in order by find_binding, which returns the first row that fits. The same digit key has
// a Ctrl row and a NoCtrl row that exclude each other, so either order gives the same result. The
// value is the rating, minimum rating or keypad level that the action uses.
const KeyBinding key_bindings[] = {
    {SDLK_0, KeyModifier::Ctrl, KeyAction::SetMinRating, 0},
    {SDLK_1, KeyModifier::Ctrl, KeyAction::SetMinRating, 1},
    {SDLK_2, KeyModifier::Ctrl, KeyAction::SetMinRating, 2},
    {SDLK_3, KeyModifier::Ctrl, KeyAction::SetMinRating, 3},
    {SDLK_4, KeyModifier::Ctrl, KeyAction::SetMinRating, 4},
    {SDLK_5, KeyModifier::Ctrl, KeyAction::SetMinRating, 5},
    {SDLK_0, KeyModifier::NoCtrl, KeyAction::Rate, 0},
    {SDLK_1, KeyModifier::NoCtrl, KeyAction::Rate, 1},
    {SDLK_2, KeyModifier::NoCtrl, KeyAction::Rate, 2},
    {SDLK_3, KeyModifier::NoCtrl, KeyAction::Rate, 3},
    {SDLK_4, KeyModifier::NoCtrl, KeyAction::Rate, 4},
    {SDLK_5, KeyModifier::NoCtrl, KeyAction::Rate, 5},
    {SDLK_KP_0, KeyModifier::Any, KeyAction::KeypadDigit, 0},
    {SDLK_KP_1, KeyModifier::Any, KeyAction::KeypadDigit, 1},
    {SDLK_KP_2, KeyModifier::Any, KeyAction::KeypadDigit, 2},
    {SDLK_KP_3, KeyModifier::Any, KeyAction::KeypadDigit, 3},
    {SDLK_KP_4, KeyModifier::Any, KeyAction::KeypadDigit, 4},
    {SDLK_KP_5, KeyModifier::Any, KeyAction::KeypadDigit, 5},
    {SDLK_KP_6, KeyModifier::Any, KeyAction::KeypadDigit, 6},
    {SDLK_KP_7, KeyModifier::Any, KeyAction::KeypadDigit, 7},
    {SDLK_KP_8, KeyModifier::Any, KeyAction::KeypadDigit, 8},
    {SDLK_KP_9, KeyModifier::Any, KeyAction::KeypadDigit, 9},
    {SDLK_t, KeyModifier::Any, KeyAction::CycleTopText, 0},
    {SDLK_f, KeyModifier::Any, KeyAction::ToggleName, 0},
    {SDLK_c, KeyModifier::Any, KeyAction::ToggleCounter, 0},
    {SDLK_r, KeyModifier::Any, KeyAction::ToggleRating, 0},
    {SDLK_p, KeyModifier::Any, KeyAction::ToggleAutoplay, 0},
    {SDLK_n, KeyModifier::Any, KeyAction::Note, 0},
    {SDLK_SPACE, KeyModifier::Any, KeyAction::Forward, 0},
    {SDLK_PAGEUP, KeyModifier::Any, KeyAction::Forward, 0},
    {SDLK_BACKSPACE, KeyModifier::Any, KeyAction::Backward, 0},
    {SDLK_PAGEDOWN, KeyModifier::Any, KeyAction::Backward, 0},
    {SDLK_HOME, KeyModifier::Any, KeyAction::First, 0},
    {SDLK_END, KeyModifier::Any, KeyAction::Last, 0},
    {SDLK_ESCAPE, KeyModifier::Any, KeyAction::Quit, 0},
};
const std::size_t key_binding_count = sizeof key_bindings / sizeof key_bindings[0];

// Only Ctrl filters a row; Alt and Shift never do. So Ctrl+3 finds SetMinRating 3, while plain 3
// and Alt+3 both find Rate 3. Returns null for a key with no row.
const KeyBinding* find_binding(SDL_Keycode key, Uint16 modifiers) {
  const bool ctrl = (modifiers & kCtrl) != 0;
  for (std::size_t i = 0; i < key_binding_count; ++i) {
    const KeyBinding& b = key_bindings[i];
    if (b.key != key) continue;
    if (b.modifier == KeyModifier::Ctrl && !ctrl) continue;
    if (b.modifier == KeyModifier::NoCtrl && ctrl) continue;
    return &b;
  }
  return nullptr;
}

namespace {

// A rating key: written later in this pass into the image that is on the
// screen, and shown at once while that image is the current one (after a
// step in this pass the move reads the new image's own rating).
void type_rating(Viewer& v, int rating) {
  LoopState& s = v.loop;
  s.typed_rating = rating;
  // Keeps the index that was on the screen when the key came, not the current one, so a step taken
  // in the same pass cannot move the rating onto another image.
  s.typed_index = s.shown_before;
  s.rating_changed = true;
  // If a step has already changed current_index, the shown rating stays as it is; the move will
  // read the new image's stored rating instead.
  if (v.current_index == s.shown_before) s.shown_rating = rating;
}

int step_of(Uint16 modifiers) {
  // Alt is tested first, so Ctrl+Alt steps by 100, not 10.
  if (modifiers & kAlt) return 100;
  if (modifiers & kCtrl) return 10;
  return 1;
}

}  // namespace

// Tells whether a key would change the image on the screen (its rating or note), by the same
// lookup that handle_key uses. Keypad digits count only when ghost busting is off and the digit is
// 0 to 5, because only then do they rate.
bool acts_on_shown_image(const Viewer& v, SDL_Keycode key, Uint16 modifiers) {
  const KeyBinding* b = find_binding(key, modifiers);
  if (!b) return false;
  switch (b->action) {
    case KeyAction::Rate:
    case KeyAction::Note:
      return true;
    case KeyAction::KeypadDigit:
      return v.settings.GhostBustUse != 1 && b->value <= 5;
    default:
      return false;
  }
}

void handle_key(Viewer& v, SDL_Keycode key, Uint16 modifiers) {
  const KeyBinding* b = find_binding(key, modifiers);
  if (!b) return;
  LoopState& s = v.loop;
  const bool ghost = v.settings.GhostBustUse == 1;
  switch (b->action) {
    case KeyAction::SetMinRating:
      s.MinRating = b->value;
      // Yellow marks any minimum above 0; Ctrl+0 sets the minimum to 0 and turns the colour back
      // to white.
      s.rating_colour = b->value > 0 ? kYellow : kWhite;
      break;
    case KeyAction::Rate:
      type_rating(v, b->value);
      break;
    case KeyAction::KeypadDigit:
      if (ghost) {
        // With ghost busting on, all ten keypad digits set the level and show its text instead of
        // rating.
        s.ghost_level = b->value;
        s.view_state = GhostBustText;
        s.move_distance = 2;  // a full load with the new level
      } else if (b->value <= 5) {
        type_rating(v, b->value);
      }
      break;
    case KeyAction::CycleTopText:
      // Cycles through two views, or three with ghost busting on. For example, state 1 goes to 0
      // without it and to 2 with it.
      s.view_state = (s.view_state + 1) % (ghost ? 3 : 2);
      break;
    case KeyAction::ToggleName:
      s.name_overlay = !s.name_overlay;
      break;
    case KeyAction::ToggleCounter:
      s.counter_overlay = !s.counter_overlay;
      break;
    case KeyAction::ToggleRating:
      s.rating_overlay = !s.rating_overlay;
      break;
    case KeyAction::ToggleAutoplay:
      // Autoplay can be switched only when the AutoPlay setting is above 0; otherwise the key is
      // ignored.
      if (v.settings.AutoPlay > 0) {
        v.autoplay.on = !v.autoplay.on;
        v.autoplay.counter_colour = v.autoplay.on ? kYellow : kWhite;
      }
      break;
    case KeyAction::Note:
      open_note_dialog(v);
      break;
    case KeyAction::Forward:
      navigation_key(v, NavigationKey::Forward, step_of(modifiers));
      break;
    case KeyAction::Backward:
      navigation_key(v, NavigationKey::Backward, step_of(modifiers));
      break;
    case KeyAction::First:
      navigation_key(v, NavigationKey::First, 1);
      break;
    case KeyAction::Last:
      navigation_key(v, NavigationKey::Last, 1);
      break;
    case KeyAction::Quit:
      s.running = false;
      break;
  }
}
