#include "formats/recordings_kept.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <system_error>
#include <vector>

#include "machine/whole_file.hpp"

namespace vorn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLast = "last.vrec";
constexpr std::string_view kExtension = ".vrec";

std::string dated_stem(const std::tm& t) {
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &t);
  return buf;
}

// YYYY-MM-DD_HH-MM-SS: 19 characters, digits where digits go.
bool dated(std::string_view s) {
  constexpr std::string_view form = "dddd-dd-dd_dd-dd-dd";
  if (s.size() < form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(s[i])) != 0;
    if (form[i] == 'd' ? !digit : s[i] != form[i]) return false;
  }
  return true;
}

fs::path free_name(const fs::path& dir, const std::string& stem) {
  std::error_code ec;
  fs::path p = dir / (stem + std::string(kExtension));
  for (int n = 2; fs::exists(fs::symlink_status(p, ec)); ++n) p = dir / (stem + "-" + std::to_string(n) + std::string(kExtension));
  return p;
}

std::tm local_time_of(fs::file_time_type t) {
  const auto sys = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(t));
  const std::time_t secs = std::chrono::system_clock::to_time_t(sys);
  std::tm local{};
  localtime_r(&secs, &local);
  return local;
}

}  // namespace

bool is_ordinary_recording_name(std::string_view name) {
  if (!name.ends_with(kExtension) || !dated(name)) return false;
  std::string_view rest = name.substr(19, name.size() - 19 - kExtension.size());
  if (rest.empty()) return true;
  // A second session in the same second: -2, -3...
  if (rest.size() < 2 || rest[0] != '-') return false;
  return std::all_of(rest.begin() + 1, rest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

fs::path new_recording_path(const fs::path& dir, const std::tm& t) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path last = dir / kLast;
  // An older vorn wrote last.vrec as a file of its own: it keeps its session
  // under the date it was last written.
  const fs::file_status st = fs::symlink_status(last, ec);
  if (!ec && fs::is_regular_file(st) && fs::hard_link_count(last, ec) == 1 && !ec) {
    const auto when = fs::last_write_time(last, ec);
    if (!ec) fs::rename(last, free_name(dir, dated_stem(local_time_of(when))), ec);
  }
  return free_name(dir, dated_stem(t));
}

void make_last(const fs::path& dir, const fs::path& file) {
  // A second name for the same file; where the file system has no such
  // thing, a symbolic link. A failure keeps the last.vrec there was.
  link_in_place(dir / kLast, file);
}

fs::path keep_recording(const fs::path& file, std::string_view why) {
  const fs::path dir = file.parent_path();
  const fs::path kept = free_name(dir, file.stem().string() + "-" + std::string(why));
  std::error_code ec;
  fs::rename(file, kept, ec);
  if (ec) return file;
  // A hard-linked last.vrec is still the same file; a symbolic one follows.
  if (fs::is_symlink(dir / kLast, ec)) make_last(dir, kept);
  return kept;
}

void prune_recordings(const fs::path& dir, const fs::path& current, const KeptRecordingLimits& limits) {
  struct Entry {
    fs::path path;
    std::string name;
    std::uintmax_t size;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!is_ordinary_recording_name(name) || !it->is_regular_file(ec)) continue;
    std::error_code size_ec;
    const std::uintmax_t size = it->file_size(size_ec);
    entries.push_back({it->path(), name, size_ec ? 0 : size});
  }
  // Newest first: the names sort by the time they were begun.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.name.size() != b.name.size() && a.name.compare(0, 19, b.name, 0, 19) == 0) return a.name.size() > b.name.size();
    return a.name > b.name;
  });
  std::size_t count = 0;
  std::uintmax_t bytes = 0;
  for (const Entry& e : entries) {
    const bool is_current = fs::equivalent(e.path, current, ec);
    if (is_current || (count < limits.max_files && bytes + e.size <= limits.max_bytes)) {
      ++count;
      bytes += e.size;
      continue;
    }
    fs::remove(e.path, ec);
  }
}

void SessionMarks::notice(std::string_view fields) {
  // A new high score rewrites the table.
  if (fields.find("\"event\":\"write\"") != std::string_view::npos &&
      fields.find("\"file\":\"score.max\"") != std::string_view::npos)
    high_score_ = true;
  // The victory screen sounds its siren, whose tones (and only they) last
  // half a tick, or has its voice played.
  if (fields.find("\"event\":\"tone\"") != std::string_view::npos) {
    constexpr std::string_view half_tick = "\"ticks\":0.5";
    const std::size_t at = fields.find(half_tick);
    const std::size_t after = at + half_tick.size();
    if (at != std::string_view::npos &&
        (after == fields.size() || !std::isdigit(static_cast<unsigned char>(fields[after]))))
      victory_ = true;
  }
  if (fields.find("\"event\":\"command\"") != std::string_view::npos &&
      fields.find(" vittor\"") != std::string_view::npos)
    victory_ = true;
}

std::string SessionMarks::keep_reason() const {
  if (victory_) return "victory";
  if (high_score_) return "high-score";
  return {};
}

}  // namespace vorn
