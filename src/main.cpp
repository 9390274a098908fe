// vorn: the game in its window.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

#include "hosts/datadir.hpp"
#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "machine/records.hpp"
#include "formats/replay.hpp"
#include "hosts/sdl/sdl_host.hpp"
#include "hosts/text_rows.hpp"
#include "screens/program.hpp"

int main() {
  std::filesystem::path dir;
  try {
    dir = vorn::game_directory();
  } catch (const vorn::DataDirError& e) {
    std::fprintf(stderr, "vorn: %s\n", e.what());
    return 1;
  }
  std::unique_ptr<vorn::SdlHost> host;
  try {
    host = std::make_unique<vorn::SdlHost>();
  } catch (const vorn::NoDisplay& e) {
    std::fprintf(stderr, "vorn: %s\n", e.what());
    return 1;
  }
  // What writes killed halfway in earlier sessions left behind.
  vorn::remove_stale_temporary_files(dir);
  int status = 0;
  vorn::Screen last;
  {
    vorn::PC pc(*host, dir);
    // Every session is recorded, so that it can be played again exactly.
    std::unique_ptr<vorn::SessionRecorder> recorder;
    if (const std::filesystem::path states = vorn::recordings_dir(); !states.empty()) {
      recorder = std::make_unique<vorn::SessionRecorder>(vorn::rotate_recordings(states), dir);
      if (recorder->ok()) pc.set_tap(recorder.get());
    }
    try {
      status = vorn::run_vorn(pc);
    } catch (const vorn::QuitRequested&) {
      status = 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vorn: %s\n", e.what());
      return 1;
    }
    pc.set_tap(nullptr);
    recorder.reset();
    // After a normal end the last screen stays a moment, as it did on the PC
    // before the prompt came back; the fatal report has had its key already.
    if (status != 255) host->linger(pc, 2000);
    last = pc.screen();
    last.on_beep = nullptr;
    last.on_mode = nullptr;
  }
  host.reset();
  vorn::print_text_rows(last, stdout);
  return status;
}
