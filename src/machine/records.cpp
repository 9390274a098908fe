// The record files, read item by item as the game's runtime read them and
// rewritten whole; and the writer of every file vorn writes in place.
#include "machine/records.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "machine/whole_file.hpp"

namespace vorn {

namespace {

// The runtime's words for what the system reports.
std::string error_text(int err) {
  switch (err) {
    case ENOENT: return "File not found";
    case EACCES:
    case EPERM:
    case EROFS: return "Permission denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "Disk full";
    case ENOTDIR: return "Path not found";
    case EIO: return "Device I/O error";
    default: return "Path/File access error";
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::string read_game_file(const std::filesystem::path& path, std::size_t most, bool& longer) {
  FileRead r = read_whole_file(path, most);
  switch (r.outcome) {
    case FileRead::Outcome::Missing:
    case FileRead::Outcome::CannotOpen:
    case FileRead::Outcome::Failed: throw Fatal(error_text(r.error));
    case FileRead::Outcome::NotRegular: throw Fatal(r.directory ? "Path/File access error" : "Bad file mode");
    case FileRead::Outcome::Read:
    case FileRead::Outcome::TooLarge: break;
  }
  longer = r.outcome == FileRead::Outcome::TooLarge;
  return std::move(r.bytes);
}

namespace {

std::string record_file_bytes(PC& pc, std::string_view name) {
  bool longer = false;
  std::string data = read_game_file(pc.path(name), kMostRecordBytes, longer);
  // No record file of the game comes near this: it is not one of them.
  if (longer) throw Fatal("Out of memory");
  return data;
}

}  // namespace

RecordReader::RecordReader(PC& pc, std::string_view name) : RecordReader(record_file_bytes(pc, name)) {}

RecordReader::RecordReader(std::string bytes) : data_(std::move(bytes)) {
  // A DOS end-of-file mark ends the text there.
  if (const auto eof = data_.find('\x1a'); eof != std::string::npos) data_.resize(eof);
}

// An item: blanks and line ends before it are skipped. A quoted item is the
// exact text between its quotes (an unclosed quote runs to the end of the
// file); an item without quotes runs to the next comma or line end, its
// trailing blanks dropped. After the item, blanks and one comma or one line
// end are taken.
std::string RecordReader::item() {
  const std::size_t n = data_.size();
  while (pos_ < n && (is_blank(data_[pos_]) || is_line_end(data_[pos_]))) ++pos_;
  if (pos_ >= n) throw Fatal("Input past end of file");

  std::string text;
  if (data_[pos_] == '"') {
    const auto close = data_.find('"', pos_ + 1);
    const std::size_t end = close == std::string::npos ? n : close;
    text = data_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = close == std::string::npos ? n : close + 1;
    while (pos_ < n && is_blank(data_[pos_])) ++pos_;
  } else {
    std::size_t end = pos_;
    while (end < n && data_[end] != ',' && !is_line_end(data_[end])) ++end;
    std::size_t last = end;
    while (last > pos_ && is_blank(data_[last - 1])) --last;
    text = data_.substr(pos_, last - pos_);
    pos_ = end;
  }
  if (pos_ < n && data_[pos_] == ',') {
    ++pos_;
  } else if (pos_ < n && data_[pos_] == '\r') {
    ++pos_;
    if (pos_ < n && data_[pos_] == '\n') ++pos_;
  } else if (pos_ < n && data_[pos_] == '\n') {
    ++pos_;
  }
  return text;
}

double numeric_value(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto digit = [&](std::size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
  while (i < n && is_blank(text[i])) ++i;
  std::string number;
  if (i < n && (text[i] == '-' || text[i] == '+')) number += text[i++];
  bool any_digit = false;
  while (digit(i)) number += text[i++], any_digit = true;
  if (i < n && text[i] == '.') {
    number += text[i++];
    while (digit(i)) number += text[i++], any_digit = true;
  }
  if (!any_digit) return 0;
  // An exponent counts only when digits follow it (1E5, 2.5D-3, 7e+2).
  if (i < n && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    std::size_t k = i + 1;
    std::string exponent = "e";
    if (k < n && (text[k] == '-' || text[k] == '+')) exponent += text[k++];
    if (digit(k)) {
      while (digit(k)) exponent += text[k++];
      number += exponent;
    }
  }
  const double v = std::strtod(number.c_str(), nullptr);
  // Nothing the game stores comes near; a value past the reals stays finite.
  if (std::isinf(v)) return std::copysign(1.7976931348623157e308, v);
  return v;
}

// The game rewrites these files whole, so a write cut short must never leave a
// torn or empty file: they are written in place like every file vorn writes.
void write_records(PC& pc, std::string_view name, const std::vector<std::vector<std::string>>& records) {
  std::string bytes;
  for (const auto& record : records) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (i) bytes += ',';
      bytes += '"';
      bytes += record[i];
      bytes += '"';
    }
    bytes += "\r\n";
  }

  const std::filesystem::path target = path_links_lead_to(pc.own_path(name));
  const std::string target_s = target.string();
  struct stat old {};
  const bool exists = ::stat(target_s.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) throw Fatal("Path/File access error");
  // A file the player made read-only stays as it is, whoever plays (the
  // system lets its administrator write anything, the game does not).
  if (exists && (old.st_mode & 0222) == 0) throw Fatal("Permission denied");
  if (exists && ::access(target_s.c_str(), W_OK) != 0) throw Fatal(error_text(errno));
  remove_stale_temporary_files(pc.workdir());

  if (const auto failure = write_file_in_place(target, bytes))
    throw Fatal(failure->error == ENOENT ? "Path not found" : error_text(failure->error));
  pc.log("\"event\":\"write\",\"file\":" + json_string(name));
}

std::string number_text(int value) {
  const long v = value;
  return (v < 0 ? "-" : " ") + std::to_string(v < 0 ? -v : v);
}

}  // namespace vorn
