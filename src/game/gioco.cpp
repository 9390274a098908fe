// Placeholder until this procedure lands.
#include "game/gioco.hpp"
namespace vorn { void GIOCO(PC&, Int16&, Int16&, Int16&, Int16&, Int16&, Int16&, std::array<std::string, 11>&, Int16&) {} }
