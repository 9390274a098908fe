// One game: six lanes of sliding objects, matching, time, levels, scores.
#include "screens/game.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "screens/high_scores.hpp"
#include "screens/pace.hpp"
#include "screens/print_at.hpp"
#include "screens/sextet.hpp"
#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "machine/records.hpp"
#include "screens/session.hpp"

namespace vorn {

namespace {

// Row 23 as the game frames it, in code page 437 (219 is the full block).
constexpr std::string_view kFrame =
    "\xDB              \xDB                  \xDB Esc.=     \xDB Vorn 0  \xDB                      \xDB";
constexpr char kFullBlock = '\xDB';
constexpr char kShadedBlock = '\xB1';


// The score stops here: it fits the six-digit field and the score text of
// "score.max", where the old game stopped with an overflow.
constexpr int kMaxPoints = 32767;

constexpr int kArrowX = 597;

// The time bar's length in units: a game starts with it full, and what a
// sextet gives back never fills it further.
constexpr int kTimeBarUnits = 9;

// A number read from a record file into a 16-bit variable.
Int16 record_int(double v) {
  const double r = round_half_even(v);
  if (!(r >= -32768.0 && r <= 32767.0)) throw Fatal("Overflow");
  return to_int16(r);
}

}  // namespace

Game::Game(PC& pc, Session& session_) : session(session_), pc_(pc) {}

const Image& Game::symbol_picture(int symbol) const {
  if (symbol < 1 || symbol > 10) throw Fatal("Subscript out of range");
  return symbols[static_cast<std::size_t>(symbol)];
}

Int16 Game::random_below(int n) {
  const float v = pc_.random_unit() * static_cast<float>(n);
  return static_cast<Int16>(whole_part(v));
}

Int16 Game::turn_step() {
  // symbols_in_play / 3 is a real division: 4 / 3 is 1.333...
  const float v = pc_.random_unit() * 3.0f + static_cast<float>(symbols_in_play) / 3.0f;
  return static_cast<Int16>(whole_part(v) + 3 + session.difficulty);
}

void Game::add_points(int points) {
  session.points = static_cast<Int16>(std::min(kMaxPoints, session.points + points));
}

void Game::setup() {
  // Every Sound Blaster kind plays the game's voices, with the short star sweep.
  star_runs = session.uses_blaster() ? 1 : 6;

  {
    RecordReader scores(pc_, "score.max");
    std::string fifth;
    for (int n = 1; n <= kScorePlaces; ++n) {
      scores.item();
      fifth = scores.item();
    }
    session.score_to_beat = record_int(numeric_value(fifth));
  }
  session.objects_in_list = 10;
  // Only a won game hands its score on to the next one.
  if (session.objects_completed < session.objects_in_list) session.points = 0;
  session.objects_completed = 0;

  pc_.seed_random(pc_.seconds_since_midnight());
  pc_.clear_screen();
  pc_.set_screen_mode(8);

  // In the order they are loaded: the first one missing names the fault.
  const std::array<std::pair<std::string_view, Image*>, 14> files{{
      {"dis1.grh", &symbols[1]}, {"dis2.grh", &symbols[2]}, {"dis3.grh", &symbols[3]}, {"dis4.grh", &symbols[4]},
      {"dis5.grh", &symbols[5]}, {"pavi.grh", &floor}, {"spaz.grh", &no_arrow}, {"frec.grh", &arrow},
      {"lampa.grh", &symbols[6]}, {"ombrel.grh", &symbols[7]}, {"stel.grh", &star}, {"botti.grh", &symbols[8]},
      {"luna.grh", &symbols[9]}, {"torre.grh", &symbols[10]},
  }};
  for (const auto& [name, image] : files) pc_.load_image_file(name, *image);

  for (int j = 1; j <= 6; ++j) {
    Lane& lane = lanes[static_cast<std::size_t>(j)];
    lane.step = static_cast<Int16>(random_below(4) + 3 + session.difficulty);  // every object starts moving right
    lane.symbol = static_cast<Int16>(random_below(3) + 1);
    lane.position = static_cast<Int16>(random_below(400) + 50);
  }

  for (int y = 2; y <= 142; y += 28)
    for (int x = 1; x <= 547; x += 39) pc_.put_image(x, y, floor);

  pc_.set_color(14);
  print_at(pc_, 23, 1, kFrame);
  pc_.set_color(13);
  print_at(pc_, 23, 3, say(session.language, "Punti 000000"));
  if (session.points > 0) draw_score();
  pc_.set_color(11);
  print_at(pc_, 23, 18, say(session.language, "Tempo"));
  pc_.set_color(12);
  print_at(pc_, 23, 42, say(session.language, "Menu"));

  pairs_made = 0;
  symbols_in_play = 3;
  arrow_y = 2;
  selected_lane = 1;
  time_left = kTimeBarUnits;
  pc_.put_image(kArrowX, arrow_y, arrow);
}

void Game::play() {
  for (;;) {
    if (!sweep_start()) return;
    for (Int16 y = 2; y <= 142; y = static_cast<Int16>(y + 28))
      if (!lane_step(y)) return;
    clear_pairs();
  }
}

void Game::clear_pairs() {
  for (int j = 1; j <= 5; ++j) lanes[static_cast<std::size_t>(j)].paired = false;
}

bool Game::sweep_start() {
  ++sweeps_to_tick;
  if (sweeps_to_tick == 60 - 5 * session.difficulty) {
    sweeps_to_tick = 0;
    --time_left;
  }
  ++sweeps_to_level;
  if (sweeps_to_level == 120) {
    sweeps_to_level = 0;
    ++symbols_in_play;
  }
  if (symbols_in_play > 10) symbols_in_play = 10;

  // The cells right of the bar are never cleared: the spent units stay shaded.
  pc_.set_color(10);
  print_at(pc_, 23, 24, std::string(static_cast<std::size_t>(std::max<int>(time_left, 0)), kFullBlock) + kShadedBlock);

  if (time_left == 0) {
    time_up();
    return false;
  }
  return true;
}

void Game::time_up() {
  pc_.set_color(14);
  // Twenty cells, as the original's blanks after it.
  print_at(pc_, 23, 59, say_padded(session.language, "Tempo scaduto!!!", 20));
  pc_.moment(SessionMoment::TimeUp);
  if (session.uses_blaster()) pc_.run_command(session.voice_player + " scad");
  if (session.speaker_sounds()) {
    for (int f = 1000; f >= 100; f -= 50) pc_.sound_tone(f, 2.1f);
  } else {
    pc_.play_tune("P1P40");
  }
}

bool Game::lane_step(Int16 lane_top_) {
  lane_top = lane_top_;

  // Key wait: at most one key per lane step, the rest wait in the queue.
  // The slow class lets its span pass and then reads: a key pressed meanwhile
  // is answered at once, not a whole step later.
  const double start = pc_.clock_ms();
  if (session.processor == ProcessorClass::Slow && session.slow_lane_step == SlowLaneStep::KeyBeforeWait) {
    key = pc_.read_key();
    pc_.pause_until(start + kLaneStepMs);
  } else if (session.processor == ProcessorClass::Slow) {
    pc_.pause_until(start + kLaneStepMs);
    key = pc_.read_key();
  } else {
    key = pc_.read_key_until(start + kLaneStepMs);
  }

  if (key == "s") session.sound_on = false;
  if (key == "a") session.sound_on = true;

  // An arrow key ends in its scan code, so a typed capital P or H acts the same.
  const char last = key.empty() ? '\0' : key.back();
  if (last == 'P') {
    pc_.put_image(kArrowX, arrow_y, no_arrow);
    arrow_y = static_cast<Int16>(arrow_y + 28);
    ++selected_lane;
    if (arrow_y > 160) {
      arrow_y = 2;
      selected_lane = 1;
    }
    pc_.put_image(kArrowX, arrow_y, arrow);
  }
  if (last == 'H') {
    pc_.put_image(kArrowX, arrow_y, no_arrow);
    arrow_y = static_cast<Int16>(arrow_y - 28);
    --selected_lane;
    if (arrow_y < 2) {
      arrow_y = 142;
      selected_lane = 6;
    }
    pc_.put_image(kArrowX, arrow_y, arrow);
  }

  moving_lane = moving_lane + 1.0f;
  if (moving_lane == 7.0f) moving_lane = 1.0f;
  Lane& lane = lanes[static_cast<std::size_t>(moving_lane)];

  lane.position = static_cast<Int16>(lane.position + lane.step);
  // At an end the object turns with a new symbol and a new speed, drawn in this order.
  if (lane.position < 41) {
    lane.position = 41;
    lane.symbol = static_cast<Int16>(random_below(symbols_in_play) + 1);
    lane.step = turn_step();
  }
  if (lane.position > 500) {
    lane.position = 500;
    lane.symbol = static_cast<Int16>(random_below(symbols_in_play) + 1);
    lane.step = static_cast<Int16>(-turn_step());
  }

  const bool enter = key == keys::kEnter;
  if (enter) {
    Lane& selected = lanes.at(static_cast<std::size_t>(selected_lane));
    ++selected.symbol;
    if (selected.symbol > symbols_in_play) selected.symbol = 1;
  }

  pc_.put_image(lane.position, lane_top, symbol_picture(lane.symbol));
  if (completed.at(static_cast<std::size_t>(lane.symbol))) {
    pc_.set_color(11);
    pc_.draw_line(lane.position + 3, lane_top + 1, lane.position + 39, lane_top + 24);
  }

  if (session.objects_completed == session.objects_in_list) return false;
  if (enter && session.sound_on) pc_.play_tune("L50O5c");
  if (key == keys::kEsc) return false;

  // The floor tiles cover what the object left behind on either side.
  pc_.put_image(lane.position + 43, lane_top, floor);
  pc_.put_image(lane.position - 41, lane_top, floor);

  for (std::size_t j = 1; j <= 5; ++j) {
    if (lanes[j].symbol == lanes[j + 1].symbol && enter && !lanes[j].paired) {
      lanes[j].paired = true;
      ++pairs_made;
    }
  }
  reward();
  pairs_made = 0;
  draw_score();
  return true;
}

void Game::reward() {
  const Int16 difficulty = session.difficulty;
  switch (pairs_made) {
    case 2:
      add_points(20 * difficulty);
      if (session.sound_on) pc_.play_tune("L40abcd");
      break;
    case 3:
      add_points(10 * difficulty + 50);
      if (session.sound_on) pc_.play_tune("L40abcde");
      break;
    case 4:
      add_points(20 * difficulty + 100);
      if (session.sound_on) pc_.play_tune("L40ababababab");
      break;
    case 5:
      sextet();
      break;
    default:
      break;
  }
}

void Game::sextet() {
  const int k = lanes.at(static_cast<std::size_t>(selected_lane)).symbol;
  const SextetRow& row = kSextet.at(static_cast<std::size_t>(k));
  pc_.moment(SessionMoment::Sextet);
  sextet_points = static_cast<Int16>(40 * session.difficulty + row.base_points);
  time_bonus = static_cast<Int16>(time_bonus + row.bonus_step);
  tone_ticks = row.tone_ticks;
  tone_step = static_cast<Int16>(row.tone_step_hz);

  add_points(sextet_points);
  time_left = static_cast<Int16>(std::min(kTimeBarUnits, time_left + time_bonus));
  tone_hz = 0;
  upward_runs = 0;

  // k / 2 + 10 to the nearest, halves to even: 10, 11, 12, 12, 12, 13, 14, 14, 14, 15.
  pc_.set_color(to_int16(static_cast<float>(k) / 2.0f + 10.0f));
  if (completed[static_cast<std::size_t>(k)]) pc_.set_color(7);

  const std::string& name = session.object_names[static_cast<std::size_t>(k)];
  print_at(pc_, 23, 59, name, false);
  pc_.print_number(sextet_points, false);
  const std::string_view points = say(session.language, "Punti");
  pc_.print_text(points, false);
  const int used = static_cast<int>(name.size() + number_text(sextet_points).size() + 1 + points.size());
  pc_.print_text(std::string(static_cast<std::size_t>(std::max(0, 21 - used)), ' '));

  // Six stars a group, one on each lane's object; the tones climb to past
  // 1000 Hz and fall back, until the sweep has begun star_runs upward runs.
  do {
    for (star_y = 2; star_y <= 142; star_y = static_cast<Int16>(star_y + 28)) {
      if (!completed[static_cast<std::size_t>(k)]) {
        ++session.objects_completed;
        completed[static_cast<std::size_t>(k)] = true;
        pc_.moment(SessionMoment::ObjectCompleted);
        pc_.locate(23, 53);
        pc_.print_number(session.objects_completed);
      }
      ++star_lane;
      if (star_lane == 7) star_lane = 1;
      pc_.put_image(lanes[static_cast<std::size_t>(star_lane)].position, star_y, star);
      if (tone_hz < 100) {
        tone_change = tone_step;
        ++upward_runs;
      }
      tone_hz = static_cast<Int16>(tone_hz + tone_change);
      if (tone_hz > 1000) tone_change = static_cast<Int16>(-tone_step);
      if (session.speaker_sounds()) pc_.sound_tone(tone_hz, tone_ticks);
    }
  } while (upward_runs < star_runs);

  if (upward_runs < 3 && session.uses_blaster()) {
    voice_number = static_cast<Int16>(random_below(6) + 1);
    pc_.run_command(session.voice_player + std::string(kSextetVoices[static_cast<std::size_t>(voice_number)]));
  }
  upward_runs = 0;
  star_lane = 0;
}

void Game::draw_score() {
  // No colour of its own: the digits take whichever colour was set last.
  const std::string digits = std::to_string(session.points);
  print_at(pc_, 23, 15 - static_cast<int>(digits.size()), digits);
}

void play_game(PC& pc, Session& session) {
  PlaceGuard g("GIOCO");
  Game game(pc, session);
  game.setup();
  pc.moment(SessionMoment::GameStart);
  game.play();
}

}  // namespace vorn
