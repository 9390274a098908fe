// The page's keys become the same key texts as the window's.
#include <gtest/gtest.h>

#include <string>

#include "hosts/web/web_keys.hpp"
#include "machine/keyboard.hpp"

namespace vorn {
namespace {

// Runs tables of browser key names through the two mappings the web host uses: page_key_text,
// which turns a key into the text the game reads, and page_theatre_control, which turns it into a
// playback control. Each row is independent, so a new key needs only a new row, and every check
// prints the key, so that a failing row can be told from the rest of its table.
TEST(WebKeys, PageKeysGiveThePcsKeyTexts) {
  struct Case {
    const char* key;
    bool ctrl;
    PageKey kind;
    // A std::string and not a C string, since some of these texts begin with a zero byte:
    // std::string("\0G", 2) holds both bytes, where a plain "\0G" would end up empty.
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
    // Pause and None rows both have an empty text, so the kind alone tells them apart.
    EXPECT_EQ(got.kind, c.kind) << c.key;
    EXPECT_EQ(got.text, c.text) << c.key;
  }
}

// Shift counts for the arrows, where it turns Back into LongBack, while "+" typed with Shift and
// "=" typed without it both give Faster. A key with no control, such as Enter, must give nullopt.
TEST(WebKeys, TheatreKeysGiveTheirControls) {
  using C = TheatreControl;
  struct Case {
    const char* key;
    bool shift;
    std::optional<C> control;
  } cases[] = {
      {" ", false, C::PlayPause},      {"ArrowLeft", false, C::Back},   {"ArrowLeft", true, C::LongBack},
      {"ArrowRight", true, C::LongForward}, {",", false, C::StepBack}, {".", false, C::StepForward},
      {"PageUp", false, C::PreviousMarker}, {"PageDown", false, C::NextMarker}, {"Home", false, C::Start},
      {"End", false, C::End},          {"-", false, C::Slower},         {"+", true, C::Faster},
      {"=", false, C::Faster},         {"Escape", false, C::Leave},     {"Enter", false, std::nullopt},
      {"a", false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(page_theatre_control(c.key, c.shift), c.control) << c.key;
}

}  // namespace
}  // namespace vorn
