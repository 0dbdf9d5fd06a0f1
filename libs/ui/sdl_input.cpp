#include "ui/sdl_input.h"

#include <SDL.h>

namespace ui::input {

namespace {

Modifiers mods_of(Uint16 m) {
  Modifiers out;
  out.ctrl = (m & KMOD_CTRL) != 0;
  out.shift = (m & KMOD_SHIFT) != 0;
  out.alt = (m & KMOD_ALT) != 0;
  out.super = (m & KMOD_GUI) != 0;
  return out;
}

int button_of(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return 4;
  }
}

}  // namespace

Key key_from_sdl(int k) {
  if (k >= SDLK_a && k <= SDLK_z) return letter(static_cast<char>('A' + (k - SDLK_a)));
  if (k >= SDLK_0 && k <= SDLK_9) return digit(k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return function_key(k - SDLK_F1 + 1);
  switch (k) {
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_RETURN: return Key::Enter;
    case SDLK_KP_ENTER: return Key::KeypadEnter;
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_SPACE: return Key::Space;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_MINUS: return Key::Minus;
    case SDLK_EQUALS: return Key::Equals;
    case SDLK_LEFTBRACKET: return Key::LeftBracket;
    case SDLK_RIGHTBRACKET: return Key::RightBracket;
    case SDLK_BACKSLASH: return Key::Backslash;
    case SDLK_SEMICOLON: return Key::Semicolon;
    case SDLK_QUOTE: return Key::Apostrophe;
    case SDLK_COMMA: return Key::Comma;
    case SDLK_PERIOD: return Key::Period;
    case SDLK_SLASH: return Key::Slash;
    case SDLK_BACKQUOTE: return Key::Grave;
    default: return Key::None;
  }
}

void SdlCollector::add(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // touches arrive as touch events
      raw_.events.push_back({PointerMoved{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      raw_.events.push_back({PointerButton{static_cast<float>(e.button.x), static_cast<float>(e.button.y),
                                           button_of(e.button.button), e.type == SDL_MOUSEBUTTONDOWN,
                                           mods_of(static_cast<Uint16>(SDL_GetModState()))}});
      break;
    case SDL_MOUSEWHEEL:
      raw_.events.push_back({Wheel{e.wheel.preciseX, e.wheel.preciseY}});
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      Key k = key_from_sdl(e.key.keysym.sym);
      if (k == Key::None) break;
      raw_.events.push_back({KeyEvent{k, e.type == SDL_KEYDOWN, mods_of(e.key.keysym.mod)}});
      break;
    }
    case SDL_TEXTINPUT:
      raw_.events.push_back({Text{e.text.text}});
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Start
                         : e.type == SDL_FINGERUP ? TouchPhase::End
                                                  : TouchPhase::Move;
      std::optional<float> force;
      if (e.tfinger.pressure > 0) force = e.tfinger.pressure;
      raw_.events.push_back({Touch{static_cast<std::uint64_t>(e.tfinger.fingerId), phase, e.tfinger.x * width_,
                                   e.tfinger.y * height_, force}});
      break;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) raw_.events.push_back({Focus{true}});
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) raw_.events.push_back({Focus{false}});
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) close_requested_ = true;
      break;
    case SDL_QUIT:
      close_requested_ = true;
      break;
    case SDL_DROPFILE:
      if (e.drop.file) {
        std::string path = e.drop.file;
        auto slash = path.find_last_of('/');
        raw_.dropped_files.push_back(DroppedFile{path, slash == std::string::npos ? path : path.substr(slash + 1), std::nullopt});
      }
      break;
    default:
      break;
  }
}

RawInput SdlCollector::take(float width, float height, float pixels_per_point, double time) {
  RawInput out = std::move(raw_);
  raw_ = RawInput{};
  out.width = width;
  out.height = height;
  out.pixels_per_point = pixels_per_point;
  out.time = time;
  out.mods = mods_of(static_cast<Uint16>(SDL_GetModState()));
  return out;
}

}  // namespace ui::input
