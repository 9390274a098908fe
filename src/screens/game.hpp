// One game: its state, its set-up, the sweep and the lane step. play_game
// runs them in order; tests build a Game and drive the steps.
#pragma once

#include <array>
#include <string>

#include "machine/image.hpp"
#include "machine/numeric.hpp"

namespace vorn {

class PC;
struct Session;

// One of the six lanes and the object sliding along it.
struct Lane {
  Int16 position = 0;  // the object's left edge, 41 to 500
  Int16 step = 0;      // pixels moved at each of its lane steps; below 0 going left
  Int16 symbol = 0;    // 1 to symbols_in_play
  // Lanes 1 to 5: the pair of this lane and the next has been counted in this
  // sweep, and pays nothing again until the sweep ends.
  bool paired = false;
};

class Game {
 public:
  Game(PC& pc, Session& session);

  // Score, pictures, objects, floor, status line and arrow, in that order.
  void setup();
  // The sweeps until one of the three ends.
  void play();
  // Clock, level, time bar; false when the time is up (the end is played).
  bool sweep_start();
  // One lane step for the lane at y = lane_top; false when the game ends at it.
  bool lane_step(Int16 lane_top);
  // End of a sweep: every pair may be counted again.
  void clear_pairs();

  // The picture of a symbol, 1 to 10.
  const Image& symbol_picture(int symbol) const;

  Session& session;

  // Pictures: the ten symbols (index 0 unused), the floor tile, the blank and
  // the arrow of the arrow column, and the star of a sextet.
  std::array<Image, 11> symbols{Image(600), Image(600), Image(600), Image(600), Image(600), Image(600),
                                Image(600), Image(600), Image(600), Image(600), Image(600)};
  Image floor{600}, no_arrow{600}, arrow{600}, star{600};

  // Lanes 1 to 6 (index 0 unused), top to bottom.
  std::array<Lane, 7> lanes{};
  // Symbols 1 to 10 completed in this game: drawn struck through from then on.
  std::array<bool, 11> completed{};

  // How many symbols the lanes show (3, one more every 120 sweeps, up to 10).
  Int16 symbols_in_play = 0;
  // Units left on the time bar (full at the start, 0 ends the game), the sweeps
  // counted towards the next unit lost and towards the next symbol, and the
  // time a sextet gives back (it grows with every sextet).
  Int16 time_left = 0, sweeps_to_tick = 0, sweeps_to_level = 0, time_bonus = 0;
  // The lane the arrow points at (1 to 6) and the arrow's y.
  Int16 selected_lane = 0, arrow_y = 0;
  // Pairs made by the key of this lane step: 2 to 4 pay points, 5 is a sextet.
  Int16 pairs_made = 0;
  // Upward runs of the sextet's tones before its star sweep may stop: 6 for
  // the speaker, 1 with a Sound Blaster's voice.
  Int16 star_runs = 0;
  // The lane this step moves, counted 1 to 6 in single precision.
  float moving_lane = 0;
  // The sextet's points, its tone step and tone length, the tone and its
  // change, the upward runs so far, the lane and y of the next star, and the
  // voice picked after a short sweep.
  Int16 sextet_points = 0, tone_step = 0, tone_hz = 0, tone_change = 0, upward_runs = 0;
  Int16 star_lane = 0, star_y = 0, voice_number = 0;
  float tone_ticks = 0;
  std::string key;  // the key of this lane step
  Int16 lane_top = 0;  // the y of the lane this step draws: 2, 30, ... 142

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

// One whole game, from its set-up to one of its ends.
void play_game(PC& pc, Session& session);

}  // namespace vorn
