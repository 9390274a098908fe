// The sound libraries under SDL complain on the error stream by themselves
// when they find no device (a screenful of "ALSA lib ..." lines). Our own
// messages say what matters in one line, so the error stream goes to
// /dev/null while a device is looked for and opened, and comes back after.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace vorn {

class QuietErrors {
 public:
  QuietErrors() : saved_(::fcntl(2, F_DUPFD_CLOEXEC, 3)) {
    if (saved_ < 0) return;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, 2);
      ::close(null);
    }
  }
  ~QuietErrors() {
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
    }
  }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  int saved_;
};

}  // namespace vorn
