// The title page.
#pragma once
#include "machine/image.hpp"
#include "machine/numeric.hpp"
namespace vorn {
class PC;
void PRESENTA(PC& pc, Image& STEROS, Int16& SBLA);
}  // namespace vorn
