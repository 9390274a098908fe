// A recorded session on the page, in the theatre: played at its pace with
// its sound, the page's controls over the picture, seeking anywhere by
// playing the recording again on the session's own clock, drawing nothing,
// to the place asked. The game directory is one in memory holding the
// record files the recording carries, so the visitor's own stay untouched.
#pragma once

#include <functional>
#include <string>

#include "formats/replay.hpp"
#include "hosts/web/web_host.hpp"

namespace vorn {

// What the page gave to watch: a link's fragment, or a recording file's bytes.
struct PageRecording {
  bool is_link = false;
  std::string data;
};

// Shows the recording until the viewer leaves the theatre, each run of it by
// game (the game's run_vorn, started as the recording says); "," and "."
// step the game's lane step. A link or file
// that is no recording this vorn plays is refused on the page, with why.
void show_recording_on_page(WebHost& host, const PageRecording& given, double lane_step_ms,
                            const std::function<int(PC&, const Recording&)>& game);

// The recording that "Share this game" shares: the one in the theatre, else
// the page's own session (its file in memory).
void set_shared_session_file(std::string file);

}  // namespace vorn
