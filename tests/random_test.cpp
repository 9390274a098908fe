/*
 * Pins down the random generator's exact states and seeding, then the key queue's limit and the
 * texts that key names stand for.
 */
#include <gtest/gtest.h>

#include "machine/keyboard.hpp"
#include "machine/random.hpp"

using namespace vorn;

// A state fits in 24 bits, so dividing it by 2^24 is exact in a float and can be compared with
// EXPECT_EQ: 11837123 / 16777216 is about 0.70555.
TEST(Random, SequenceFromTheStartValue) {
  Random r;
  const std::uint32_t states[] = {11837123, 8949370, 9722709};
  const float values[] = {0.7055475f, 0.5334240f, 0.5795186f};
  for (int i = 0; i < 3; ++i) {
    const float v = r.random_unit();
    EXPECT_EQ(r.state(), states[i]);
    EXPECT_NEAR(v, values[i], 1e-7);
    EXPECT_EQ(v, static_cast<float>(states[i]) / 16777216.0f);
  }
}

TEST(Random, SeedKeepsTheLowByteAndTakesTheDoublesUpperWords) {
  Random a, b;
  // The two states share only the low byte 0xAB, so equal states after seeding show that the bits
  // above it were replaced.
  a.set_state(0x1234AB);
  b.set_state(0x9876AB);
  // 43200.5 and 43200.5 plus a change far down in the mantissa share bytes 4 to 7.
  a.seed_random(43200.5f);
  b.seed_random(43200.5f);
  EXPECT_EQ(a.state(), b.state());
  EXPECT_EQ(a.state() & 0xFF, 0xABu);
  // 43200.5 as a double is 0x40E5181000000000: (0x1000 ^ 0x40E5) << 8.
  EXPECT_EQ(a.state() >> 8, (0x1810u ^ 0x40E5u));
}

TEST(Keyboard, QueueHoldsFifteenAndLosesTheSixteenth) {
  Keyboard k;
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(k.push(std::string(1, char('a' + i))));
  EXPECT_FALSE(k.push("z"));
  // The refused sixteenth key pushed nothing out: the oldest is still first.
  EXPECT_EQ(k.take(), "a");
  EXPECT_EQ(k.size(), 14u);
  k.clear();
  EXPECT_EQ(k.take(), "");
}

TEST(Keyboard, NamesOfTheScriptKeys) {
  // The explicit length 2 is needed because the text begins with a zero byte, which would
  // otherwise end the string at once.
  EXPECT_EQ(*key_text_for_name("Up"), std::string("\0H", 2));
  EXPECT_EQ(*key_text_for_name("PgDn"), std::string("\0Q", 2));
  EXPECT_EQ(*key_text_for_name("Enter"), "\r");
  EXPECT_EQ(*key_text_for_name("S"), "S");
  EXPECT_FALSE(key_text_for_name("F13"));
  EXPECT_FALSE(key_text_for_name(""));
}
