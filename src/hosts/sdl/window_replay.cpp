#include "hosts/sdl/window_replay.hpp"

#include <cstdio>
#include <string>

#include "machine/fatal.hpp"
#include "machine/pc.hpp"

namespace vorn {

int show_recording_in_window(SdlHost& host, const std::filesystem::path& workdir,
                             const std::filesystem::path& delivered, Recording rec, std::string_view program,
                             const std::function<int(PC&)>& game) {
  host.set_replaying();
  PC pc(host, workdir, delivered);
  ReplaySource source(std::move(rec), [&](double ms) { host.pace_to(pc, ms); });
  pc.set_source(&source);
  int status = 0;
  try {
    status = game(pc);
  } catch (const RunStopped&) {
    status = 0;  // the recording ends here
  } catch (const QuitRequested&) {
    return 0;  // the window was closed, or the player closed it in the recording
  } catch (const ReplayDiverged& e) {
    std::fprintf(stderr, "%s: %s\n", std::string(program).c_str(), e.what());
    return kDivergedStatus;
  }
  pc.set_source(nullptr);
  host.linger(pc, 2000);
  return status;
}

}  // namespace vorn
