#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "machine/fatal.hpp"
#include "machine/pc.hpp"
#include "sound_test_host.hpp"

using namespace vorn;
using vorn::testing::SoundTestHost;
namespace fs = std::filesystem;

namespace {

class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "vorn-command-XXXXXX").string();
    path_ = ::mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p, std::ios::binary) << text; }

std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The text of a screen row, trailing blanks cut.
std::string row_text(const PC& pc, int row) {
  std::string s;
  for (int c = 1; c <= pc.screen().columns(); ++c) s += static_cast<char>(pc.screen().cell(row, c).ch);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

struct Machine {
  TempDir dir;
  SoundTestHost host;
  PC pc{host, dir.path()};
  std::string row(int r) const { return row_text(pc, r); }
  // Copies a program of the system into the working directory under a game's name.
  void install(const char* system_program, const std::string& name) {
    fs::copy_file(system_program, dir.path() / name);
  }
};

}  // namespace

TEST(Ren, WildcardsAsOnDos) {
  struct Row {
    std::set<std::string> before;
    const char* line;
    std::set<std::string> after;
    const char* says;  // the first row of the screen afterwards
  };
  const Row rows[] = {
      {{"final.snd", "scad.snd", "pres.grh"}, "ren *.snd *.voc", {"final.voc", "scad.voc", "pres.grh"}, ""},
      {{"final.voc", "vorna.voc"}, "ren *.voc *.snd", {"final.snd", "vorna.snd"}, ""},
      {{"sound.pch", "sound2.pch"}, "ren sound.pch vplay.exe", {"vplay.exe", "sound2.pch"}, ""},
      {{"FINAL.SND"}, "REN *.snd *.voc", {"FINAL.voc"}, ""},
      {{"Sound.Pch"}, "ren SOUND.PCH vplay.exe", {"vplay.exe"}, ""},
      {{"vorna.snd", "vornb.snd", "bouree.snd"}, "ren vorn?.snd vorn?.voc", {"vorna.voc", "vornb.voc", "bouree.snd"}, ""},
      {{"vorna.snd"}, "ren vorna.snd x?.snd", {"xo.snd"}, ""},  // '?' keeps the character in its place
      {{"vorna.snd", "vorn.snd"}, "ren vorn?.snd *.voc", {"vorna.voc", "vorn.voc"}, ""},
      {{"a.txt", "b"}, "ren *.* *.old", {"a.old", "b.old"}, ""},
      {{"a.txt", "b"}, "ren * *.old", {"a.txt", "b.old"}, ""},
      {{"abc.txt"}, "ren a*.txt z*.t?t", {"zbc.txt"}, ""},
      {{"abc.txt"}, "ren abc.txt abc", {"abc"}, ""},
      // Nothing to rename: the files already have their new names, or are missing.
      {{"vplay.exe"}, "ren sound.pch vplay.exe", {"vplay.exe"}, "File not found"},
      {{}, "ren *.snd *.voc", {}, "File not found"},
      // A clash fails that rename alone.
      {{"final.snd", "final.voc", "scad.snd"}, "ren *.snd *.voc", {"final.snd", "final.voc", "scad.voc"},
       "Duplicate file name or file not found"},
      {{"final.snd", "FINAL.VOC"}, "ren *.snd *.voc", {"final.snd", "FINAL.VOC"},
       "Duplicate file name or file not found"},
      {{"a.snd", "b.snd"}, "ren *.snd x.voc", {"x.voc", "b.snd"}, "Duplicate file name or file not found"},
      // Only inside the working directory.
      {{"a.snd"}, "ren a.snd ../a.voc", {"a.snd"}, "Invalid parameter"},
      {{"a.snd"}, "ren ../*.snd *.voc", {"a.snd"}, "Invalid parameter"},
      {{"a.snd"}, "ren a.snd c:a.voc", {"a.snd"}, "Invalid parameter"},
      {{"a.snd"}, "ren a.snd sub\\a.voc", {"a.snd"}, "Invalid parameter"},
      {{"a.snd"}, "ren a.snd", {"a.snd"}, "Required parameter missing"},
      {{"a.snd"}, "ren a.snd b.snd c.snd", {"a.snd"}, "Too many parameters"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    Machine m;
    for (const std::string& f : r.before) touch(m.dir.path() / f, f);
    m.pc.run_command(r.line);
    EXPECT_EQ(listing(m.dir.path()), r.after);
    EXPECT_EQ(m.row(1), r.says);
    EXPECT_EQ(m.host.events, std::vector<std::string>{"\"event\":\"command\",\"line\":" + json_string(r.line)});
  }
}

TEST(Ren, KeepsTheContentsAndLeavesDirectoriesAlone) {
  Machine m;
  touch(m.dir.path() / "final.snd", "voice");
  fs::create_directory(m.dir.path() / "old.snd");
  m.pc.run_command("ren *.snd *.voc");
  EXPECT_EQ(listing(m.dir.path()), (std::set<std::string>{"final.voc", "old.snd"}));
  std::ifstream in(m.dir.path() / "final.voc");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "voice");
}

