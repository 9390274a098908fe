// The keyboard queue of the PC: 15 keystrokes, each a key text of one byte
// (its character) or two (code 0 and the scan code).
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

class Keyboard {
 public:
  static constexpr std::size_t kCapacity = 15;

  // A key pressed when the queue is full is lost; returns false then.
  bool push(std::string key_text);
  // The oldest keystroke, or the empty text.
  std::string take();
  bool empty() const { return queue_.empty(); }
  std::size_t size() const { return queue_.size(); }
  void clear() { queue_.clear(); }

 private:
  std::deque<std::string> queue_;
};

// Key texts of the keys without a character.
namespace keys {
inline const std::string kEnter = "\r";
inline const std::string kEsc = "\x1b";
inline const std::string kBackspace = "\b";
inline const std::string kSpace = " ";
inline const std::string kUp = std::string("\0H", 2);
inline const std::string kDown = std::string("\0P", 2);
inline const std::string kLeft = std::string("\0K", 2);
inline const std::string kRight = std::string("\0M", 2);
inline const std::string kPgUp = std::string("\0I", 2);
inline const std::string kPgDn = std::string("\0Q", 2);
inline const std::string kTab = "\t";
inline const std::string kHome = std::string("\0G", 2);
inline const std::string kEnd = std::string("\0O", 2);
inline const std::string kInsert = std::string("\0R", 2);
inline const std::string kDelete = std::string("\0S", 2);
// F1 to F10, whose scan codes follow one another from 59.
inline std::string function_key(int n) { return std::string{'\0', static_cast<char>(58 + n)}; }
}  // namespace keys

// The key text for a name of the harness scripts: Enter, Esc, Space,
// Backspace, Up, Down, Left, Right, PgUp, PgDn, or one printable character.
std::optional<std::string> key_text_for_name(std::string_view name);

}  // namespace vorn
