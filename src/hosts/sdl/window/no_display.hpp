#pragma once

#include <stdexcept>

namespace vorn {

// No display to open a window on (the message says why).
struct NoDisplay : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace vorn
