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

#include "hosts/datadir.hpp"
#include "hosts/volume.hpp"
#include "hosts/web/web_host.hpp"
#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "screens/program.hpp"

namespace {

constexpr const char* kGameDir = "/vorn";
constexpr const char* kDeliveredDir = "/delivered";

}  // namespace

// clang-format off
// Mounts the browser's storage as the game directory and reads it in. Every
// file closed, renamed or removed there is written back soon after.
EM_ASYNC_JS(int, open_storage, (const char* dir_text), {
  const dir = UTF8ToString(dir_text);
  FS.mkdir(dir);
  FS.mount(IDBFS, {}, dir);
  const ok = await new Promise((done) => FS.syncfs(true, (err) => done(!err)));
  // One write-back at a time; changes made during one bring another after it.
  let writing = false, again = false;
  const store = () => {
    writing = true;
    again = false;
    FS.syncfs(false, (err) => {
      // The page tells the player; the game goes on with its files in memory.
      if (err) console.warn("vorn: the records could not be stored", err);
      Module.vorn.stored(err ? String((err && err.name !== "ErrnoError" && err.name) || err.message || err) : "");
      writing = false;
      if (again) store();
    });
  };
  const keep = (path) => {
    if (!path.startsWith(dir + "/")) return;
    if (writing) again = true;
    else setTimeout(() => { if (!writing) store(); else again = true; }, 0);
  };
  const closeFile = FS.close, rename = FS.rename, unlink = FS.unlink;
  FS.close = (stream) => { const path = stream.path; closeFile(stream); keep(path || ""); };
  FS.rename = (from, to) => { rename(from, to); keep(to); };
  FS.unlink = (path) => { unlink(path); keep(path); };
  return ok ? 1 : 0;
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

}  // namespace

// The page's volume (0 to 100) as the factor of its sound, in the window's steps.
extern "C" EMSCRIPTEN_KEEPALIVE double vorn_volume_gain(int volume) { return vorn::volume_gain(volume); }

int main() {
  if (!open_storage(kGameDir)) std::fprintf(stderr, "vorn: the browser keeps no files; the records last for this visit\n");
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
