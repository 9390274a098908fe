// Code page 437, the PC's characters, and Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// The character of a code page 437 byte, as UTF-8 (code 0 shows as a blank).
std::string_view cp437_utf8(std::uint8_t code);
// A whole text of code page 437 bytes as UTF-8.
std::string cp437_to_utf8(std::string_view text);
// The byte a typed character has on the PC: ASCII as it is, the accented
// letters and symbols of code page 437 as their codes; -1 for any other.
int cp437_of(char32_t typed);

}  // namespace vorn
