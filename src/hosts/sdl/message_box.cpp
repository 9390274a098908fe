#include "hosts/sdl/message_box.hpp"

#include <SDL.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace vorn {

namespace {

// SDL's box has no time limit, and SDL shows it through processes of its own
// (a fork on X11, zenity on Wayland): all of them stand in the box process's
// group, which ends whole.
extern "C" void end_box_group(int) { ::kill(0, SIGKILL); }

[[noreturn]] void run_box(pid_t vorn, const std::string& title, const std::string& text) {
  struct sigaction ending {};
  ending.sa_handler = end_box_group;
  sigemptyset(&ending.sa_mask);
  ::sigaction(SIGTERM, &ending, nullptr);
  // vorn killed, even by SIGKILL, ends the box.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != vorn) ::_exit(0);
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
  ::_exit(0);
}

}  // namespace

void show_message_box(const std::string& title, const std::string& text, std::chrono::milliseconds most) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(display && *display) && !(wayland && *wayland)) return;
  const pid_t vorn = ::getpid();
  const pid_t box = ::fork();
  if (box < 0) return;
  if (box == 0) {
    ::setpgid(0, 0);
    run_box(vorn, title, text);
  }
  ::setpgid(box, box);  // as the box does itself, whichever comes first
  const auto give_up = std::chrono::steady_clock::now() + most;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(box, &status, WNOHANG);
    if (ended == box || (ended < 0 && errno != EINTR)) return;
    if (std::chrono::steady_clock::now() >= give_up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::killpg(box, SIGKILL);
  while (::waitpid(box, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace vorn
