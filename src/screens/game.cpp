// One game: six lanes of sliding objects, matching, time, levels, scores.
#include "screens/play_game.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "screens/game.hpp"
#include "screens/pace.hpp"
#include "screens/sextet.hpp"
#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "machine/records.hpp"
#include "screens/program.hpp"

namespace vorn {

namespace {

// Row 23 as the game frames it, in code page 437 (219 is the full block).
constexpr std::string_view kFrame =
    "\xDB              \xDB                  \xDB Esc.=     \xDB Vorn 0  \xDB                      \xDB";
constexpr char kFullBlock = '\xDB';
constexpr char kShadedBlock = '\xB1';

const std::string kEnter = "\r";
const std::string kEsc = "\x1b";

// The score stops here: it fits the six-digit field and the score text of
// "score.max", where the old game stopped with an overflow.
constexpr int kMaxPoints = 32767;

constexpr int kArrowX = 597;

// A number read from a record file into a 16-bit variable.
Int16 record_int(double v) {
  const double r = round_half_even(v);
  if (!(r >= -32768.0 && r <= 32767.0)) throw Fatal("Overflow");
  return to_int16(r);
}

}  // namespace

Game::Game(PC& pc, Int16& SOU_, Int16& DIF_, Int16& SCORE_, Int16& PUNTI_, Int16& VORN_, Int16& MAXI_,
           std::array<std::string, 11>& CART_, Int16& SBLA_)
    : SOU(SOU_), DIF(DIF_), SCORE(SCORE_), PUNTI(PUNTI_), VORN(VORN_), MAXI(MAXI_), CART(CART_),
      SBLA(SBLA_), pc_(pc) {}

const Image& Game::symbol_picture(int symbol) const {
  const std::array<const Image*, 11> pictures{nullptr, &DIS1,   &DIS2, &DIS3, &DIS4, &DIS5,
                                              &LAMPA,  &OMBREL, &BOTTI, &LUNA, &TORRE};
  if (symbol < 1 || symbol > 10) throw Fatal("Subscript out of range");
  return *pictures[symbol];
}

Int16 Game::random_below(int n) {
  const float v = pc_.random_unit() * static_cast<float>(n);
  return static_cast<Int16>(whole_part(v));
}

Int16 Game::turn_step() {
  // VV / 3 is a real division: 4 / 3 is 1.333...
  const float v = pc_.random_unit() * 3.0f + static_cast<float>(VV) / 3.0f;
  return static_cast<Int16>(whole_part(v) + 3 + DIF);
}

void Game::add_points(int points) { PUNTI = static_cast<Int16>(std::min(kMaxPoints, PUNTI + points)); }

void Game::setup() {
  // Every Sound Blaster kind plays the game's voices, with the short star sweep.
  LX = SBLA > 0 ? 1 : 6;

  {
    RecordReader scores(pc_, "score.max");
    std::string fifth;
    for (int n = 1; n <= 5; ++n) {
      scores.item();
      fifth = scores.item();
    }
    SCORE = record_int(numeric_value(fifth));
  }
  MAXI = 10;
  // Only a won game hands its score on to the next one.
  if (VORN < MAXI) PUNTI = 0;
  VORN = 0;

  pc_.seed_random(pc_.seconds_since_midnight());
  pc_.clear_screen();
  pc_.set_screen_mode(8);

  const std::array<std::pair<std::string_view, Image*>, 14> files{{
      {"dis1.grh", &DIS1}, {"dis2.grh", &DIS2}, {"dis3.grh", &DIS3}, {"dis4.grh", &DIS4},
      {"dis5.grh", &DIS5}, {"pavi.grh", &PAVI}, {"spaz.grh", &SPAZ}, {"frec.grh", &FREC},
      {"lampa.grh", &LAMPA}, {"ombrel.grh", &OMBREL}, {"stel.grh", &STEL}, {"botti.grh", &BOTTI},
      {"luna.grh", &LUNA}, {"torre.grh", &TORRE},
  }};
  for (const auto& [name, image] : files) pc_.load_image_file(name, *image);

  for (int A = 1; A <= 6; ++A) {
    H[A] = static_cast<Int16>(random_below(4) + 3 + DIF);  // every object starts moving right
    MUZ[A] = static_cast<Int16>(random_below(3) + 1);
    L[A] = static_cast<Int16>(random_below(400) + 50);
  }

  for (int y = 2; y <= 142; y += 28)
    for (int x = 1; x <= 547; x += 39) pc_.put_image(x, y, PAVI);

  pc_.set_color(14);
  pc_.locate(23, 1);
  pc_.print_text(kFrame);
  pc_.set_color(13);
  pc_.locate(23, 3);
  pc_.print_text("Punti 000000");
  if (PUNTI > 0) draw_score();
  pc_.set_color(11);
  pc_.locate(23, 18);
  pc_.print_text("Tempo");
  pc_.set_color(12);
  pc_.locate(23, 42);
  pc_.print_text("Menu");

  RAC = 0;
  VV = 3;
  QQ = 2;
  JJ = 1;
  TEMP = 9;
  pc_.put_image(kArrowX, QQ, FREC);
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
  for (int g = 1; g <= 5; ++g) PP[g] = 0;
}

bool Game::sweep_start() {
  ++CONT;
  if (CONT == 60 - 5 * DIF) {
    CONT = 0;
    --TEMP;
  }
  ++CONT2;
  if (CONT2 == 120) {
    CONT2 = 0;
    ++VV;
  }
  if (VV > 10) VV = 10;

  // The cells right of the bar are never cleared: the spent units stay shaded.
  pc_.set_color(10);
  pc_.locate(23, 24);
  pc_.print_text(std::string(static_cast<std::size_t>(std::max<int>(TEMP, 0)), kFullBlock) + kShadedBlock);

  if (TEMP == 0) {
    time_up();
    return false;
  }
  return true;
}

void Game::time_up() {
  pc_.set_color(14);
  pc_.locate(23, 59);
  pc_.print_text("Tempo scaduto!!!    ");
  if (SBLA > 0) pc_.run_command(SCHEDA + " scad");
  if (SOU == 0 && SBLA == 0) {
    for (int f = 1000; f >= 100; f -= 50) pc_.sound_tone(f, 2.1f);
  } else {
    pc_.play_tune("P1P40");
  }
}

bool Game::lane_step(Int16 R_) {
  R = R_;

  // Key wait: at most one key per lane step, the rest wait in the queue.
  const double start = pc_.clock_ms();
  if (BEP == kBepSlow) {
    XX = pc_.read_key();
    pc_.pause_until(start + kLaneStepMs);
  } else {
    XX = pc_.read_key_until(start + kLaneStepMs);
  }

  if (XX == "s") SOU = 1;
  if (XX == "a") SOU = 0;

  // An arrow key ends in its scan code, so a typed capital P or H acts the same.
  const char last = XX.empty() ? '\0' : XX.back();
  if (last == 'P') {
    pc_.put_image(kArrowX, QQ, SPAZ);
    QQ = static_cast<Int16>(QQ + 28);
    ++JJ;
    if (QQ > 160) {
      QQ = 2;
      JJ = 1;
    }
    pc_.put_image(kArrowX, QQ, FREC);
  }
  if (last == 'H') {
    pc_.put_image(kArrowX, QQ, SPAZ);
    QQ = static_cast<Int16>(QQ - 28);
    --JJ;
    if (QQ < 2) {
      QQ = 142;
      JJ = 6;
    }
    pc_.put_image(kArrowX, QQ, FREC);
  }

  X = X + 1.0f;
  if (X == 7.0f) X = 1.0f;
  const int x = static_cast<int>(X);

  L[x] = static_cast<Int16>(L[x] + H[x]);
  // At an end the object turns with a new symbol and a new speed, drawn in this order.
  if (L[x] < 41) {
    L[x] = 41;
    MUZ[x] = static_cast<Int16>(random_below(VV) + 1);
    H[x] = turn_step();
  }
  if (L[x] > 500) {
    L[x] = 500;
    MUZ[x] = static_cast<Int16>(random_below(VV) + 1);
    H[x] = static_cast<Int16>(-turn_step());
  }

  const bool enter = XX == kEnter;
  if (enter) {
    ++MUZ[JJ];
    if (MUZ[JJ] > VV) MUZ[JJ] = 1;
  }

  pc_.put_image(L[x], R, symbol_picture(MUZ[x]));
  if (KK[MUZ[x]] == 1) {
    pc_.set_color(11);
    pc_.draw_line(L[x] + 3, R + 1, L[x] + 39, R + 24);
  }

  if (VORN == MAXI) return false;
  if (enter && SOU == 0) pc_.play_tune("L50O5c");
  if (XX == kEsc) return false;

  // The floor tiles cover what the object left behind on either side.
  pc_.put_image(L[x] + 43, R, PAVI);
  pc_.put_image(L[x] - 41, R, PAVI);

  for (int g = 1; g <= 5; ++g) {
    if (MUZ[g] == MUZ[g + 1] && enter && PP[g] == 0) {
      PP[g] = 1;
      ++RAC;
    }
  }
  reward();
  RAC = 0;
  draw_score();
  return true;
}

void Game::reward() {
  switch (RAC) {
    case 2:
      add_points(20 * DIF);
      if (SOU == 0) pc_.play_tune("L40abcd");
      break;
    case 3:
      add_points(10 * DIF + 50);
      if (SOU == 0) pc_.play_tune("L40abcde");
      break;
    case 4:
      add_points(20 * DIF + 100);
      if (SOU == 0) pc_.play_tune("L40ababababab");
      break;
    case 5:
      sextet();
      break;
    default:
      break;
  }
}

void Game::sextet() {
  const int k = MUZ[JJ];
  const SextetRow& row = kSextet.at(static_cast<std::size_t>(k));
  PN = static_cast<Int16>(40 * DIF + row.base_points);
  TP = static_cast<Int16>(TP + row.bonus_step);
  Z = row.tone_ticks;
  INC = static_cast<Int16>(row.tone_step_hz);

  add_points(PN);
  TEMP = static_cast<Int16>(std::min(9, TEMP + TP));
  S = 0;
  F = 0;

  // k / 2 + 10 to the nearest, halves to even: 10, 11, 12, 12, 12, 13, 14, 14, 14, 15.
  pc_.set_color(to_int16(static_cast<float>(k) / 2.0f + 10.0f));
  if (KK[k] == 1) pc_.set_color(7);

  pc_.locate(23, 59);
  const std::string& name = CART[static_cast<std::size_t>(k)];
  pc_.print_text(name, false);
  pc_.print_number(PN, false);
  pc_.print_text("Punti", false);
  const int used = static_cast<int>(name.size() + number_text(PN).size() + 1 + 5);
  pc_.print_text(std::string(static_cast<std::size_t>(std::max(0, 21 - used)), ' '));

  // Six stars a group, one on each lane's object; the tones climb to past
  // 1000 Hz and fall back, until the sweep has begun LX upward runs.
  do {
    for (CC = 2; CC <= 142; CC = static_cast<Int16>(CC + 28)) {
      if (KK[k] == 0) {
        ++VORN;
        KK[k] = 1;
        pc_.locate(23, 53);
        pc_.print_number(VORN);
      }
      ++MJ;
      if (MJ == 7) MJ = 1;
      pc_.put_image(L[MJ], CC, STEL);
      if (S < 100) {
        D = INC;
        ++F;
      }
      S = static_cast<Int16>(S + D);
      if (S > 1000) D = static_cast<Int16>(-INC);
      if (SOU == 0 && SBLA == 0) pc_.sound_tone(S, Z);
    }
  } while (F < LX);

  if (F < 3 && SBLA > 0) {
    SX = static_cast<Int16>(random_below(6) + 1);
    pc_.run_command(SCHEDA + std::string(kSextetVoices[static_cast<std::size_t>(SX)]));
  }
  F = 0;
  MJ = 0;
}

void Game::draw_score() {
  // No colour of its own: the digits take whichever colour was set last.
  const std::string digits = std::to_string(PUNTI);
  pc_.locate(23, 15 - static_cast<int>(digits.size()));
  pc_.print_text(digits);
}

void GIOCO(PC& pc, Int16& SOU, Int16& DIF, Int16& SCORE, Int16& PUNTI, Int16& VORN, Int16& MAXI,
           std::array<std::string, 11>& CART, Int16& SBLA) {
  PlaceGuard g("GIOCO");
  Game game(pc, SOU, DIF, SCORE, PUNTI, VORN, MAXI, CART, SBLA);
  game.setup();
  game.play();
}

}  // namespace vorn
