// Placeholder until this procedure lands.
#include "settings/suoni.hpp"
namespace vorn { void SUONI(PC&, Int16&) {} }
