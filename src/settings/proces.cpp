// Placeholder until this procedure lands.
#include "settings/proces.hpp"
namespace vorn { void PROCES(PC&, Int16&) {} }
