// Placeholder until this procedure lands.
#include "screens/menu.hpp"
namespace vorn { void MENU(PC&, Int16&, Int16&, Int16&, Image&, Image&, Int16&) {} }
