/*
 * Checks the record files, lines of quoted items parted by commas, from both sides: reading item
 * by item, writing whole tables, and the error each side reports. The fixture gives every test a
 * fresh folder and a PC on a test host, whose event list shows which writes were logged. Failures
 * arrive as Fatal, and fatal_message turns them into text to compare. Where permissions matter,
 * the same call can run in a child process under another user, because they don't bind root.
 * Limits and permissions changed on the way are put back before the folder is removed.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/fatal.hpp"
#include "machine/image.hpp"
#include "machine/pc.hpp"
#include "machine/records.hpp"
#include "support/test_host.hpp"
#include "support/test_folder.hpp"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::fresh_test_folder("records");
    pc = std::make_unique<PC>(host, dir);
  }
  void TearDown() override {
    pc.reset();
    // One test takes the write permission from the folder itself, and without it an ordinary user
    // could not remove the files inside.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Opens a new reader, so reading starts at the top of the file on each call. The count must not
  // exceed the items present, since asking for one more is fatal.
  std::vector<std::string> read_all(const std::string& name, int count) {
    RecordReader r(*pc, name);
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back(r.item());
    return items;
  }
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declared before pc, so it is destroyed after it: the PC reports its events to this host.
  test::TestHost host;
  fs::path dir;
  std::unique_ptr<PC> pc;
};

// Gives the text of the Fatal that f raises. If f returns normally the result is a text no test
// expects, so a missing failure shows up as a mismatch. Other exceptions pass through.
std::string fatal_message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Fatal& e) {
    return e.message;
  }
  return "(no fatal error)";
}

// Five records of a name and a number, ten items in all. A number that isn't negative has a blank
// where the minus sign would stand.
const std::string kScores =
    "\"Marta\",\" 4210\"\r\n\"Gianni\",\" 3650\"\r\n\"LUCA\",\" 2980\"\r\n\"Bea\",\" 1740\"\r\n\"x\",\" 960\"\r\n";

TEST_F(RecordsTest, ReadsItemsInFileOrder) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> items;
  };
  // Blanks count inside quotes and are trimmed outside them, so the unquoted " 2 " reads as "2"
  // while "ab c" keeps its inner blank. An unclosed quote takes in the line end as well, and
  // nothing after the byte 0x1a is read.
  const Case cases[] = {
      {"score table", kScores,
       {"Marta", " 4210", "Gianni", " 3650", "LUCA", " 2980", "Bea", " 1740", "x", " 960"}},
      {"one option", "\" 2\"\r\n", {" 2"}},
      {"blanks kept inside quotes", "\"  a b \",\"\"\r\n", {"  a b ", ""}},
      {"blanks and tabs around items", "  \"a\" ,\t\" 7\"  \r\n\t\"b\"\r\n", {"a", " 7", "b"}},
      {"line feeds only", "\"a\",\"-3\"\n\"b\",\" 0\"\n", {"a", "-3", "b", " 0"}},
      {"no final line end", "\"a\",\" 1\"", {"a", " 1"}},
      {"items without quotes", " 2 \r\nab c , -5\r\n", {"2", "ab c", "-5"}},
      {"commas inside quotes", "\"a,b\",\"c\"\r\n", {"a,b", "c"}},
      {"unclosed quote runs to the end", "\"abc\r\n", {"abc\r\n"}},
      {"DOS end-of-file mark", "\"a\"\r\n\x1a\"b\"\r\n", {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("f.txt", c.bytes);
    EXPECT_EQ(read_all("f.txt", static_cast<int>(c.items.size())), c.items);
  }
}

TEST_F(RecordsTest, ItemsRunningOutIsInputPastEndOfFile) {
  struct Case {
    const char* what;
    std::string bytes;
    int items;  // readable before the fatal one
  };
  // Cutting the table at its last name leaves four whole records, so eight items. In the record
  // cut after its name, the comma with nothing behind it gives no empty item: the fourth read is
  // already past the end.
  const Case cases[] = {
      {"empty file", "", 0},
      {"only line ends and blanks", "\r\n  \r\n", 0},
      {"four of five score records", kScores.substr(0, kScores.rfind("\"x\"")), 8},
      {"a record cut after its name", "\"a\",\" 1\"\r\n\"b\",", 3},
      {"after an end-of-file mark", "\" 1\"\r\n\x1a\" 2\"\r\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    put("f.txt", c.bytes);
    RecordReader r(*pc, "f.txt");
    // These reads must succeed. A Fatal raised here is not caught and fails the test.
    for (int i = 0; i < c.items; ++i) r.item();
    EXPECT_EQ(fatal_message([&] { r.item(); }), "Input past end of file");
  }
}

TEST_F(RecordsTest, MissingFileIsFileNotFound) {
  // Opening is enough to fail; no item is asked for.
  EXPECT_EQ(fatal_message([&] { RecordReader r(*pc, "score.max"); }), "File not found");
}

TEST(NumericValue, ReadsAsMuchAsIsANumber) {
  struct Case {
    const char* text;
    double value;
  };
  // The longest start of the text that forms a number counts, and the rest is ignored: "1 2" gives
  // 1, and "3e+" gives 3 because the exponent has no digits. With no number at the start the value
  // is 0. D marks an exponent as E does, and a value too large becomes the largest double, not
  // infinity.
  const Case cases[] = {
      {" 1500", 1500}, {"1500", 1500},    {"   2", 2},      {"\t7", 7},        {"-3", -3},
      {" -32768", -32768}, {"+12", 12},   {" 0", 0},        {"", 0},           {"   ", 0},
      {"abc", 0},      {"-", 0},          {".", 0},         {"12abc", 12},     {"1 2", 1},
      {"2.5", 2.5},    {".5", 0.5},       {"-1.25", -1.25}, {"1E3", 1000},     {"1.5e-1", 0.15},
      {"2D2", 200},    {"3e", 3},         {"3e+", 3},       {"4e+1", 40},      {"--1", 0},
      {"1e999", 1.7976931348623157e308},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(numeric_value(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberText, OneSignPositionThenTheDigits) {
  EXPECT_EQ(number_text(0), " 0");
  EXPECT_EQ(number_text(1500), " 1500");
  EXPECT_EQ(number_text(-7), "-7");
  EXPECT_EQ(number_text(32767), " 32767");
  EXPECT_EQ(number_text(-32768), "-32768");
}

TEST_F(RecordsTest, WritesTheExactBytesAndLogsTheWrite) {
  // Items are quoted exactly as given, so the blank before 1500 has to come from the caller, as
  // number_text supplies it below.
  write_records(*pc, "score.max", {{"ABC", " 1500"}, {"z", "-3"}});
  EXPECT_EQ(get("score.max"), "\"ABC\",\" 1500\"\r\n\"z\",\"-3\"\r\n");
  write_records(*pc, "proce.tip", {{number_text(2)}});
  EXPECT_EQ(get("proce.tip"), std::string("\" 2\"\r\n"));
  // One event for each file written, not for each record: the first call wrote two records.
  ASSERT_EQ(host.events.size(), 2u);
  EXPECT_EQ(host.events[0], R"("event":"write","file":"score.max")");
  EXPECT_EQ(host.events[1], R"("event":"write","file":"proce.tip")");
  // Nothing else is left in the directory.
  EXPECT_EQ(entries(), (std::vector<std::string>{"proce.tip", "score.max"}));
}

TEST_F(RecordsTest, RewriteReadsBackAndKeepsTheFilesMode) {
  put("score.max", kScores);
  // Group read without read for others, a mode a newly created file would seldom get by itself, so
  // losing the old mode would show.
  fs::permissions(dir / "score.max", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::vector<std::vector<std::string>> records;
  RecordReader r(*pc, "score.max");
  // The two calls stand in braces, which fixes their order from left to right: name first, then
  // number. As ordinary function arguments they could be read in either order.
  for (int i = 0; i < 5; ++i) records.push_back({r.item(), r.item()});
  write_records(*pc, "score.max", records);
  EXPECT_EQ(get("score.max"), kScores);
  EXPECT_EQ(fs::status(dir / "score.max").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(RecordsTest, WriteThroughALinkKeepsTheLink) {
  fs::create_directories(dir / "real");
  put("real/score.max", kScores);
  fs::create_symlink("real/score.max", dir / "score.max");
  // The write has to reach the file behind the link. Putting a new file in place of the name
  // score.max would turn the link into a plain file and leave real/score.max with the old table.
  write_records(*pc, "score.max", {{"a", " 1"}});
  EXPECT_TRUE(fs::is_symlink(dir / "score.max"));
  EXPECT_EQ(get("real/score.max"), "\"a\",\" 1\"\r\n");
}

// A write cut short by a full disk: the old file stays whole, no temporary
// file is left, and the failure is the fatal report, never a silent success.
TEST_F(RecordsTest, FailedWriteLeavesTheOldFileWhole) {
  put("score.max", kScores);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Only the soft limit is lowered. The hard one stays, so an ordinary user may raise the soft one
  // again afterwards.
  rlimit small = saved;
  small.rlim_cur = 16;  // the new contents are longer than this
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The first record alone is 20 bytes, so the write can't finish within 16. The message is stored
  // and compared only after the limit is back, because the limit holds for the whole process, the
  // test's own output files included.
  const std::string message =
      fatal_message([&] { write_records(*pc, "score.max", {{"Someone", " 30000"}, {"Else", " 20000"}}); });
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(message, "Disk full");
  EXPECT_EQ(get("score.max"), kScores);
  EXPECT_EQ(entries(), std::vector<std::string>{"score.max"});
  EXPECT_TRUE(host.events.empty());
}

// Root passes every permission check, so there the write runs in a child
// process that has become an ordinary user.
std::string fatal_message_as_player(const std::function<void()>& f) {
  if (::geteuid() != 0) return fatal_message(f);
  // The child can't hand back a string through its memory, which is a copy, so the message travels
  // through a pipe.
  int fds[2];
  if (::pipe(fds) != 0) return "(no pipe)";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // The group is changed first: once the user is no longer root, the process may not change its
    // group any more.
    std::string m = (::setgid(65534) == 0 && ::setuid(65534) == 0) ? fatal_message(f) : "(no user)";
    if (::write(fds[1], m.data(), m.size()) < 0) _exit(2);
    // Ends the child at once, without running the exit handlers it inherited from the test
    // program.
    _exit(0);
  }
  ::close(fds[1]);
  // The parent has closed its own writing end, so read returns 0 when the child is gone. With that
  // end still open the loop would never finish.
  std::string m;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) m.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  // The child is waited for after its message is read, so a message larger than the pipe can't
  // leave both processes waiting for each other.
  int status = 0;
  ::waitpid(child, &status, 0);
  return m;
}

TEST_F(RecordsTest, WriteThatCannotStartIsFatalWithTheReason) {
  EXPECT_EQ(fatal_message([&] {
              PC elsewhere(host, dir / "missing");
              write_records(elsewhere, "score.max", {{"a", " 1"}});
            }),
            "Path not found");
  // A folder stands where the file should go.
  fs::create_directories(dir / "score.max");
  EXPECT_EQ(fatal_message([&] { write_records(*pc, "score.max", {{"a", " 1"}}); }), "Path/File access error");

  // A file the player made read-only, and a directory the player may not write.
  put("sound.cop", "\" 0\"\r\n");
  fs::permissions(dir / "sound.cop", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(fatal_message_as_player([&] { write_records(*pc, "sound.cop", {{" 1"}}); }), "Permission denied");
  EXPECT_EQ(get("sound.cop"), "\" 0\"\r\n");
  // Creating a file needs write permission on the folder, so this has to fail even though no
  // proce.tip exists yet. TearDown gives the owner the permission back.
  fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(fatal_message_as_player([&] { write_records(*pc, "proce.tip", {{" 2"}}); }), "Permission denied");
  EXPECT_FALSE(fs::exists(dir / "proce.tip"));
}

// Whatever stands in a file's place, the game reads without waiting and
// without running out of memory, and says why it can't in the runtime's words,
// the same for a picture as for a record file.
TEST_F(RecordsTest, FilesThatAreNoFilesOfTheGameAreRefusedAtOnce) {
  enum class Reader { Records, Picture };
  struct Row {
    const char* what;
    std::function<void(const fs::path&)> make;
    Reader reader;
    bool as_player;  // run as an ordinary user (root may read anything)
    const char* message;
  };
  // Opening a pipe for reading normally waits until somebody opens it for writing, and here nobody
  // does, so a plain open would hang the test.
  const auto fifo = [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); };
  const auto unreadable = [](const fs::path& p) {
    std::ofstream(p, std::ios::binary) << "\"x\"\r\n";
    fs::permissions(p, fs::perms::owner_write);
  };
  // The gigabyte is made by setting the file's length, without writing its bytes. The file one
  // byte past the limit holds only blanks, so a reader that took it in would report "Input past
  // end of file" instead.
  const Row rows[] = {
      {"a named pipe", fifo, Reader::Records, false, "Bad file mode"},
      {"a named pipe", fifo, Reader::Picture, false, "Bad file mode"},
      {"a link to an endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       Reader::Records, false, "Bad file mode"},
      {"a gigabyte", [](const fs::path& p) { std::ofstream(p, std::ios::binary); fs::resize_file(p, 1u << 30); },
       Reader::Records, false, "Out of memory"},
      {"one byte past the limit",
       [](const fs::path& p) { std::ofstream(p, std::ios::binary) << std::string(kMostRecordBytes + 1, ' '); },
       Reader::Records, false, "Out of memory"},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }, Reader::Picture, false,
       "Path/File access error"},
      {"a file the player may not read", unreadable, Reader::Records, true, "Permission denied"},
      {"a file the player may not read", unreadable, Reader::Picture, true, "Permission denied"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.what) + (r.reader == Reader::Picture ? " as a picture" : " as a record file"));
    const std::string name = r.reader == Reader::Picture ? "pres.grh" : "score.max";
    // mkfifo and create_symlink fail on a name already in use, so the place is cleared first.
    fs::remove_all(dir / name);
    r.make(dir / name);
    const auto read = [&] {
      if (r.reader == Reader::Picture) {
        Image image(600);
        pc->load_image_file(name, image);
      } else {
        // The loop has no end of its own: a Fatal from the constructor or from one of the items
        // must stop it.
        RecordReader reader(*pc, name);
        while (true) reader.item();
      }
    };
    EXPECT_EQ(r.as_player ? fatal_message_as_player(read) : fatal_message(read), r.message);
    fs::remove_all(dir / name);
  }
}

// A file at the limit is still read whole.
TEST_F(RecordsTest, ARecordFileAtTheLimitIsRead) {
  // Two quotes and the two bytes of the line end make up the 4, so the file is exactly
  // kMostRecordBytes long.
  put("score.max", "\"" + std::string(kMostRecordBytes - 4, 'a') + "\"\r\n");
  EXPECT_EQ(read_all("score.max", 1)[0].size(), kMostRecordBytes - 4);
}

// The system lets its administrator write a read-only file; the game does not.
TEST_F(RecordsTest, AReadOnlyFileStaysReadOnlyForEveryone) {
  put("score.max", kScores);
  fs::permissions(dir / "score.max", fs::perms::owner_read | fs::perms::group_read);
  // Runs in this process even as root, where the system would allow the write, so the refusal has
  // to come from the game's own look at the file's mode.
  EXPECT_EQ(fatal_message([&] { write_records(*pc, "score.max", {{"a", " 1"}}); }), "Permission denied");
  EXPECT_EQ(get("score.max"), kScores);
}

// Writes killed halfway leave their temporary files; the next write takes
// away the game's own old ones and nothing else.
TEST_F(RecordsTest, AWriteRemovesStaleTemporaryFilesOfItsOwn) {
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
  // The time is set after the contents, because writing the file sets it to now.
  auto stale = [&](const std::string& name) {
    put(name, "\"half");
    fs::last_write_time(dir / name, old);
  };
  stale(".score.max.Ab12Cd");
  stale(".proce.tip.xYz789");
  put(".sound.cop.Qw12er", "\"half");  // another game may be writing it now
  stale(".score.max.bak");                // not of the writer's pattern
  stale("notes.txt");
  fs::create_directory(dir / ".score.max.DIR123");
  stale("kept");
  // The link has a temporary file's name and leads to an old file, so its age alone would make it
  // look stale. It must stay, and so must the file it leads to.
  fs::create_symlink(dir / "kept", dir / ".score.max.LNK123");
  write_records(*pc, "score.max", {{"a", " 1"}});
  // Only the two stale temporary files are gone, the one for proce.tip among them, although the
  // write was to score.max.
  EXPECT_EQ(entries(), (std::vector<std::string>{".score.max.DIR123", ".score.max.LNK123", ".score.max.bak",
                                                 ".sound.cop.Qw12er", "kept", "notes.txt", "score.max"}));
}

}  // namespace
