// The title page.
#pragma once
#include "platform/image.hpp"
#include "platform/numeric.hpp"
namespace vorn {
class PC;
void PRESENTA(PC& pc, Image& STEROS, Int16& SBLA);
}  // namespace vorn
