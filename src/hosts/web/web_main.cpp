// vorn on a web page. The game directory lives in the browser's storage and
// is kept there after every write; a first visit gets the delivered files,
// which the page carries in its data package. The game speaks the language
// chosen on the page when it starts, and keeps it to its end; the page's
// settings may skip the start-up questions, as the window's may.
#include <emscripten.h>

#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "hosts/datadir.hpp"
#include "hosts/volume.hpp"
#include "hosts/web/web_host.hpp"
#include "machine/game_files.hpp"
#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "screens/program.hpp"

namespace {

constexpr const char* kGameDir = "/vorn";
constexpr const char* kDeliveredDir = "/delivered";

}  // namespace

// clang-format off
// The game directory in the browser's storage, read in (the page's storage
// script), once this page may play: another page of the browser may be
// playing. Each file written there is handed to the storage before the page
// shows what followed it. False when the browser keeps nothing: the game
// plays on files in memory and the page has said so.
EM_ASYNC_JS(int, open_storage, (const char* dir_text, const char* names_text), {
  return await Module.vorn.openStorage(UTF8ToString(dir_text), UTF8ToString(names_text).split(" "));
});
// The page's choice of language, as its code ("it", "en").
EM_JS(void, page_language, (char* code, int size), { stringToUTF8(Module.vorn.language(), code, size); });
// Whether the page's settings have the processor and sound questions asked
// at start-up; when not, the game takes the answers it stored last time.
EM_JS(int, page_asks_questions, (), { return Module.vorn.asksQuestions ? (Module.vorn.asksQuestions() ? 1 : 0) : 1; });
EM_JS(void, page_ended, (int status), { Module.vorn.ended(status); });
EM_JS(void, page_failed, (const char* message), { Module.vorn.failed(UTF8ToString(message)); });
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

}  // namespace

// The page's volume (0 to 100) as the factor of its sound, in the window's steps.
extern "C" EMSCRIPTEN_KEEPALIVE double vorn_volume_gain(int volume) { return vorn::volume_gain(volume); }

int main() {
  if (!open_storage(kGameDir, player_file_names().c_str()))
    std::fprintf(stderr, "vorn: the browser keeps no files; the records last for this visit\n");
  try {
    vorn::copy_missing_files(kDeliveredDir, kGameDir);
  } catch (const std::exception& e) {
    page_failed(e.what());
    return 1;
  }
  vorn::WebHost host;
  vorn::PC pc(host, kGameDir);
  int status = 0;
  try {
    status = vorn::run_vorn_with(pc, {.ask_questions = page_asks_questions() != 0, .language = chosen_language()});
  } catch (const std::exception& e) {
    page_failed(e.what());
    return 1;
  }
  // After a normal end the goodbye line stays a moment, as on the PC; the
  // fatal report has had its key already.
  if (status != 255) host.linger(pc, 2000);
  page_ended(status);
  // There is no prompt to come back to: the last screen stays, blinking as it did.
  host.keep_showing(pc);
}
