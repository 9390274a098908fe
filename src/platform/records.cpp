// Placeholder until the record facility lands.
#include "platform/records.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/fatal.hpp"
#include "platform/pc.hpp"

namespace vorn {

// Reads the whole file up front, in binary so CR and LF stay as stored. Later calls to item work
// on data_ alone and never go back to the disk.
RecordReader::RecordReader(PC& pc, std::string_view name) {
  std::ifstream in(pc.path(name), std::ios::binary);
  if (!in) throw Fatal("File not found");
  std::ostringstream s;
  s << in.rdbuf();
  data_ = s.str();
}

// Takes the text between the next two quotes and moves pos_ past the closing one. Commas and line
// ends outside quotes are skipped, so record boundaries vanish: "A","12" gives A, then 12.
std::string RecordReader::item() {
  const auto open = data_.find('"', pos_);
  if (open == std::string::npos) throw Fatal("Input past end of file");
  const auto close = data_.find('"', open + 1);
  if (close == std::string::npos) throw Fatal("Input past end of file");
  pos_ = close + 1;
  return data_.substr(open + 1, close - open - 1);
}

// atof skips leading blanks and yields 0 when no number starts the text.
double numeric_value(std::string_view text) { return std::atof(std::string(text).c_str()); }

void write_records(PC& pc, std::string_view name, const std::vector<std::vector<std::string>>& records) {
  std::ofstream out(pc.path(name), std::ios::binary | std::ios::trunc);
  for (const auto& r : records) {
    for (std::size_t i = 0; i < r.size(); ++i) out << (i ? "," : "") << '"' << r[i] << '"';
    out << "\r\n";
  }
  pc.log("\"event\":\"write\",\"file\":" + json_string(name));
}

// The sign place is kept even without a minus: 7 gives a blank and 7, -7 gives -7.
std::string number_text(int value) { return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value); }

}  // namespace vorn
