// Measures recorded sound: WAV files, and the stretches of sound in them
// with their pitch, counted from the rising zero crossings.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vorn::testing {

inline std::vector<std::int16_t> read_wav(const std::filesystem::path& file, int& rate) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 44) {
    ADD_FAILURE() << file << " is no WAV file";
    return {};
  }
  auto u16 = [&](std::size_t at) { return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8); };
  auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at) | std::uint32_t(u16(at + 2)) << 16); };
  EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
  EXPECT_EQ(u16(20), 1);  // PCM
  EXPECT_EQ(u16(22), 1);  // mono
  EXPECT_EQ(u16(34), 16);
  rate = static_cast<int>(u32(24));
  const std::uint32_t data = u32(40);
  EXPECT_EQ(bytes.size(), 44 + data);
  if (bytes.size() < 44 + data) return {};
  std::vector<std::int16_t> s(data / 2);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(u16(44 + 2 * i));
  return s;
}

struct Sounding {
  double start_ms, end_ms, hz;
};

// The stretches of sound, split by silences of 5 ms or more, with the pitch
// from their rising zero crossings.
inline std::vector<Sounding> soundings(const std::vector<std::int16_t>& s, int rate) {
  std::vector<Sounding> out;
  if (rate <= 0) {
    ADD_FAILURE() << "no sample rate";
    return {};
  }
  const std::size_t gap = rate / 200;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == 0) ++i;
    if (i == s.size()) break;
    const std::size_t start = i;
    std::size_t last = i, zeros = 0;
    std::vector<double> rising;
    for (; i < s.size() && zeros < gap; ++i) {
      if (s[i] == 0) {
        ++zeros;
        continue;
      }
      zeros = 0;
      if (s[i] > 0 && s[last] < 0) rising.push_back(last + double(-s[last]) / (s[i] - s[last]));
      last = i;
    }
    const double hz = rising.size() > 1 ? (rising.size() - 1) * double(rate) / (rising.back() - rising.front()) : 0;
    out.push_back({start * 1000.0 / rate, (last + 1) * 1000.0 / rate, hz});
  }
  return out;
}

}  // namespace vorn::testing
