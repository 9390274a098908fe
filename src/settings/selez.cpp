// Placeholder until this procedure lands.
#include "settings/selez.hpp"
namespace vorn { void SELEZ(PC&, Int16&, Image&, Int16&) {} }
