// Records the speaker to a WAV file (mono, 16-bit, 44100 Hz) on the virtual
// timeline, so that pitch and length can be measured.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/host.hpp"

namespace vorn {

class WavRecorder {
 public:
  explicit WavRecorder(std::filesystem::path file);
  ~WavRecorder();
  void note(const Note& n);
  void stop(double at_ms);
  // Writes the file, with the sound up to end_ms.
  void finish(double end_ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn
