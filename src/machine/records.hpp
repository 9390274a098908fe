// The record files: text files of quoted items ("name"," 1500"\r\n), read item
// by item and rewritten whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

class PC;

// Reads the quoted items of a file of the working directory, in order.
// A missing file is Fatal("File not found").
class RecordReader {
 public:
  RecordReader(PC& pc, std::string_view name);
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
