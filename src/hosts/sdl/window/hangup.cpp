/*
 * Turns SIGHUP into SDL's quit event in two steps: the handler only sets a flag, and take_in later
 * pushes the event outside signal context.
 */
#include "hosts/sdl/window/hangup.hpp"

#include <SDL.h>

#include <csignal>

namespace vorn {

namespace {

volatile std::sig_atomic_t hangup_noted = 0;
extern "C" void note_hangup(int) { hangup_noted = 1; }

}  // namespace

HangupAsQuit::HangupAsQuit() {
  struct sigaction before {};
  if (::sigaction(SIGHUP, nullptr, &before) != 0 || before.sa_handler != SIG_DFL) return;
  hangup_noted = 0;
  struct sigaction noting {};
  noting.sa_handler = note_hangup;
  sigemptyset(&noting.sa_mask);
  // before_ stays empty unless the handler went in, so the destructor restores only what was
  // replaced.
  if (::sigaction(SIGHUP, &noting, nullptr) == 0) before_ = before;
}

HangupAsQuit::~HangupAsQuit() {
  if (before_) ::sigaction(SIGHUP, &*before_, nullptr);
}

void HangupAsQuit::take_in() {
  if (!hangup_noted) return;
  hangup_noted = 0;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
}

}  // namespace vorn
