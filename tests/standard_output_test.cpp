// Every program vorn ships fails when what it prints cannot be written (a
// full disk, /dev/full): status 1 and, where the standard error still takes
// it, a message; never a success that printed nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_folder.hpp"

namespace fs = std::filesystem;

namespace {

const std::string kBuild = VORN_BINARY_DIR;
const std::string kSource = VORN_SOURCE_DIR;

int exit_status(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(StandardOutput, AFullOutputFailsEveryProgram) {
  const fs::path dir = vorn::test::fresh_test_folder("standard-output");
  // A settings file of its own, with one line to warn about.
  fs::create_directories(dir / "config" / "vorn");
  std::ofstream(dir / "config" / "vorn" / "vorn.conf") << "no_such_setting = 1\n";
  fs::copy_file(kBuild + "/data/scad.snd", dir / "scad.voc");
  const std::string env = "cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + (dir / "config").string() + "' HOME='" +
                          dir.string() + "' VORN_VOICE_SILENT=1 ";
  const std::string recording = kSource + "/tests/golden/menu_paths.vrec";
  struct Row {
    const char* program;  // as it names itself
    std::string command;
    bool error_full;  // the standard error is full, else the standard output
    int status;       // when nothing is full
  };
  const Row rows[] = {
      {"vorn", kBuild + "/vorn --help", false, 0},
      {"vorn", kBuild + "/vorn --version", false, 0},
      {"vorn", kBuild + "/vorn --settings", false, 0},
      {"vorn", kBuild + "/vorn --settings", true, 0},  // its warning on the full standard error
      {"vorn-run", kBuild + "/tools/vorn-run/vorn-run --help", false, 0},
      // Longer than the output's buffer: written (and failed) before the end.
      {"vorn-run", kBuild + "/tools/vorn-run/vorn-run --link " + recording, false, 0},
      {"vorn-run", kBuild + "/tools/vorn-run/vorn-run --replay " + recording + " --markers", false, 0},
      {"vorn-voc", kBuild + "/tools/vorn-voc/vorn-voc info scad.voc", false, 0},
      {"vorn-vplay", kBuild + "/tools/vorn-vplay/vorn-vplay scad", false, 0},  // its banner
      {"vorn-grh", kBuild + "/tools/vorn-grh/vorn-grh", true, 2},       // its usage
      {"vorn-shots", kBuild + "/tools/vorn-shots/vorn-shots", true, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command + (r.error_full ? " 2>/dev/full" : " >/dev/full"));
    const std::string err = (dir / "stderr").string();
    EXPECT_EQ(exit_status(env + r.command + " >/dev/null 2>'" + err + "'"), r.status) << slurp(err);
    if (r.error_full) {
      EXPECT_EQ(exit_status(env + r.command + " >/dev/null 2>/dev/full"), 1);
    } else {
      EXPECT_EQ(exit_status(env + r.command + " >/dev/full 2>'" + err + "'"), 1);
      // The last line, after what the program had to say besides.
      const std::string said = slurp(err);
      const std::string line = std::string(r.program) + ": cannot write the standard output";
      EXPECT_NE(said.rfind(line), std::string::npos) << said;
      EXPECT_EQ(said.find('\n', said.rfind(line)), said.size() - 1) << said;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
