// Placeholder until this procedure lands.
#include "screens/presenta.hpp"
namespace vorn { void PRESENTA(PC&, Image&, Int16&) {} }
