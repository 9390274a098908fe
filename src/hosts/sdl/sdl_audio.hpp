// The speaker through the SDL audio device.
#pragma once

#include <functional>
#include <memory>

#include "machine/host.hpp"

namespace vorn {

class SdlAudio {
 public:
  // now_ms: the clock to which the notes' times refer, running with real time;
  // called on the device's thread.
  explicit SdlAudio(std::function<double()> now_ms);
  ~SdlAudio();
  // False when no device could be opened (vorn then plays silently, same timing).
  bool ok() const;
  void note(const Note& n);
  void stop(double at_ms);
  // 0 (silence) to 100; the notes keep their times whatever it is.
  void set_volume(int volume);
  int volume() const;
  // While paused the speaker is silent and its queue stands still: what was
  // sounding goes on where it stopped when the pause ends.
  void set_paused(bool paused);
  // While a child program runs, the device is closed so that the program can
  // open it (many devices take one user at a time), and afterwards it is
  // opened again, on the same clock. Notes queued meanwhile keep their times.
  void release();
  void reacquire();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn
