// Placeholder until this procedure lands.
#include "screens/vittor.hpp"
namespace vorn { void VITTOR(PC&, Int16&, std::string& CON, Int16&) { CON = "n"; } }
