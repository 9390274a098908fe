// Whether a record file reads as the game reads it: a file the game would
// stop on is refused before it takes the place of the player's own (the
// page's import), rather than ending every game after it.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// Why the game could not read these bytes as the record file `name`, in the
// runtime's words ("Input past end of file"); empty when it reads them all.
std::string record_file_fault(std::string_view name, std::string bytes);

}  // namespace vorn
