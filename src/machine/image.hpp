// Picture buffers: n 16-bit words, indices 1 to n, in the layout that
// capture_image writes and put_image draws (width word, height word, then per
// row four plane strips of ceil(w/8) bytes, leftmost pixel in the top bit).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn {

enum class PutAction { Replace, Xor, Or };

class Image {
 public:
  explicit Image(std::size_t capacity_words) : words_(capacity_words, 0) {}

  std::size_t capacity() const { return words_.size(); }
  // Element i, counted from 1.
  std::uint16_t& operator[](std::size_t i) { return words_.at(i - 1); }
  std::uint16_t operator[](std::size_t i) const { return words_.at(i - 1); }
  // Byte k of the buffer, counted from 0 (the low byte of element 1 first).
  std::uint8_t byte(std::size_t k) const {
    const std::uint16_t w = words_.at(k / 2);
    return static_cast<std::uint8_t>(k % 2 ? w >> 8 : w & 0xFF);
  }
  void set_byte(std::size_t k, std::uint8_t v) {
    std::uint16_t& w = words_.at(k / 2);
    w = static_cast<std::uint16_t>(k % 2 ? (w & 0x00FF) | (v << 8) : (w & 0xFF00) | v);
  }
  // Byte k where k < byte_room() is known already: the drawing's inner loop.
  std::uint8_t byte_within(std::size_t k) const {
    // Where the words lie low byte first, as on the PC, their bytes are the buffer's.
    if constexpr (std::endian::native == std::endian::little) {
      return reinterpret_cast<const std::uint8_t*>(words_.data())[k];
    } else {
      const std::uint16_t w = words_[k / 2];
      return static_cast<std::uint8_t>(k % 2 ? w >> 8 : w & 0xFF);
    }
  }
  std::size_t byte_room() const { return words_.size() * 2; }
  int width() const { return words_.empty() ? 0 : words_[0]; }
  int height() const { return words_.size() < 2 ? 0 : words_[1]; }

  // Bytes a picture of w x h pixels occupies: 4 + h * 4 * ceil(w/8).
  static std::size_t bytes_for(int w, int h) { return 4 + std::size_t(h) * 4 * ((w + 7) / 8); }

 private:
  std::vector<std::uint16_t> words_;
};

}  // namespace vorn
