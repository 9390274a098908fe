// A recorded session shown in the window's theatre: at its original pace,
// or faster, slower, paused, and sought to any moment with its controls.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "formats/replay.hpp"
#include "hosts/sdl/sdl_host.hpp"
#include "machine/screen.hpp"

namespace vorn {

// A replay that no longer matches its recording ends with this status.
inline constexpr int kDivergedStatus = 3;

// Saves the stretch from_ms to to_ms of a recorded session as a file in
// `folder`, telling `going_on` how far it has come; returns the file, or
// throws std::exception with the reason (also when `going_on` said stop).
using ClipSaver = std::function<std::filesystem::path(const Recording& recording, double from_ms, double to_ms,
                                                      const std::filesystem::path& folder,
                                                      const SdlHost::ClipProgress& going_on)>;

struct TheatreOptions {
  // One lane step of the game: what "," and "." move by.
  double lane_step_ms = 0;
  // What V does: the clip between the markers around the moment shown, into
  // clip_folder. Without it V does nothing.
  ClipSaver save_clip;
  std::filesystem::path clip_folder;
};

struct TheatreResult {
  int status = 0;
  // The screen shown when the player left, and the session's moment then
  // (0 when the showing ended otherwise: a replay that went astray).
  Screen screen;
  double position_ms = 0;
};

// Shows rec in host's window from workdir (which holds the recording's
// record files, over the delivered data when that is given) with game (the
// game's run_vorn) until the player leaves (Esc, or the window closed).
// Messages go to stderr after `program: `.
TheatreResult show_recording_in_window(SdlHost& host, const std::filesystem::path& workdir,
                                       const std::filesystem::path& delivered, const Recording& rec,
                                       std::string_view program, const std::function<int(PC&)>& game,
                                       const TheatreOptions& options);

}  // namespace vorn
