#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/screenshot.hpp"
#include "machine/whole_file.hpp"
#include "support/test_folder.hpp"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

class WholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::fresh_test_folder("whole-file");
  }
  void TearDown() override {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  static void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  static std::string get(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::vector<std::string> entries(const fs::path& d) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static fs::perms perms_of(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

  fs::path dir;
};

// What a child process found, as text: the tests that change limits, users
// or mounts do so in a child, so that the test program keeps its own.
std::string in_child(const std::function<std::string()>& f) {
  int fds[2];
  if (::pipe(fds) != 0) return "(no pipe)";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const std::string m = f();
    if (::write(fds[1], m.data(), m.size()) < 0) _exit(2);
    _exit(0);
  }
  ::close(fds[1]);
  std::string m;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) m.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return "(ended by signal " + std::to_string(WTERMSIG(status)) + ")";
  return m;
}

std::string outcome(const std::optional<WriteFailure>& failure) {
  return failure ? failure->message : "(written)";
}

// A small file system of its own, mounted in a mount namespace of the child
// only: as root directly, otherwise as root of a user namespace.
bool mount_small_tmpfs(const fs::path& where) {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return ::mount("vorn-test", where.c_str(), "tmpfs", 0, "size=64k") == 0;
}

bool can_mount_tmpfs(const fs::path& where) {
  return in_child([&] { return mount_small_tmpfs(where) ? "yes" : "no"; }) == "yes";
}

constexpr uid_t kNobody = 65534;

// Every way a write can fail leaves the old file as it was and no temporary
// file beside it, and says which file and why, never the temporary's name.
TEST_F(WholeFileTest, AFailedWriteKeepsTheOldFileAndSaysWhy) {
  struct Row {
    const char* what;
    bool own_file_system;  // the place is a small file system of its own
    std::function<void(const fs::path& place)> prepare;
    std::function<void()> before_write;  // in the child: limits, users
    const char* target;                  // in the place
    const char* cause;
  };
  const std::string old_bytes = "\"Marta\",\" 4210\"\r\n";
  const std::string new_bytes(4096, 'n');
  const auto old_score = [&](const fs::path& place) { put(place / "score.max", old_bytes); };
  const Row rows[] = {
      {"a full disk", true,
       [&](const fs::path& place) {
         old_score(place);
         // The rest of the room taken, to the last block.
         std::ofstream filler(place / "filler", std::ios::binary);
         for (int i = 0; i < 64 && filler; ++i) filler << std::string(1024, 'f');
       },
       nullptr, "score.max", "No space left on device"},
      {"a file-size limit", false, old_score,
       [] {
         rlimit small{};
         ::getrlimit(RLIMIT_FSIZE, &small);
         small.rlim_cur = 100;  // the new contents are longer
         ::setrlimit(RLIMIT_FSIZE, &small);
       },
       "score.max", "File too large"},
      {"a directory the player may not write", false,
       [&](const fs::path& place) {
         old_score(place);
         fs::permissions(place, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
       },
       // Root may write anywhere: the write is made as an ordinary user.
       [] {
         if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) _exit(3);
       },
       "score.max", "Permission denied"},
      {"a folder that is a file", false, [&](const fs::path& place) { put(place / "pictures", old_bytes); }, nullptr,
       "pictures/shot.png", "Not a directory"},
      {"a directory in the file's place", false,
       [&](const fs::path& place) {
         fs::create_directory(place / "score.max");
         put(place / "score.max" / "inside", old_bytes);
       },
       nullptr, "score.max", "it is a directory, not a plain file; it is left as it is"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const fs::path place = dir / "place";
    fs::create_directories(place);
    fs::permissions(place, fs::perms::all);  // open to the ordinary user
    if (r.own_file_system && !can_mount_tmpfs(place)) {
      std::printf("skipped %s: no file system can be mounted here\n", r.what);
      continue;
    }
    const fs::path target = place / r.target;
    const std::string report = in_child([&] {
      if (r.own_file_system && !mount_small_tmpfs(place)) return std::string("(not mounted)");
      r.prepare(place);
      // What stood there: the old file, or what the directory in its place holds.
      const auto old_contents = [&] { return fs::is_directory(target) ? get(target / "inside") : get(place / "score.max"); };
      const std::vector<std::string> before = entries(place);
      const std::string old_kept = old_contents();
      if (r.before_write) r.before_write();
      std::string seen = outcome(write_file_in_place(target, new_bytes));
      if (old_contents() != old_kept) seen += " (the old file changed)";
      if (entries(place) != before) seen += " (something was left)";
      return seen;
    });
    EXPECT_EQ(report, "cannot write " + target.string() + ": " + r.cause);
    fs::permissions(place, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(place);
  }
}

// The new contents replace the old whole; the file keeps the mode its writer
// needs: the old file's, a new file's default, or the one given (a copy of a
// delivered file takes the delivered file's).
TEST_F(WholeFileTest, AWriteReplacesTheContentsAndKeepsTheMode) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct Row {
    const char* what;
    std::optional<fs::perms> old_mode;  // none: no old file
    std::optional<fs::perms> given;
    fs::perms expected;
  };
  const Row rows[] = {
      {"a new file", std::nullopt, std::nullopt, fs::perms(0666 & ~mask)},
      {"an old file", fs::perms(0640), std::nullopt, fs::perms(0640)},
      {"a mode given", std::nullopt, fs::perms(0444), fs::perms(0444)},
      {"a mode given over an old file", fs::perms(0600), fs::perms(0755), fs::perms(0755)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const fs::path target = dir / "sound.cop";
    fs::remove(target);
    if (r.old_mode) {
      put(target, "old contents, longer than the new");
      fs::permissions(target, *r.old_mode);
    }
    EXPECT_EQ(outcome(write_file_in_place(target, "\" 1\"\r\n", r.given)), "(written)");
    EXPECT_EQ(get(target), "\" 1\"\r\n");
    EXPECT_EQ(perms_of(target), r.expected);
    EXPECT_EQ(entries(dir), std::vector<std::string>{"sound.cop"});
  }
}

// While a write is under way its temporary file stands beside the target,
// under the name the start-up clean-up knows as the writer's.
TEST_F(WholeFileTest, TheTemporaryFileIsOneTheCleanUpKnows) {
  put(dir / "score.max", "old");
  std::vector<std::string> during;
  const auto failure = write_file_in_place(dir / "score.max", [&](const PutBytes& put_bytes) {
    put_bytes("one, ");
    during = entries(dir);
    put_bytes("two");
  });
  EXPECT_EQ(outcome(failure), "(written)");
  EXPECT_EQ(get(dir / "score.max"), "one, two");
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(during[0].rfind(".score.max.", 0), 0u) << during[0];
  EXPECT_TRUE(is_temporary_file_name(during[0])) << during[0];
}

// A writer that goes back over what it wrote gets the temporary file itself;
// when it stops, by an error of its own or by throwing, the old file stays
// and no temporary is left.
TEST_F(WholeFileTest, AWriterWithTheDescriptorIsKeptWholeOrNotAtAll) {
  put(dir / "clip.mp4", "old");
  const auto written = write_file_in_place(dir / "clip.mp4", FillDescriptor([](int fd) {
    if (::write(fd, "xxxx tail", 9) != 9 || ::lseek(fd, 0, SEEK_SET) != 0 || ::write(fd, "head", 4) != 4) return errno;
    return 0;
  }));
  EXPECT_EQ(outcome(written), "(written)");
  EXPECT_EQ(get(dir / "clip.mp4"), "head tail");

  const auto failed = write_file_in_place(dir / "clip.mp4", FillDescriptor([](int fd) {
    (void)::write(fd, "half", 4);
    return ENOSPC;
  }));
  EXPECT_EQ(outcome(failed), "cannot write " + (dir / "clip.mp4").string() + ": No space left on device");
  EXPECT_THROW(write_file_in_place(dir / "clip.mp4", FillDescriptor([](int fd) -> int {
                 (void)::write(fd, "half", 4);
                 throw std::runtime_error("the encoder gave up");
               })),
               std::runtime_error);
  EXPECT_EQ(get(dir / "clip.mp4"), "head tail");
  EXPECT_EQ(entries(dir), std::vector<std::string>{"clip.mp4"});
}

// The writer puts a plain file only where a plain file or nothing stands: a
// named pipe, a device, a socket, a directory or a circle of links, named
// directly or through a link, is refused before anything is made, said, and
// left as it is. The device is /dev/null's twin made here (as root, who could
// otherwise replace the real one), else /dev/null itself, which an ordinary
// user cannot replace.
TEST_F(WholeFileTest, WhatIsNoPlainFileIsRefusedAndLeftAsItIs) {
  struct Row {
    const char* what;
    const char* says;
    std::function<fs::path(const fs::path& where)> make;  // answers what the target then is
  };
  const auto device = [&](const fs::path& where) -> fs::path {
    if (::geteuid() != 0) return "/dev/null";
    EXPECT_EQ(::mknod(where.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0) << std::strerror(errno);
    return where;
  };
  const Row rows[] = {
      {"a named pipe", "a named pipe",
       [](const fs::path& where) {
         EXPECT_EQ(::mkfifo(where.c_str(), 0644), 0);
         return where;
       }},
      {"a device", "a device", device},
      {"a socket", "a socket",
       [](const fs::path& where) {
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un a{};
         a.sun_family = AF_UNIX;
         std::snprintf(a.sun_path, sizeof a.sun_path, "%s", where.c_str());
         EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
         ::close(s);
         return where;
       }},
      {"a directory", "a directory",
       [](const fs::path& where) {
         fs::create_directory(where);
         return where;
       }},
      {"a link to itself", "a symbolic link that leads round in a circle",
       [](const fs::path& where) {
         fs::create_symlink(where.filename(), where);
         return where;
       }},
  };
  const auto kind_of = [](const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
  };
  for (const Row& r : rows) {
    for (const bool through_a_link : {false, true}) {
      SCOPED_TRACE(std::string(r.what) + (through_a_link ? " through a link" : " named directly"));
      fs::remove_all(dir);
      fs::create_directory(dir);
      const fs::path target = r.make(dir / (through_a_link ? "thing" : "clip.gif"));
      const fs::path named = dir / "clip.gif";
      if (through_a_link) fs::create_symlink(target, named);
      const auto kind = kind_of(target);
      const std::vector<std::string> before = entries(dir);
      const std::string says = "cannot write " + named.string() + ": " +
                               (through_a_link ? "it leads to " + target.string() + ", " : std::string("it is ")) +
                               r.says + ", not a plain file; it is left as it is";
      bool filled = false;
      EXPECT_EQ(outcome(refusal_to_write_in_place(named)), says);
      EXPECT_EQ(outcome(write_file_in_place(named, FillDescriptor([&](int) {
                          filled = true;
                          return 0;
                        }))),
                says);
      EXPECT_FALSE(filled) << "the contents were made before the refusal";
      EXPECT_EQ(outcome(write_file_in_place(named, "bytes")), says);
      EXPECT_EQ(kind_of(target), kind);
      EXPECT_EQ(entries(dir), before);
    }
  }
  EXPECT_EQ(kind_of("/dev/null"), static_cast<mode_t>(S_IFCHR));
}

// A name that stands for a second name of a recording is replaced whether
// it is a link or a plain file; anything else there stays.
TEST_F(WholeFileTest, ALinkInPlaceReplacesNoPipe) {
  put(dir / "a.vrec", "first");
  ASSERT_EQ(::mkfifo((dir / "last.vrec").c_str(), 0644), 0);
  EXPECT_EQ(outcome(link_in_place(dir / "last.vrec", dir / "a.vrec")),
            "cannot write " + (dir / "last.vrec").string() + ": it is a named pipe, not a plain file; it is left as it is");
  EXPECT_TRUE(fs::is_fifo(dir / "last.vrec"));
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.vrec", "last.vrec"}));
}

TEST_F(WholeFileTest, AWriteThroughALinkKeepsTheLink) {
  fs::create_directory(dir / "real");
  put(dir / "real" / "vorn.conf", "old");
  fs::create_symlink("real/vorn.conf", dir / "vorn.conf");
  EXPECT_EQ(outcome(write_file_in_place(dir / "vorn.conf", "new")), "(written)");
  EXPECT_TRUE(fs::is_symlink(dir / "vorn.conf"));
  EXPECT_EQ(get(dir / "real" / "vorn.conf"), "new");
  EXPECT_EQ(entries(dir / "real"), std::vector<std::string>{"vorn.conf"});
}

// A second name in place of the first: the same file, replacing what the name
// stood for, and nothing left beside it.
TEST_F(WholeFileTest, ALinkInPlaceNamesTheSameFile) {
  put(dir / "a.vrec", "first");
  put(dir / "b.vrec", "second");
  EXPECT_EQ(outcome(link_in_place(dir / "last.vrec", dir / "a.vrec")), "(written)");
  EXPECT_EQ(outcome(link_in_place(dir / "last.vrec", dir / "b.vrec")), "(written)");
  EXPECT_TRUE(fs::equivalent(dir / "last.vrec", dir / "b.vrec"));
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.vrec", "b.vrec", "last.vrec"}));
  EXPECT_EQ(outcome(link_in_place(dir / "none" / "last.vrec", dir / "b.vrec")),
            "cannot write " + (dir / "none" / "last.vrec").string() + ": No such file or directory");
}

// An ending signal that arrives while the contents are made (Ctrl+C during
// a video) ends the program by that signal, as it would have without the
// writer, but the temporary goes first and the old file stays; so also when
// another thread takes the signal, as FFmpeg's encoders run threads. Where
// the program turns the signal into something of its own (the window, into
// its quit), the writer leaves it to the program.
TEST_F(WholeFileTest, AnEndingSignalDuringAWriteLeavesNoTemporary) {
  struct Row {
    int signal;
    bool another_thread_takes_it;
    bool the_program_handles_it;
  };
  const Row rows[] = {
      {SIGINT, false, false}, {SIGTERM, false, false}, {SIGHUP, false, false},
      {SIGTERM, true, false}, {SIGINT, false, true},
  };
  static std::atomic<bool> heard{false};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(strsignal(r.signal)) + (r.another_thread_takes_it ? ", in another thread" : "") +
                 (r.the_program_handles_it ? ", handled by the program" : ""));
    fs::remove_all(dir);
    fs::create_directory(dir);
    put(dir / "clip.mp4", "old");
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(started[0]);
      // As a player's terminal starts a program, whatever started the tests.
      for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
      struct sigaction own {};
      own.sa_handler = [](int) { heard = true; };
      sigemptyset(&own.sa_mask);
      if (r.the_program_handles_it) ::sigaction(r.signal, &own, nullptr);
      const auto failure = write_file_in_place(dir / "clip.mp4", FillDescriptor([&](int fd) {
        (void)::write(fd, "half a video", 12);
        std::thread encoder;
        if (r.another_thread_takes_it) {
          sigset_t ending;
          sigemptyset(&ending);
          sigaddset(&ending, r.signal);
          ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
          encoder = std::thread([] {
            sigset_t none;
            sigemptyset(&none);
            ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
            for (;;) ::pause();
          });
          encoder.detach();
        }
        (void)::write(started[1], "s", 1);
        // Blocked mid-write until the signal comes, or until the program's
        // own handler has heard it.
        while (!heard) ::usleep(1000);
        return ECANCELED;
      }));
      struct sigaction now {};
      ::sigaction(r.signal, nullptr, &now);
      _exit(failure && now.sa_handler == own.sa_handler ? 0 : 2);
    }
    ::close(started[1]);
    char c = 0;
    ASSERT_EQ(::read(started[0], &c, 1), 1);
    ::close(started[0]);
    EXPECT_EQ(entries(dir).size(), 2u) << "no temporary while the write is under way";
    ::kill(child, r.signal);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "the writer did not end";
        break;
      }
      ::usleep(1000);
    }
    if (r.the_program_handles_it) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program's handler was replaced";
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == r.signal) << status;
    }
    EXPECT_EQ(entries(dir), std::vector<std::string>{"clip.mp4"});
    EXPECT_EQ(get(dir / "clip.mp4"), "old");
  }
}

// Past a file-size limit the program that ignores the signal, as vorn and
// vorn-run do from the start, sees a failed write; a screenshot says so,
// and leaves no file.
TEST_F(WholeFileTest, AScreenshotPastTheSizeLimitSaysWhyAndLeavesNothing) {
  const std::string report = in_child([&] {
    ignore_file_size_signal();
    rlimit small{};
    ::getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    Screen screen;
    std::tm t{};
    t.tm_year = 126;
    t.tm_mday = 1;
    try {
      save_screenshot(screen, true, dir, t);
    } catch (const std::exception& e) {
      return std::string(e.what()) + (entries(dir).empty() ? "" : " (something was left)");
    }
    return std::string("(saved)");
  });
  EXPECT_EQ(report, "cannot write " + (dir / "vorn-2026-01-01_00-00-00.png").string() + ": File too large");
}

}  // namespace
