// A failing operation ends the program with the fatal error report.
#pragma once

#include <stdexcept>
#include <string>

namespace vorn {

// Where the program is now: the procedure that runs (set by PlaceGuard).
// The game has one thread, so one place is enough.
inline std::string& current_place() {
  static std::string place = "VORN";
  return place;
}

// Thrown by any platform operation that fails; the shell turns it into the
// report on screen ("File not found", "Bad file mode", "Illegal function call",
// "Input past end of file", ...). `place` names where in the program it happened.
struct Fatal : std::runtime_error {
  explicit Fatal(std::string message_) : Fatal(message_, current_place()) {}
  Fatal(std::string message_, std::string place_)
      : std::runtime_error(message_), message(std::move(message_)), place(std::move(place_)) {}
  std::string message;
  std::string place;
};

// Marks the procedure that runs, for the report: PlaceGuard g("MENU");
class PlaceGuard {
 public:
  explicit PlaceGuard(std::string place) : saved_(current_place()) { current_place() = std::move(place); }
  ~PlaceGuard() { current_place() = saved_; }
  PlaceGuard(const PlaceGuard&) = delete;
  PlaceGuard& operator=(const PlaceGuard&) = delete;

 private:
  std::string saved_;
};

// The player closed the window: the shell leaves as its end entry would.
struct QuitRequested {};

// The harness stops the game (its script ended, or its time ran out).
struct RunStopped {};

}  // namespace vorn