TEST(RunCommand, StartsTheProgramOfTheWorkingDirectoryWithItsArguments) {
  Machine m;
  m.install("/bin/echo", "vplay.exe");
  m.pc.run_command("vplay /q final");
  EXPECT_EQ(m.row(1), "/q final");
  EXPECT_EQ(m.pc.screen().row(), 2);  // its line end is a line end
  m.pc.run_command("VPLAY   /q    presen ");
  EXPECT_EQ(m.row(2), "/q presen");
  m.pc.run_command("vplay.exe hi");
  EXPECT_EQ(m.row(3), "hi");
  EXPECT_GT(m.host.polls, 0);  // keys typed meanwhile reach the queue
}

TEST(RunCommand, TheProgramRunsInTheWorkingDirectory) {
  Machine m;
  m.install("/bin/pwd", "where.exe");
  m.pc.run_command("where");
  EXPECT_EQ(m.row(1), fs::canonical(m.dir.path()).string().substr(0, 80));
}

TEST(RunCommand, VoicesAreSilentOnlyInVirtualTime) {
  for (const bool virtual_time : {true, false}) {
    Machine m;
    m.host.virtual_time = virtual_time;
    m.install("/usr/bin/printenv", "penv.exe");
    m.pc.run_command("penv VORN_VOICE_SILENT");
    EXPECT_EQ(m.row(1), virtual_time ? "1" : "");
  }
}

// A host without processes (the browser page) is handed the program in place
// of a process: nothing is started, and no child is said to run.
TEST(RunCommand, AHostThatRunsProgramsItselfIsHandedThemInsteadOfAProcess) {
  struct HostWithoutProcesses : SoundTestHost {
    bool has(HostFeature f) const override { return f == HostFeature::RunsPrograms; }
    void run_program(PC&, const fs::path& program, const std::vector<std::string>& words) override {
      ran.emplace_back(program.filename().string(), words);
    }
    void child_running(bool) override { ++child_changes; }
    std::vector<std::pair<std::string, std::vector<std::string>>> ran;
    int child_changes = 0;
  };
  TempDir dir;
  HostWithoutProcesses host;
  PC pc{host, dir.path()};
  fs::copy_file("/bin/echo", dir.path() / "vplay.exe");
  pc.run_command("VPLAY /q final");
  ASSERT_EQ(host.ran.size(), 1u);
  EXPECT_EQ(host.ran[0].first, "vplay.exe");
  EXPECT_EQ(host.ran[0].second, (std::vector<std::string>{"VPLAY", "/q", "final"}));
  EXPECT_EQ(row_text(pc, 1), "");  // echo never ran
  EXPECT_EQ(host.child_changes, 0);
  // A program that is not there is no program, whoever would run it.
  pc.run_command("play /q final");
  EXPECT_EQ(host.ran.size(), 1u);
  EXPECT_EQ(row_text(pc, 1), "Bad command or file name");
}

