#include "ui/sdl_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace ui::input {
namespace {

TEST(SdlInput, TranslatesOneFrame) {
  SdlCollector c;
  c.set_window_size(800, 600);
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 10;
  e.motion.y = 20;
  c.add(e);
  e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 11;
  e.button.y = 21;
  c.add(e);
  e = {};
  e.type = SDL_KEYUP;
  e.key.keysym.sym = SDLK_ESCAPE;
  e.key.keysym.mod = KMOD_LSHIFT;
  c.add(e);
  e = {};
  e.type = SDL_FINGERDOWN;
  e.tfinger.fingerId = 7;
  e.tfinger.x = 0.5f;
  e.tfinger.y = 0.25f;
  e.tfinger.pressure = 0.3f;
  c.add(e);
  e = {};
  e.type = SDL_QUIT;
  c.add(e);
  EXPECT_TRUE(c.close_requested());
  RawInput raw = c.take(800, 600, 1, 2.5);
  ASSERT_EQ(raw.events.size(), 4u);
  EXPECT_EQ(std::get<PointerMoved>(raw.events[0].kind).y, 20);
  EXPECT_EQ(std::get<PointerButton>(raw.events[1].kind).button, 1);
  EXPECT_TRUE(std::get<PointerButton>(raw.events[1].kind).pressed);
  const auto& key = std::get<KeyEvent>(raw.events[2].kind);
  EXPECT_EQ(key.key, Key::Escape);
  EXPECT_FALSE(key.pressed);
  EXPECT_TRUE(key.mods.shift);
  const auto& touch = std::get<Touch>(raw.events[3].kind);
  EXPECT_EQ(touch.id, 7u);
  EXPECT_EQ(touch.x, 400);
  EXPECT_EQ(touch.y, 150);
  EXPECT_FLOAT_EQ(*touch.force, 0.3f);
  EXPECT_FALSE(raw.events[0].synthetic);
  EXPECT_EQ(raw.time, 2.5);
  EXPECT_TRUE(c.take(800, 600, 1, 3).events.empty());
}

TEST(SdlInput, Keys) {
  EXPECT_EQ(key_from_sdl(SDLK_q), letter('Q'));
  EXPECT_EQ(key_from_sdl(SDLK_7), digit(7));
  EXPECT_EQ(key_from_sdl(SDLK_F12), function_key(12));
  EXPECT_EQ(key_from_sdl(SDLK_CAPSLOCK), Key::None);
  EXPECT_EQ(key_from_name("F12"), function_key(12));
  EXPECT_EQ(key_from_name("z"), letter('Z'));
  EXPECT_EQ(key_from_name("Escape"), Key::Escape);
  EXPECT_EQ(key_from_name("F13"), Key::None);
}

}  // namespace
}  // namespace ui::input
