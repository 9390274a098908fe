// base64url without padding (RFC 4648, section 5): the form of a recording
// carried in a link's fragment. None of the libraries vorn builds on (SDL,
// zlib, libpng, soxr, CLI11) has it, and Debian 12's libsodium, which
// does, takes bytes outside the alphabet for letters of it; so it is written
// here, refusing every text that no encoder makes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

std::string base64url_encode(std::string_view bytes);

// Nothing for a text that no encoder makes: a character outside the
// alphabet, padding, a length of 1 modulo 4, or unused bits that are not 0
// (so that each byte string has exactly one text).
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace vorn
