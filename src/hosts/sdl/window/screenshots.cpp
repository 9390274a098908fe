/*
 * Saves the screen to a file and turns the outcome, a shortened path or a failure, into one line
 * in the settings' language.
 */
#include "hosts/sdl/window/screenshots.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "hosts/screenshot.hpp"
#include "texts/words.hpp"

namespace vorn {

std::string take_screenshot(const Screen& screen, bool lit, const Settings& settings, const std::tm& t) {
  try {
    const std::filesystem::path file = save_screenshot(screen, lit, screenshot_folder_of(settings), t);
    return std::string(say(settings.language, "Salvata: ")) + shown_path(file, std::getenv("HOME"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn: no screenshot: %s\n", e.what());
    return std::string(say(settings.language, "Screenshot non salvata"));
  }
}

std::string shown_path(const std::filesystem::path& file, const char* home) {
  std::string text = file.string();
  // The slash keeps sibling folders whole: for home /home/a, /home/a/x.png becomes ~/x.png but
  // /home/ab/x.png stays.
  if (home && *home && text.starts_with(std::string(home) + "/")) text = "~" + text.substr(std::string(home).size());
  for (char& c : text)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  return text;
}

}  // namespace vorn
