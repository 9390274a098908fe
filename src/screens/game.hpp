// One game as GIOCO plays it: its locals, its set-up, the sweep and the lane
// step. GIOCO runs them in order; tests build a Game and drive the steps.
#pragma once

#include <array>
#include <string>

#include "machine/image.hpp"
#include "machine/numeric.hpp"

namespace vorn {

class PC;

class Game {
 public:
  Game(PC& pc, Int16& SOU, Int16& DIF, Int16& SCORE, Int16& PUNTI, Int16& VORN, Int16& MAXI,
       std::array<std::string, 11>& CART, Int16& SBLA);

  // Score, pictures, objects, floor, status line and arrow, in that order.
  void setup();
  // The sweeps until one of the three ends.
  void play();
  // Clock, level, time bar; false when the time is up (the end is played).
  bool sweep_start();
  // One lane step at y = R; false when the game ends at it.
  bool lane_step(Int16 R);
  // End of a sweep: every pair may be counted again.
  void clear_pairs();

  // The picture of a symbol, 1 to 10.
  const Image& symbol_picture(int symbol) const;

  // The caller's variables.
  Int16& SOU;
  Int16& DIF;
  Int16& SCORE;
  Int16& PUNTI;
  Int16& VORN;
  Int16& MAXI;
  std::array<std::string, 11>& CART;
  Int16& SBLA;

  // Pictures, in the order they are loaded.
  Image DIS1{600}, DIS2{600}, DIS3{600}, DIS4{600}, DIS5{600};
  Image PAVI{600}, SPAZ{600}, FREC{600};
  Image LAMPA{600}, OMBREL{600}, STEL{600}, BOTTI{600}, LUNA{600}, TORRE{600};

  // Lanes 1 to 6 (index 0 unused): position, step, symbol, pair flag.
  std::array<Int16, 7> L{}, H{}, MUZ{}, PP{};
  // Symbols 1 to 10 completed in this game.
  std::array<Int16, 11> KK{};

  Int16 VV = 0, TEMP = 0, CONT = 0, CONT2 = 0, TP = 0, JJ = 0, QQ = 0, RAC = 0, LX = 0;
  float X = 0;  // the lane moved, counted 1 to 6 in single precision
  Int16 PN = 0, INC = 0, S = 0, D = 0, F = 0, MJ = 0, CC = 0, SX = 0;
  float Z = 0;
  std::string XX;  // the key of this lane step
  Int16 R = 0;

 private:
  // The whole part of random_unit x n, in single precision.
  Int16 random_below(int n);
  // The size of a new step after a turn, before its sign.
  Int16 turn_step();
  void add_points(int points);
  void reward();
  void sextet();
  void time_up();
  void draw_score();

  PC& pc_;
};

}  // namespace vorn
