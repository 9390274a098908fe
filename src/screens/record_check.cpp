#include "screens/record_check.hpp"

#include "machine/fatal.hpp"
#include "machine/records.hpp"
#include "screens/high_scores.hpp"

namespace vorn {

std::string record_file_fault(std::string_view name, std::string bytes) {
  const bool scores = name == "score.max", answer = name == "proce.tip" || name == "sound.cop";
  if (!scores && !answer) return "not one of the game's record files";
  // The game refuses a record file this large before reading an item of it.
  if (bytes.size() > kMostRecordBytes) return "Out of memory";
  // What the items say stops nothing else: a score or an answer that is no
  // number reads as 0, a name of any length is shown.
  RecordReader reader(std::move(bytes));
  try {
    if (answer) {
      reader.item();
      return {};
    }
    for (int place = 1; place <= kScorePlaces; ++place) {
      reader.item();
      if (reader.item().size() > std::size_t(kScoreLastColumn)) return "Illegal function call";
    }
  } catch (const Fatal& f) {
    return f.message;
  }
  return {};
}

}  // namespace vorn