TEST(RunCommand, ShowsWhatTheProgramWritesToItsErrorStreamToo) {
  Machine m;
  m.install("/bin/ls", "list.exe");
  m.pc.run_command("list no-such-file");
  EXPECT_NE(m.row(1).find("no-such-file"), std::string::npos);
}

// Nothing of a command line but its first word names a program, and only one
// of the working directory: these run nothing.
TEST(RunCommand, ACommandLineCanDoNoMoreThanNameAProgram) {
  const char* lines[] = {
      "ls",                          // a program of the system, not of the working directory
      "echo hi",                     // the same
      "/bin/sh -c 'touch pwned'",    // a path
      "/bin/echo.exe",               //
      "../vorn/vplay /q final",      // out of the working directory
      "..\\vplay /q final",          //
      "sub/vplay /q final",          //
      "c:vplay /q final",            // a drive
      "touch;pwned",                 //
      "$(touch pwned)",              //
      "`touch pwned`",               //
      "vplay.exe/../../bin/sh",      //
      "sound.pch",                   // a player under its delivered name is no program
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    Machine m;
    fs::create_directory(m.dir.path() / "sub");
    m.install("/bin/echo", "sub/vplay.exe");
    m.install("/bin/echo", "sound.pch");
    m.install("/usr/bin/touch", "touch.exe");
    m.pc.run_command(line);
    EXPECT_EQ(m.row(1), "Bad command or file name");
    EXPECT_FALSE(fs::exists(m.dir.path() / "pwned"));
    EXPECT_FALSE(fs::exists(m.dir.path() / "'pwned'"));
  }
}

TEST(RunCommand, ShellCharactersAfterTheProgramAreMereArguments) {
  Machine m;
  m.install("/bin/echo", "vplay.exe");
  m.install("/usr/bin/touch", "touch.exe");
  m.pc.run_command("vplay /q final; touch pwned");
  EXPECT_EQ(m.row(1), "/q final; touch pwned");
  m.pc.run_command("vplay $(touch pwned) `touch pwned` | touch pwned && touch pwned > out");
  EXPECT_EQ(m.row(2), "$(touch pwned) `touch pwned` | touch pwned && touch pwned > out");
  EXPECT_EQ(listing(m.dir.path()), (std::set<std::string>{"vplay.exe", "touch.exe"}));
}

TEST(RunCommand, ADirectoryOrAFileThatCannotRunIsNoProgram) {
  Machine m;
  fs::create_directory(m.dir.path() / "vplay.exe");
  touch(m.dir.path() / "play.exe", "not a program");
  fs::permissions(m.dir.path() / "play.exe", fs::perms::owner_read | fs::perms::owner_write);
  m.pc.run_command("vplay /q final");
  m.pc.run_command("play /q final");
  EXPECT_EQ(m.row(1), "Bad command or file name");
  EXPECT_EQ(m.row(2), "Bad command or file name");
}

