// Records the speaker to a WAV file (mono, 16-bit, 44100 Hz) on the virtual
// timeline, so that pitch and length can be measured.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "machine/host.hpp"
#include "machine/whole_file.hpp"

namespace vorn {

class WavRecorder {
 public:
  static constexpr int kRate = 44100;

  explicit WavRecorder(std::filesystem::path file);
  // Writes the file now if finish was never called (up to the last note's end).
  ~WavRecorder();
  void note(const Note& n);
  void stop(double at_ms);
  // The game paused at at_ms for ms of the player's time: the file holds that
  // much silence there, and the sound goes on after it where it stopped.
  void pause(double at_ms, double ms);
  // Writes the file, with the sound up to end_ms; what went wrong when it
  // could not be written.
  std::optional<WriteFailure> finish(double end_ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A whole WAV file of mono 16-bit samples, written at once; false on failure.
bool write_wav(const std::filesystem::path& file, int rate, std::span<const std::int16_t> samples);

}  // namespace vorn
