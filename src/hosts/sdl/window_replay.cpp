#include "hosts/sdl/window_replay.hpp"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "hosts/headless/replay_seeker.hpp"
#include "hosts/theatre/theatre.hpp"
#include "hosts/theatre/theatre_run.hpp"
#include "machine/fatal.hpp"
#include "machine/pc.hpp"

namespace vorn {


TheatreResult show_recording_in_window(SdlHost& host, const std::filesystem::path& workdir,
                                       const std::filesystem::path& delivered, const Recording& rec,
                                       std::string_view program, const std::function<int(PC&)>& game,
                                       const TheatreOptions& options) {
  const std::string name(program);
  // The session's whole length and its moments come from one quiet replay
  // on the headless machine before the showing begins.
  ReplaySeeker seeker(rec, workdir, delivered, game);
  // A long session takes seconds for that: the window says how far it has
  // come, and the player may leave meanwhile.
  struct LeftWhilePreparing {};
  seeker.on_progress([&](double done_ms) {
    if (!host.preparing(rec.last_clock_ms > 0 ? done_ms / rec.last_clock_ms : -1)) throw LeftWhilePreparing{};
  });
  std::vector<double> markers;
  try {
    // Rounded up to the millisecond: a seek there shows the moment itself.
    for (const TimedMoment& m : seeker.moments()) markers.push_back(std::ceil(m.ms));
  } catch (const LeftWhilePreparing&) {
    return {};
  }
  // Each run of the game begins from the record files as the session began.
  TheatreRun run(Theatre(seeker.length_ms(), std::move(markers), options.lane_step_ms),
                 [&seeker] { seeker.put_back_record_files(); });

  host.set_replaying();
  host.set_theatre(&run);
  if (options.save_clip)
    host.set_clip_saver([&](double from_ms, double to_ms, const SdlHost::ClipProgress& going_on) {
      bool stopped = false;
      const SdlHost::ClipProgress noted = [&](double done_ms, double total_ms) {
        stopped = !going_on(done_ms, total_ms);
        return !stopped;
      };
      try {
        return options.save_clip(rec, from_ms, to_ms, options.clip_folder, noted).filename().string();
      } catch (const std::exception& e) {
        // The player stopped it, and the window says so.
        if (stopped) return std::string();
        std::fprintf(stderr, "%s: the clip was not saved: %s\n", name.c_str(), e.what());
        return std::string(e.what());
      }
    });

  TheatreResult result;
  const auto left = [&](const PC& pc) {
    if (const auto& seen = host.theatre_left()) {
      result.screen = seen->screen;
      result.position_ms = seen->position_ms;
    } else {
      result.screen = pc.screen().as_seen();
    }
    return result;
  };
  // The game's state lives in its procedures' calls: a seek behind where
  // its run stands ends the run where the recording would end, and a fresh
  // run races to the moment asked.
  for (;;) {
    host.start_run();
    PC pc(host, workdir, delivered);
    ReplaySource source(rec, [&](double ms) { return host.pace_to(pc, ms); });
    pc.set_source(&source);
    try {
      try {
        // The game ends by itself where the player closed the window in the
        // recording, and on its way out when the player leaves the theatre.
        result.status = game(pc);
      } catch (const RunStopped&) {
        result.status = 0;  // the recording ends here, or the run is ended for another
      }
      if (run.restart_due()) continue;
      if (host.closed()) return left(pc);
      pc.set_source(nullptr);
      host.hold_end(pc);  // returns for a seek into the session
    } catch (const QuitRequested&) {
      return left(pc);
    } catch (const ReplayDiverged& e) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
      left(pc);
      result.status = kDivergedStatus;
      return result;
    }
  }
}

}  // namespace vorn
