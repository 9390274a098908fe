// The terminal the game was started from went away. SDL turns SIGINT and
// SIGTERM into its quit event, which closes the window as its close button
// does; SIGHUP is noted here and becomes that same event when taken in.
#pragma once

#include <signal.h>

#include <optional>

namespace vorn {

class HangupAsQuit {
 public:
  // Notes SIGHUP from now on, unless it does something else than its
  // default: a SIGHUP that was ignored (nohup) stays ignored.
  HangupAsQuit();
  // SIGHUP does again what it did before.
  ~HangupAsQuit();
  HangupAsQuit(const HangupAsQuit&) = delete;
  HangupAsQuit& operator=(const HangupAsQuit&) = delete;

  // A SIGHUP noted since the last look becomes SDL's quit event.
  void take_in();

 private:
  std::optional<struct sigaction> before_;
};

}  // namespace vorn
