/*
 * Wraps one audio device that keeps the volume itself; a flag notes its release for a child
 * program, so the child's end reacquires it.
 */
#include "hosts/sdl/window/sound.hpp"

#include <utility>

#include "hosts/volume.hpp"

namespace vorn {

// The callback holds this, so the object must stay in place while the device lives.
WindowSound::WindowSound(int volume, std::function<double()> flowing)
    : device_(std::make_unique<SdlAudio>([this, flowing = std::move(flowing)] { return flowing() - offset.load(); })) {
  device_->set_volume(volume);
}

int WindowSound::step_volume(int direction) {
  // Unqualified, the name would find this one-argument member.
  const int after = vorn::step_volume(device_->volume(), direction);
  device_->set_volume(after);
  volume_changed_ = true;
  return after;
}

void WindowSound::child_running(bool running, bool sound_live) {
  // A child that plays no sound (the time is not the player's) leaves the
  // device where it is.
  if (running && sound_live) {
    device_->release();
    released_for_child_ = true;
  } else if (!running && released_for_child_) {
    device_->reacquire();
    released_for_child_ = false;
  }
}

std::string volume_message(Language language, int volume) {
  std::string bar;
  // Only whole steps fill: at steps of 10, 35 fills three.
  for (int step = 1; step <= kVolumeMax / kVolumeStep; ++step)
    bar += char(step * kVolumeStep <= volume ? 0xDB : 0xB0);
  return std::string(say(language, "Volume ")) + bar + " " + std::to_string(volume) + "%";
}

}  // namespace vorn
