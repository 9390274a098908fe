// Placeholder until the command interpreter lands: logs the line only.
#include <string>

#include "platform/pc.hpp"

namespace vorn {

void PC::run_command(std::string_view line) { log("\"event\":\"command\",\"line\":" + json_string(line)); }

}  // namespace vorn
