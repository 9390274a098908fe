/*
 * Maps code page 437 bytes to UTF-8, and typed code points back to bytes, from one table indexed
 * by the byte. The way back encodes the code point as UTF-8 and searches the table's upper half
 * for the same string, so both directions agree on those characters.
 */
#include "formats/code_page.hpp"

#include <array>

namespace vorn {

namespace {

// Code page 437 as the PC shows it: the low codes are pictures, not controls.
constexpr std::array<const char*, 256> kCp437 = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
};

// Gives an empty string from 0x10000 up. For example, 0xE9 becomes C3 A9.
std::string utf8_of(char32_t u) {
  std::string s;
  if (u < 0x80) {
    s += char(u);
  } else if (u < 0x800) {
    s += char(0xC0 | (u >> 6));
    s += char(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    s += char(0xE0 | (u >> 12));
    s += char(0x80 | ((u >> 6) & 0x3F));
    s += char(0x80 | (u & 0x3F));
  }
  return s;
}

}  // namespace

// The view points into a string literal, so it stays valid for the whole run.
std::string_view cp437_utf8(std::uint8_t code) { return kCp437[code]; }

std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  // Only a starting size: a character can take up to three bytes.
  out.reserve(text.size());
  for (unsigned char c : text) out += kCp437[c];
  return out;
}

int cp437_of(char32_t typed) {
  // Control codes and 127 end in -1, although the table has pictures for them.
  if (typed >= 32 && typed < 127) return int(typed);
  if (typed < 0x80 || typed >= 0x10000) return -1;
  const std::string utf8 = utf8_of(typed);
  // Starting at 128 leaves out the low pictures, and stopping before 255 leaves out the no-break
  // space: typing any of these gives -1.
  for (int c = 128; c < 255; ++c)
    if (kCp437[c] == utf8) return c;
  return -1;
}

}  // namespace vorn
