// Lossy UTF-8 decoding for names that come from outside the program (sound devices, files), so
// that one stray byte cannot make a text, or a settings file that stores it, unusable.
#pragma once

#include <string>
#include <string_view>

namespace tessaron::base {

// `bytes` as valid UTF-8: every maximal ill-formed subsequence becomes one U+FFFD, as the Unicode
// standard recommends; valid text comes back unchanged.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace tessaron::base
