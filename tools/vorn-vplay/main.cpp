// vorn's voice player. It takes the command line of the Sound Blaster's own
// players, "vplay /q NAME": plays NAME.voc of the working directory through
// the audio device and ends when it has been heard. Without /q it first
// prints a one-line banner.
//
// Exit status 0 when the whole voice was played, 1 when the file is missing
// or damaged (what is valid in it is played) or no audio device is there.
//
// VORN_VOICE_WAV=FILE  writes the voice, at 44100 Hz, to FILE instead of
//                      playing it.
// VORN_VOICE_SILENT=1  reads the voice and ends without a sound (vorn sets it
//                      when its time is virtual).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "hosts/sdl/quiet_errors.hpp"
#include "hosts/speaker_wav.hpp"
#include "formats/voc.hpp"
#include "formats/voc_resampler.hpp"
#include "machine/whole_file.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kWavRate = 44100;

// The name it was started under ("vplay", "play"), for its messages.
std::string program = "vplay";

int fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), what.c_str());
  return 1;
}

std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// NAME.voc, or NAME as it is if it has an extension; in any case of letters.
fs::path voice_file(const std::string& name) {
  fs::path p = name;
  if (!p.has_extension()) p += ".voc";
  std::error_code ec;
  if (fs::exists(p, ec)) return p;
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
    if (lowered(e.path().filename().string()) == lowered(p.filename().string())) return e.path();
  return p;
}

bool read_file(const fs::path& p, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

std::vector<std::int16_t> everything(const vorn::VocSound& sound, int rate) {
  vorn::VocResampler r(sound, rate);
  std::vector<std::int16_t> out, piece(8192);
  while (const std::size_t n = r.next(piece)) out.insert(out.end(), piece.begin(), piece.begin() + n);
  return out;
}

// Plays through the device, keeping no more than half a second queued.
void play(SDL_AudioDeviceID device, const SDL_AudioSpec& have, const vorn::VocSound& sound) {
  vorn::VocResampler r(sound, have.freq);
  std::vector<std::int16_t> piece(have.freq / 10);
  const Uint32 ahead = static_cast<Uint32>(have.freq / 2) * sizeof(std::int16_t);
  SDL_PauseAudioDevice(device, 0);
  while (const std::size_t n = r.next(piece)) {
    while (SDL_GetQueuedAudioSize(device) > ahead) SDL_Delay(10);
    SDL_QueueAudio(device, piece.data(), static_cast<Uint32>(n * 2));
  }
  while (SDL_GetQueuedAudioSize(device) > 0) SDL_Delay(5);
  // What left the queue is still in the device's buffer for a moment.
  SDL_Delay(static_cast<Uint32>(have.samples * 1000 / have.freq + 30));
}

// What this program prints lands on the game's screen, so the sound
// libraries' own complaints are kept off it while the device is opened.
SDL_AudioDeviceID open_device(SDL_AudioSpec& have, std::string& why) {
  vorn::QuietErrors quiet;
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return 0;
  }
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (!device) {
    why = SDL_GetError();
    SDL_Quit();
  }
  return device;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 0 && argv[0][0]) program = fs::path(argv[0]).stem().string();
  // A failed write of the banner or a message is the player's failure.
  vorn::check_standard_output_at_exit(program);
  bool quiet = false;
  std::string name;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.size() > 1 && (a[0] == '/' || a[0] == '-')) {
      if (lowered(a) == "/q" || lowered(a) == "-q") quiet = true;
      // The card makers' other switches (buffers, ports) mean nothing here.
    } else if (name.empty()) {
      name = a;
    }
  }
  if (!quiet) std::printf("vorn voice player 1.0 - Creative Voice Files through the sound device\n");
  std::fflush(stdout);
  if (name.empty()) return fail("no voice named (vplay /q NAME plays NAME.voc)");

  const char* wav = std::getenv("VORN_VOICE_WAV");
  const char* silent = std::getenv("VORN_VOICE_SILENT");
  const bool to_device = !(wav && *wav) && !(silent && *silent && std::string(silent) != "0");

  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec have{};
  if (to_device) {
    std::string why;
    device = open_device(have, why);
    if (!device) return fail("no audio device (" + why + ")");
  }

  int status = 0;
  const fs::path file = voice_file(name);
  std::vector<std::uint8_t> bytes;
  if (!read_file(file, bytes)) {
    status = fail("cannot read " + file.string());
  } else {
    const vorn::VocSound sound = vorn::parse_voc(bytes);
    if (wav && *wav) {
      if (!vorn::write_wav(wav, kWavRate, everything(sound, kWavRate))) status = fail(std::string("cannot write ") + wav);
    } else if (device) {
      play(device, have, sound);
    }
    if (!sound.error.empty()) status = fail(file.string() + ": " + sound.error);
  }
  if (device) {
    SDL_CloseAudioDevice(device);
    SDL_Quit();
  }
  return status;
}
