// A recording whose writes start failing halfway through the session (a
// file-size limit, a full disk): it says so once, keeps nothing more in
// memory, the session goes on, and what reached the disk plays up to where
// it stopped. Each case runs in a child process of its own, which sets the
// limit or mounts the little disk only for itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/replay.hpp"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

// The child could not make its case here (not root, no mount namespaces).
constexpr int kCannotSetUp = 77;
// Where the recording is still being written once the memory is measured.
constexpr int kStillWriting = 78;
constexpr int kHeldOnToMemory = 79;
constexpr int kNeverStarted = 80;
constexpr std::size_t kLimitBytes = 16 << 10;

// Keys that hardly compress, the same in the child and in the parent.
std::vector<std::string> keys_to_type(std::size_t count) {
  std::uint32_t x = 12345;
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < count; ++i) {
    std::string k;
    for (int j = 0; j < 24; ++j) {
      x = x * 1103515245u + 12345u;
      k += static_cast<char>(x >> 24);
    }
    keys.push_back(std::move(k));
  }
  return keys;
}

long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool limit_file_size() {
  // Past the limit the write fails with EFBIG instead of the signal ending the program.
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = kLimitBytes;
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

bool lift_file_size_limit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// A disk of 16 KB over the directory, seen by this process alone.
bool mount_little_disk(const fs::path& dir) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k") == 0;
}

struct Case {
  const char* place;
  const char* cause;
  bool (*limit)(const fs::path& dir);
};

const Case kCases[] = {
    {"past a file-size limit", "File too large", [](const fs::path&) { return limit_file_size(); }},
    {"on a full disk", "No space left on device", mount_little_disk},
};

// The child: records a session that outgrows the room, then goes on typing
// long after. Its recording is copied to out for the parent to read.
[[noreturn]] void record_in_child(const Case& c, const fs::path& room, const fs::path& err, const fs::path& out) {
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (err_fd < 0 || ::dup2(err_fd, 2) != 2) ::_exit(kCannotSetUp);
  if (!c.limit(room)) ::_exit(kCannotSetUp);
  const fs::path file = room / "s.vrec";
  {
    SessionRecorder rec(file, room);
    if (!rec.ok()) ::_exit(kNeverStarted);
    const std::vector<std::string> keys = keys_to_type(4000);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      rec.clock_read(double(i) * 14);
      rec.key_read(i + 1, keys[i]);
    }
    if (rec.ok()) ::_exit(kStillWriting);
    // Fifty megabytes more of keys, which a recorder still holding on to
    // them would keep in memory.
    const long before = resident_bytes();
    const std::string long_key(255, 'k');
    for (std::uint64_t i = 0; i < 200000; ++i) {
      rec.clock_read(double(keys.size() + i) * 14);
      rec.key_read(keys.size() + i + 1, long_key);
    }
    if (resident_bytes() - before > (16l << 20)) ::_exit(kHeldOnToMemory);
  }
  lift_file_size_limit();
  std::error_code ec;
  fs::copy_file(file, out, fs::copy_options::overwrite_existing, ec);
  ::_exit(ec ? 1 : 0);
}

}  // namespace

TEST(RecordingWriteFailure, StopsOnceSaysWhyAndLeavesAPlayablePrefix) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.place);
    const fs::path dir = fs::temp_directory_path() /
                         ("vorn-write-failure-" + std::to_string(::getpid()) + "-" + std::to_string(&c - kCases));
    fs::remove_all(dir);
    fs::create_directories(dir / "room");
    const fs::path err = dir / "stderr", out = dir / "copy.vrec";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) record_in_child(c, dir / "room", err, out);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotSetUp) {
      fs::remove_all(dir);
      std::printf("skipped %s: this machine lets the test neither limit nor mount (%s)\n", c.place,
                  slurp(err).c_str());
      continue;
    }
    // The session went on to its end: no signal, the writes just stopped.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_NE(WEXITSTATUS(status), kNeverStarted) << "the recording could not even begin: " << slurp(err);
    ASSERT_NE(WEXITSTATUS(status), kStillWriting) << "the recording was never cut short";
    ASSERT_NE(WEXITSTATUS(status), kHeldOnToMemory) << "the recorder kept what it could not write";
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const std::string said = slurp(err);
    EXPECT_EQ(said, "vorn: the rest of this session is not recorded (" + (dir / "room" / "s.vrec").string() + ": " +
                        c.cause + ")\n");

    const Recording rec = read_recording(out);
    EXPECT_TRUE(rec.truncated);
    EXPECT_FALSE(rec.end);
    const std::vector<std::string> typed = keys_to_type(4000);
    const RecordedEvents events = read_events(rec);
    ASSERT_GT(events.keys.size(), 100u);
    ASSERT_LT(events.keys.size(), typed.size());
    for (std::size_t i = 0; i < events.keys.size(); ++i) ASSERT_EQ(events.keys[i].text, typed[i]) << "key " << i;
    EXPECT_GE(events.clocks.size(), events.keys.size());
    fs::remove_all(dir);
  }
}
