/*
 * Joins the game to its host, routing keyboard reads, clock reads, polls and waits through a few
 * functions so that a session can be recorded and replayed. A source, when set, supplies keys and
 * times in place of the queue and the host, and a tap is told what the game received. Both place
 * events by the running counts of keyboard and clock reads, so an extra or missing read shifts a
 * replay away from its recording. The screen checksum for checkpoints and the JSON quoting for log
 * fields are here too.
 */
#include "machine/pc.hpp"

#include <cmath>
#include <limits>

#include "machine/fatal.hpp"
#include "machine/speaker.hpp"

namespace vorn {

PC::PC(Host& host, std::filesystem::path workdir, std::filesystem::path delivered)
    : host_(host), files_(std::move(workdir), std::move(delivered)), speaker_(std::make_unique<Speaker>()) {
  screen_.on_mode = [this](int mode) { host_.log("\"event\":\"mode\",\"mode\":" + std::to_string(mode)); };
  screen_.on_beep = [this] { sound_tone(800, 18.2f / 16);  /* about a sixteenth of a second */ };
}

// Defined here, where Speaker is a complete type; the header only declares it, and unique_ptr
// needs the whole type to delete it.
PC::~PC() = default;

namespace {

// Runs one call of the host, telling the tap how the session ended if it
// ends there, and ending it where a recording says it ended.
template <typename Call>
void through_door(PC& pc, InputTap* tap, InputSource* source, Call&& call) {
  // A recorded end is looked for before the host is called. clock_ms() then takes up the time
  // reading that ended() made while recording, so the replay makes the same number of readings.
  if (source) {
    switch (source->end_due(pc.reads(), pc.clock_reads())) {
      case EndKind::Quit:
        pc.clock_ms();
        throw QuitRequested{};
      case EndKind::Stop:
        pc.clock_ms();
        throw RunStopped{};
      case EndKind::None:
        break;
    }
  }
  // The time it ended is read, so that a replay ends at the same time.
  auto ended = [&](EndKind kind) {
    // Both counts are taken before clock_ms() raises clock_reads_, because a replay asks end_due
    // with the counts as they stand before that last reading.
    const std::uint64_t reads = pc.reads(), clock_reads = pc.clock_reads();
    pc.clock_ms();
    if (tap) tap->ended(kind, reads, clock_reads);
  };
  try {
    call();
  } catch (const QuitRequested&) {
    ended(EndKind::Quit);
    throw;
  } catch (const RunStopped&) {
    ended(EndKind::Stop);
    throw;
  }
}

}  // namespace

void PC::host_poll() {
  through_door(*this, tap_, source_, [this] { host_.poll(*this); });
}

void PC::host_wait(double deadline_ms, bool wake_on_key) {
  through_door(*this, tap_, source_, [&] { host_.wait(*this, deadline_ms, wake_on_key); });
  // The time a wait ended is read, so that a replay follows the clock
  // exactly even where the caller doesn't look at it.
  clock_ms();
}

std::string PC::read_key() {
  host_poll();
  return read_key_queued();
}

std::string PC::read_key_queued() {
  // Empty reads count too, so a key's number says at which read it came. With a source the queue
  // is left untouched.
  ++reads_;
  std::string k = source_ ? source_->key_read(reads_) : keyboard_.take();
  if (k.empty())
    host_.empty_read(*this);
  else if (tap_)
    tap_->key_read(reads_, k);
  // Due at reads 4096, 8192 and so on. The hash walks the whole screen, so it is skipped when
  // neither tap nor source wants it.
  if (reads_ % kCheckpointReads == 0 && (tap_ || source_)) {
    const std::uint32_t h = screen_hash(screen_);
    if (tap_) tap_->checkpoint(reads_, h);
    if (source_) source_->checkpoint(reads_, h);
  }
  return k;
}

std::string PC::wait_char() {
  std::string k = wait_key();
  // A key without a character gives the byte 0; its scan code is dropped.
  return k.size() == 2 ? std::string(1, '\0') : k;
}

std::string PC::wait_key() {
  for (;;) {
    std::string k = read_key();
    if (!k.empty()) return k;
    host_wait(std::numeric_limits<double>::infinity(), true);
  }
}

std::string PC::read_key_until(double deadline_ms) {
  for (;;) {
    // The key is read before the clock is checked, so a deadline already past still gets one read.
    std::string k = read_key();
    if (!k.empty()) return k;
    if (clock_ms() >= deadline_ms) return k;
    host_wait(deadline_ms, true);
  }
}

void PC::pause_until(double t_ms) {
  while (clock_ms() < t_ms) host_wait(t_ms, false);
}

double PC::clock_ms() {
  ++clock_reads_;
  const double t = source_ ? source_->clock_read() : host_.now_ms();
  if (tap_) tap_->clock_read(t);
  return t;
}

float PC::seconds_since_midnight() {
  const TimeOfDay t = source_ ? source_->time_of_day_read() : host_.time_of_day();
  if (tap_) tap_->time_of_day_read(t);
  // Counted in hundredths and divided once: 12:00:00.50 gives 4320050, then 43200.5 seconds.
  const double centis = ((t.hours * 60.0 + t.minutes) * 60.0 + t.seconds) * 100.0 + t.hundredths;
  return static_cast<float>(centis / 100.0);
}

void PC::play_tune(std::string_view music) { speaker_->play_tune(*this, music); }
void PC::sound_tone(int hz, float ticks) { speaker_->sound_tone(*this, hz, ticks); }

std::uint32_t screen_hash(const Screen& screen) {
  // FNV-1a over everything a player could see.
  std::uint32_t h = 2166136261u;
  auto mix = [&h](std::uint32_t v) {
    h ^= v;
    h *= 16777619u;
  };
  mix(static_cast<std::uint32_t>(screen.mode()));
  mix(static_cast<std::uint32_t>(screen.columns()));
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= screen.columns(); ++c) {
      const Cell& cell = screen.cell(r, c);
      // Packs a cell into one word: foreground from bit 8, background from bit 16, blink in bit
      // 24, printed in bit 25.
      mix(cell.ch | cell.fg << 8 | cell.bg << 16 | (cell.blink ? 1u << 24 : 0) | (cell.printed ? 1u << 25 : 0));
    }
  if (screen.graphics())
    for (int y = 0; y < Screen::kHeight; ++y)
      for (int x = 0; x < screen.pixel_width(); ++x) mix(screen.pixel(x, y));
  return h;
}

std::string json_string(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::optional<std::string> json_string_value(std::string_view quoted) {
  if (quoted.empty() || quoted.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == quoted.size()) return std::nullopt;
    switch (quoted[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        // Only the bytes json_string writes this way: \u00 and two hex digits.
        if (i + 4 >= quoted.size() || quoted.substr(i + 1, 2) != "00") return std::nullopt;
        int v = 0;
        for (char h : quoted.substr(i + 3, 2)) {
          const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
          if (d < 0) return std::nullopt;
          v = v * 16 + d;
        }
        out += static_cast<char>(v);
        // Moves from the u to the last hex digit; the loop's own ++i steps past it.
        i += 4;
        break;
      }
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace vorn
