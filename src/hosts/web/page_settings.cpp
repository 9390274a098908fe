// Prints the settings the page keeps too, from the settings table, as the
// page reads them: the page's build writes them into the page.
#include <cstdio>

#include "hosts/settings.hpp"

int main() { return std::fputs(vorn::page_settings_json().c_str(), stdout) < 0 ? 1 : 0; }