// A program starts with nothing to read, its two output streams on the
// screen, none of the game's other files open, and the signals as a fresh
// program finds them, whatever the game ignores or holds back meanwhile.
TEST(RunCommand, AProgramStartsWithAFreshSetOfFilesAndSignals) {
  Machine m;
  m.install("/bin/readlink", "link.exe");
  m.install("/bin/ls", "list.exe");
  m.install("/bin/grep", "find.exe");

  const int game_file = ::fcntl(::open("/dev/null", O_RDONLY), F_DUPFD, 40);  // no close-on-exec
  ASSERT_GE(game_file, 40);
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &saved);
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGUSR1);
  ::sigprocmask(SIG_BLOCK, &held, &before);

  m.pc.run_command("link /proc/self/fd/0 /proc/self/fd/1 /proc/self/fd/2");
  m.pc.run_command("find -E ^Sig(Blk|Ign): /proc/self/status");
  m.pc.run_command("list /proc/self/fd");

  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(SIGXFSZ, &saved, nullptr);
  ::close(game_file);

  EXPECT_EQ(m.row(1), "/dev/null");
  EXPECT_EQ(m.row(2).substr(0, 6), "pipe:[");
  EXPECT_EQ(m.row(3), m.row(2));
  // The standard signals (the C library keeps two of its own above them).
  for (int r : {4, 5}) {
    SCOPED_TRACE(m.row(r));
    ASSERT_GE(m.row(r).size(), 16u);
    EXPECT_EQ(std::stoull(m.row(r).substr(m.row(r).size() - 16), nullptr, 16) & 0x7FFFFFFFu, 0u);
  }
  // The three streams and the listing's own look at the folder.
  std::vector<std::string> listed;
  for (int r = 6; r <= 25 && !m.row(r).empty(); ++r) listed.push_back(m.row(r));
  EXPECT_EQ(listed, (std::vector<std::string>{"0", "1", "2", "3"}));
}

namespace {

// Records what the host hears of child programs, with what the working
// directory held at that moment; its poll can stand for the window closing.
class ChildWatchHost : public SoundTestHost {
 public:
  explicit ChildWatchHost(fs::path dir) : dir_(std::move(dir)) {}
  void child_running(bool running) override {
    calls.push_back(std::string(running ? "start" : "end") + (fs::exists(dir_ / "made") ? " made" : ""));
    child_now = running;
  }
  void poll(PC& pc) override {
    SoundTestHost::poll(pc);
    if (close_while_child && child_now) throw QuitRequested{};
  }
  std::vector<std::string> calls;
  bool child_now = false;
  bool close_while_child = false;

 private:
  fs::path dir_;
};

struct WatchedMachine {
  TempDir dir;
  ChildWatchHost host{dir.path()};
  PC pc{host, dir.path()};
};

}  // namespace

