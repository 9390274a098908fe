// The window's sound: the speaker through the audio device, on the
// schedule's flowing time less an offset (a replay's or the theatre's), at the
// volume F9 and F10 step, and the device let go while a child program plays
// the voices.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "hosts/sdl/sdl_audio.hpp"
#include "texts/words.hpp"

namespace vorn {

class WindowSound {
 public:
  // flowing: the schedule's time running with real time (read on the
  // device's thread).
  WindowSound(int volume, std::function<double()> flowing);

  SdlAudio* device() { return device_.get(); }
  // What the notes' times are behind the flowing time, read on the device's thread.
  std::atomic<double> offset{0};

  int volume() const { return device_->volume(); }
  // One step of F9 (-1) or F10 (+1); the new volume.
  int step_volume(int direction);
  // The player changed the volume in this run.
  bool volume_changed() const { return volume_changed_; }

  // A child program starts (and may play the voices, when `sound_live`) or ended.
  void child_running(bool running, bool sound_live);

 private:
  std::unique_ptr<SdlAudio> device_;
  bool volume_changed_ = false;
  // The device was let go for the child program that runs now.
  bool released_for_child_ = false;
};

// The line the window shows of a volume: a bar of ten steps in the game's
// block characters, and the figure.
std::string volume_message(Language language, int volume);

}  // namespace vorn
