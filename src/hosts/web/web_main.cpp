// vorn on a web page. The game directory lives in the browser's storage and
// is kept there after every write; a first visit gets the delivered files,
// which the page carries in its data package. The game speaks the language
// chosen on the page when it starts, and keeps it to its end; the page's
// settings may skip the start-up questions, as the window's may. A recording
// the page was given (a link, a file) is shown in the theatre instead, from
// memory, before the game or in its place; leaving it starts the game.
#include <emscripten.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "formats/replay.hpp"
#include "hosts/datadir.hpp"
#include "hosts/volume.hpp"
#include "hosts/web/web_host.hpp"
#include "hosts/web/web_theatre.hpp"
#include "machine/fatal.hpp"
#include "machine/game_files.hpp"
#include "machine/pc.hpp"
#include "programs/recorded_game.hpp"
#include "screens/pace.hpp"
#include "screens/program.hpp"
#include "screens/record_check.hpp"
#include "texts/words.hpp"

namespace {

constexpr const char* kGameDir = "/vorn";
constexpr const char* kDeliveredDir = "/delivered";
// The session's recording, kept in memory for "Share this game" as the
// desktop keeps last.vrec.
constexpr const char* kSessionRecording = "/session/last.vrec";

}  // namespace

// clang-format off
// The game directory in the browser's storage, read in (the page's storage
// script), once this page may play: another page of the browser may be
// playing. Each file written there is handed to the storage before the page
// shows what followed it. False when the browser keeps nothing: the game
// plays on files in memory and the page has said so. The game waits for it
// as it sleeps.
EM_JS(int, open_storage, (const char* dir_text, const char* names_text), {
  const dir = UTF8ToString(dir_text), names = UTF8ToString(names_text).split(" ");
  return Module.vorn.suspend(() => Module.vorn.openStorage(dir, names));
});
// The page's choice of language, as its code ("it", "en").
EM_JS(void, page_language, (char* code, int size), { stringToUTF8(Module.vorn.language(), code, size); });
// Whether the page's settings have the processor and sound questions asked
// at start-up; when not, the game takes the answers it stored last time.
EM_JS(int, page_asks_questions, (), { return Module.vorn.asksQuestions ? (Module.vorn.asksQuestions() ? 1 : 0) : 1; });
EM_JS(void, page_ended, (int status), { Module.vorn.ended(status); });
EM_JS(void, page_failed, (const char* message), { Module.vorn.failed(UTF8ToString(message)); });
// What the page wants next: 1 the game, 2 a link to watch, 3 a recording
// file to watch (its bytes in *data, *size long, to be freed), 0 nothing yet.
EM_JS(int, page_next, (char** data, int* size), {
  const next = Module.vorn.next();
  if (!next || !next.bytes) return next ? next.play ? 1 : 0 : 0;
  const bytes = next.bytes;
  const at = _malloc(bytes.length + 1);
  HEAPU8.set(bytes, at);
  HEAP32[data >> 2] = at;
  HEAP32[size >> 2] = bytes.length;
  return next.link ? 2 : 3;
});
// clang-format on

namespace {

// A code the page names that this build lacks starts the game in Italian.
vorn::Language chosen_language() {
  std::array<char, 16> code{};
  page_language(code.data(), static_cast<int>(code.size()));
  return vorn::language_named(code.data()).value_or(vorn::Language::Italian);
}

// The files of the game directory that are the player's (exported, imported).
std::string player_file_names() {
  std::string names;
  for (std::string_view name : vorn::kRecordFileNames) names += (names.empty() ? "" : " ") + std::string(name);
  return names;
}

// The page's own game, recorded in memory; GameInterrupted when the page
// asks for a recording meanwhile.
int play_game(vorn::WebHost& host) {
  vorn::PC pc(host, kGameDir);
  const vorn::Language language = chosen_language();
  const bool ask_questions = page_asks_questions() != 0;
  std::filesystem::create_directories(std::filesystem::path(kSessionRecording).parent_path());
  // A session begun without the questions says so, or its replay would
  // answer them with the session's first keys.
  vorn::SessionRecorder recorder(kSessionRecording, kGameDir,
                                 {.questions_skipped = !ask_questions, .language = vorn::recorded_language_code(language)});
  if (recorder.ok()) pc.set_tap(&recorder);
  vorn::set_shared_session_file(kSessionRecording);
  int status = 0;
  try {
    status = vorn::run_vorn_with(pc, {.ask_questions = ask_questions, .language = language});
  } catch (const std::exception& e) {
    page_failed(e.what());
    return 1;
  }
  pc.set_tap(nullptr);
  recorder.close();
  // After a normal end the goodbye line stays a moment, as on the PC; the
  // fatal report has had its key already.
  if (status != 255) host.linger(pc, 2000);
  page_ended(status);
  // There is no prompt to come back to: the last screen stays, blinking as it did.
  host.keep_showing(pc);
}

}  // namespace

// Why the game could not read these bytes as its record file `name`, in the
// game's words; empty when it reads them. The page's import asks it of each
// file before any of them takes the place of the player's own.
extern "C" EMSCRIPTEN_KEEPALIVE const char* vorn_record_file_fault(const char* name, const char* bytes, int size) {
  static std::string fault;
  fault = vorn::record_file_fault(name, std::string(bytes, std::size_t(size)));
  return fault.c_str();
}

// The page's volume (0 to 100) as the factor of its sound, in the window's steps.
extern "C" EMSCRIPTEN_KEEPALIVE double vorn_volume_gain(int volume) { return vorn::volume_gain(volume); }

int main() {
  vorn::WebHost host;
  // The visitor's storage is opened only for the game: a recording watched
  // first leaves it as it was.
  bool storage_open = false;
  for (;;) {
    char* data = nullptr;
    int size = 0;
    const int next = page_next(&data, &size);
    if (next == 0) {
      host.idle(50);
      continue;
    }
    if (next != 1) {
      vorn::PageRecording given{.is_link = next == 2, .data = std::string(data, std::size_t(size))};
      std::free(data);
      vorn::show_recording_on_page(host, given, vorn::kLaneStepMs, [](vorn::PC& pc, const vorn::Recording& rec) {
        // Played as the vorn that made it started and paced it, in its language.
        return vorn::run_vorn_with(
            pc, vorn::start_options_of(rec, vorn::recorded_language(rec.language).value_or(vorn::Language::Italian)));
      });
      continue;
    }
    if (!storage_open) {
      storage_open = true;
      if (!open_storage(kGameDir, player_file_names().c_str()))
        std::fprintf(stderr, "vorn: the browser keeps no files; the records last for this visit\n");
      try {
        vorn::copy_missing_files(kDeliveredDir, kGameDir);
      } catch (const std::exception& e) {
        page_failed(e.what());
        return 1;
      }
    }
    try {
      return play_game(host);
    } catch (const vorn::GameInterrupted&) {
      // The page has a recording to show; the game begins afresh after it.
    }
  }
}