// The window lets its audio device go to a child program for as long as the
// program lives: the host hears of it just before it starts and after its end,
// and only when a program really starts.
TEST(RunCommand, TheHostKnowsWhileAChildRuns) {
  struct Row {
    const char* line;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {"touch made", {"start", "end made"}},
      {"vplay /q final", {"start", "end"}},  // a file that cannot run: started and failed at once
      {"nothing /q final", {}},
      {"ren a.snd b.snd", {}},
      {"", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    WatchedMachine m;
    fs::copy_file("/usr/bin/touch", m.dir.path() / "touch.exe");
    touch(m.dir.path() / "vplay.exe", "not a program");
    touch(m.dir.path() / "a.snd");
    m.pc.run_command(r.line);
    EXPECT_EQ(m.host.calls, r.calls);
  }
}

// The window closed while a program ran: the program goes, and the host hears
// of its end all the same.
TEST(RunCommand, TheHostHearsOfTheEndWhenTheWaitIsCutShort) {
  WatchedMachine m;
  fs::copy_file("/bin/sleep", m.dir.path() / "sleep.exe");
  m.host.close_while_child = true;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(m.pc.run_command("sleep 30"), QuitRequested);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(m.host.calls, (std::vector<std::string>{"start", "end"}));
}

namespace {

// A program of the working directory written as a shell script.
void script(const fs::path& dir, const std::string& name, const std::string& body) {
  touch(dir / name, "#!/bin/sh\n" + body + "\n");
  fs::permissions(dir / name, fs::perms::owner_all);
}

// The number the script wrote into a file of the directory, or 0.
pid_t number_in(const fs::path& file) {
  std::ifstream in(file);
  long v = 0;
  in >> v;
  return static_cast<pid_t>(v);
}

// True while a process of the group still runs (one ended but not yet
// reaped by whoever took it over does not count), given a moment to go.
bool group_alive(pid_t group) {
  if (group <= 0) return false;
  for (int tries = 0; tries < 100; ++tries) {
    bool running = false;
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::ifstream in(e.path() / "stat");
      std::string stat;
      if (!std::getline(in, stat)) continue;
      const auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(stat.substr(close + 2));
      char state = 0;
      long parent = 0, process_group = 0;
      rest >> state >> parent >> process_group;
      if (process_group == group && state != 'Z') running = true;
    }
    if (!running) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Programs that will not end on their own: each is ended, with everything it
// started, at the time limit (or two seconds after it when it ignores the
// request), and the game goes on; the log tells why.
TEST(RunCommand, AProgramThatWillNotEndIsEndedWithWhatItStarted) {
  struct Row {
    const char* what;
    const char* body;
    double most_s;  // how long the command may take in all
  };
  const Row rows[] = {
      {"sleeps", "echo $$ > group\nsleep 30", 1.5},
      {"ignores the request to end", "echo $$ > group\ntrap '' TERM\nwhile :; do sleep 1; done", 3.5},
      {"closes its output and goes on", "echo $$ > group\nexec >&- 2>&-\nsleep 30", 1.5},
      {"leaves a program behind that ignores the request",
       "echo $$ > group\n(trap '' TERM; exec sleep 30) &\nwait", 3.5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Machine m;
    m.pc.set_child_time_limit_s(0.3);
    script(m.dir.path(), "vplay.exe", r.body);
    const auto start = std::chrono::steady_clock::now();
    m.pc.run_command("vplay /q final");
    const double took = seconds_since(start);
    EXPECT_GE(took, 0.3);
    EXPECT_LT(took, r.most_s);
    EXPECT_FALSE(group_alive(number_in(m.dir.path() / "group")));
    ASSERT_FALSE(m.host.events.empty());
    EXPECT_NE(m.host.events.back().find(R"("event":"command_ended","program":"vplay.exe","reason":"ran too long")"),
              std::string::npos)
        << m.host.events.back();
  }
}

// A program that ends by itself takes what it left running along, and what it
// wrote last is still shown.
TEST(RunCommand, WhatAProgramLeavesRunningEndsWithIt) {
  Machine m;
  script(m.dir.path(), "vplay.exe", "sleep 30 &\necho $$ > group\necho done");
  const auto start = std::chrono::steady_clock::now();
  m.pc.run_command("vplay /q final");
  EXPECT_LT(seconds_since(start), 5);
  EXPECT_EQ(m.row(1), "done");
  EXPECT_FALSE(group_alive(number_in(m.dir.path() / "group")));
  for (const std::string& e : m.host.events) EXPECT_EQ(e.find("command_ended"), std::string::npos) << e;
}

// Closing the window while a program runs ends it at once, even one that
// ignores the request to end, and the close goes on.
TEST(RunCommand, ClosingTheWindowEndsAProgramThatIgnoresTheRequest) {
  WatchedMachine m;
  script(m.dir.path(), "vplay.exe", "echo $$ > group\ntrap '' TERM\nwhile :; do sleep 1; done");
  m.host.close_while_child = true;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(m.pc.run_command("vplay /q final"), QuitRequested);
  EXPECT_LT(seconds_since(start), 3.5);
  EXPECT_FALSE(group_alive(number_in(m.dir.path() / "group")));
  EXPECT_EQ(m.host.calls, (std::vector<std::string>{"start", "end"}));
}

// A flood of output without a line end costs time in step with its size, and
// the screen shows its end as if all of it had been printed.
TEST(RunCommand, AFloodWithoutLineEndsIsShownInLinearTime) {
  Machine m;
  script(m.dir.path(), "vplay.exe", "head -c 67108864 /dev/zero | tr '\\0' x\nprintf 'END'");
  const auto start = std::chrono::steady_clock::now();
  m.pc.run_command("vplay /q final");
  EXPECT_LT(seconds_since(start), 10);
  EXPECT_EQ(m.row(1), std::string(80, 'x'));
  const std::string last = m.row(25).empty() ? m.row(24) : m.row(25);
  EXPECT_EQ(last.substr(last.size() - 3), "END");
}
