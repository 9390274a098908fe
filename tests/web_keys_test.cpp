// The page's keys become the same key texts as the window's.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "hosts/web/web_keys.hpp"
#include "machine/keyboard.hpp"

namespace vorn {
namespace {

TEST(WebKeys, PageKeysGiveThePcsKeyTexts) {
  struct Case {
    const char* key;
    bool ctrl;
    PageKey kind;
    std::string text;
  };
  const Case cases[] = {
      {"ArrowUp", false, PageKey::Game, keys::kUp},
      {"ArrowDown", false, PageKey::Game, keys::kDown},
      {"ArrowLeft", false, PageKey::Game, keys::kLeft},
      {"ArrowRight", false, PageKey::Game, keys::kRight},
      {"PageUp", false, PageKey::Game, keys::kPgUp},
      {"PageDown", false, PageKey::Game, keys::kPgDn},
      {"Enter", false, PageKey::Game, keys::kEnter},
      {"Escape", false, PageKey::Game, keys::kEsc},
      {"Backspace", false, PageKey::Game, keys::kBackspace},
      {" ", false, PageKey::Game, " "},
      {"Home", false, PageKey::Game, std::string("\0G", 2)},
      {"Delete", false, PageKey::Game, std::string("\0S", 2)},
      {"F1", false, PageKey::Game, std::string("\0;", 2)},
      {"F10", false, PageKey::Game, std::string("\0D", 2)},
      // Typed characters, as typed (Shift and the layout count), in code page 437.
      {"a", false, PageKey::Game, "a"},
      {"S", false, PageKey::Game, "S"},
      {"7", false, PageKey::Game, "7"},
      {"\xC3\xA8", false, PageKey::Game, "\x8A"},  // è
      {"\xC3\xA0", false, PageKey::Game, "\x85"},  // à
      // The pause keys never reach the game.
      {"Pause", false, PageKey::Pause, ""},
      {"F3", false, PageKey::Pause, ""},
      // Nothing for the browser's shortcuts, unknown keys and characters the PC lacks.
      {"c", true, PageKey::None, ""},
      {"Shift", false, PageKey::None, ""},
      {"F11", false, PageKey::None, ""},
      {"F", false, PageKey::Game, "F"},
      {"\xE2\x82\xAC", false, PageKey::None, ""},  // €
      {"Dead", false, PageKey::None, ""},
      {"", false, PageKey::None, ""},
  };
  for (const Case& c : cases) {
    const PageKeyText got = page_key_text(c.key, c.ctrl);
    EXPECT_EQ(got.kind, c.kind) << c.key;
    EXPECT_EQ(got.text, c.text) << c.key;
  }
}

// A gamepad on the page types what it types in the window: the buttons by
// their places in the browser's standard layout.
TEST(WebKeys, GamepadButtonsGiveTheWindowsKeys) {
  struct Case {
    int index;
    PageKey kind;
    std::string text;
  };
  const Case cases[] = {
      {12, PageKey::Game, keys::kUp},   {13, PageKey::Game, keys::kDown}, {14, PageKey::Game, keys::kLeft},
      {15, PageKey::Game, keys::kRight}, {0, PageKey::Game, keys::kEnter}, {1, PageKey::Game, keys::kEsc},
      {2, PageKey::Game, " "},          {3, PageKey::Game, "s"},          {8, PageKey::Game, "n"},
      {9, PageKey::Pause, ""},
      // The shoulders, the sticks' clicks, the home button and what no pad has.
      {4, PageKey::None, ""}, {7, PageKey::None, ""}, {10, PageKey::None, ""}, {16, PageKey::None, ""},
      {-1, PageKey::None, ""}, {1000, PageKey::None, ""},
  };
  for (const Case& c : cases) {
    const PageKeyText got = pad_button_text(c.index);
    EXPECT_EQ(got.kind, c.kind) << c.index;
    EXPECT_EQ(got.text, c.text) << c.index;
  }
}

// The left stick types one arrow each time it leans over, none while it
// stays there or rests near the threshold, and nothing for a lean the pad
// cannot give.
TEST(WebKeys, GamepadStickTypesAnArrowEachTimeItLeans) {
  struct Step {
    int axis;
    double lean;
    std::string typed;
  };
  const Step steps[] = {
      {1, 0.9, keys::kDown}, {1, 1.0, ""},  {1, 0.4, ""},  {1, 0.6, ""},  {1, 0.1, ""},
      {1, -0.6, keys::kUp},  {1, 0.0, ""},  {0, 0.7, keys::kRight}, {0, -0.7, keys::kLeft},
      {0, 0.0, ""},          {0, std::nan(""), ""}, {0, 5.0, ""}, {2, 1.0, ""},
  };
  int held[3] = {0, 0, 0};
  for (const Step& s : steps) {
    PageKeyText typed;
    held[s.axis] = pad_stick_direction(s.axis, s.lean, held[s.axis], typed);
    EXPECT_EQ(typed.text, s.typed) << s.axis << " at " << s.lean;
    EXPECT_EQ(typed.kind, s.typed.empty() ? PageKey::None : PageKey::Game) << s.axis << " at " << s.lean;
  }
}

}  // namespace
}  // namespace vorn
