// A recorded session shown in the window at its original pace.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "formats/replay.hpp"
#include "hosts/sdl/sdl_host.hpp"

namespace vorn {

// A replay that no longer matches its recording ends with this status.
inline constexpr int kDivergedStatus = 3;

// Plays rec in host's window from workdir (which holds the recording's
// record files, over the delivered data when that is given) with game (the
// game's run_vorn); returns the exit status.
// Messages go to stderr after `program: `.
int show_recording_in_window(SdlHost& host, const std::filesystem::path& workdir,
                             const std::filesystem::path& delivered, Recording rec, std::string_view program,
                             const std::function<int(PC&)>& game);

}  // namespace vorn
