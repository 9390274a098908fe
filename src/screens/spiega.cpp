// Placeholder until this procedure lands.
#include "screens/spiega.hpp"
namespace vorn { void SPIEGA(PC&, Int16&, Int16&, Int16&, Image&, Image&, Int16&) {} }
