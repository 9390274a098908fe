// The record files: text files of quoted items ("name"," 1500"\r\n), read item
// by item and rewritten whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The record files are written in place, and their writer's leftovers taken away.
#include "machine/whole_file.hpp"

namespace vorn {

class PC;

// No record file of the game is near this size; a larger one is refused.
inline constexpr std::size_t kMostRecordBytes = 64 * 1024;

// A file the game reads: at most `most` bytes of it (longer tells whether
// there was more). Only a regular file is read, and never waited for: a pipe
// or a device is Fatal("Bad file mode"), a directory Fatal("Path/File access
// error"), anything the system refuses Fatal with the runtime's words for it.
std::string read_game_file(const std::filesystem::path& path, std::size_t most, bool& longer);

// Reads the quoted items of a file of the working directory, in order.
// A missing file is Fatal("File not found"), one larger than
// kMostRecordBytes Fatal("Out of memory"); otherwise as read_game_file.
class RecordReader {
 public:
  RecordReader(PC& pc, std::string_view name);
  // The items of a file's bytes, as they would be read from it.
  explicit RecordReader(std::string bytes);
  // The exact text between the next pair of quotes; Fatal("Input past end of
  // file") when the items have run out.
  std::string item();

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

// The numeric value of a text: leading blanks ignored, as much of it as reads
// as a number (sign, digits, a point, an exponent); 0 for a text that doesn't.
double numeric_value(std::string_view text);

// Rewrites a record file whole: each record its items quoted and separated by
// commas, ended by carriage return and line feed. Atomic: the old file stays
// whole if the write fails, which is Fatal with the system's reason.
void write_records(PC& pc, std::string_view name, const std::vector<std::vector<std::string>>& records);

// A number as the game stores it: sign position (blank or minus) and digits.
std::string number_text(int value);

}  // namespace vorn
