// What each symbol is worth when all six lanes show it.
#pragma once

#include <array>
#include <string_view>

namespace vorn {

struct SextetRow {
  int base_points;    // plus 40 x the difficulty
  int bonus_step;     // added to the game's time bonus
  float tone_ticks;   // length of each tone of the sweep
  int tone_step_hz;   // the sweep climbs and falls by this much
};

// Index = symbol number; row 0 is not used.
inline constexpr std::array<SextetRow, 11> kSextet{{
    {0, 0, 0.0f, 0},
    {60, 1, 0.2f, 80},     // Fiori
    {160, 1, 0.4f, 100},   // Casa
    {260, 1, 0.6f, 120},   // Dado
    {360, 2, 0.8f, 140},   // Candele
    {460, 2, 1.0f, 150},   // Posate
    {560, 3, 1.2f, 170},   // Maschera
    {660, 3, 1.4f, 190},   // Ombrello
    {760, 4, 1.5f, 200},   // Occhiali
    {960, 4, 1.6f, 210},   // Luna
    {1260, 5, 1.8f, 230},  // Colonna
}};

// The voices after a short star sweep, picked by a number 1 to 6.
inline constexpr std::array<std::string_view, 7> kSextetVoices{
    "", " bouree", " vorna", " vornb", " vornc", " vornd", " vorne"};

}  // namespace vorn
