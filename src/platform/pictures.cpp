// Placeholder: picture loading and drawing land with the display work.
#include "platform/fatal.hpp"
#include "platform/pc.hpp"

namespace vorn {

void PC::load_image_file(std::string_view, Image&) {}
void PC::capture_image(int, int, int, int, Image&) {}
void PC::put_image(int, int, const Image&, PutAction) {}
void PC::draw_line(int, int, int, int) {}

}  // namespace vorn
