// Every file vorn writes in place (the record files, the settings, the
// screenshots, the copies into the game directory, last.vrec) is written the
// same way, so that a write cut short by a full disk, a size limit or a
// killed program never leaves a torn, empty or half-copied file: the new
// contents go into a hidden temporary file beside the old one, which is
// flushed to the disk and then renamed over it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Why a file could not be written: the system's error number, and a message
// naming the file and the cause in the system's words
// ("cannot write /home/p/.config/vorn/vorn.conf: No space left on device").
struct WriteFailure {
  int error = 0;
  std::string message;
};

// Hands the new contents to the writer piece by piece; `put` answers false
// once a piece could not be written, and the rest may be left unsaid.
using PutBytes = std::function<bool(std::string_view)>;
using FillFile = std::function<void(const PutBytes& put)>;
// Writes the new contents through the temporary file's descriptor itself,
// open for reading and writing, for a writer that must go back over what it
// wrote (a video's index); answers 0, or the system's error number that made
// it stop. An exception it throws leaves nothing behind and passes on.
using FillDescriptor = std::function<int(int fd)>;

// Writes `target` whole, in place of what it held. A target reached through a
// symbolic link is written where the link points, so that the link stays;
// only a plain file is replaced (see refusal_to_write_in_place). A signal
// that ends the program while the contents are made (SIGINT, SIGTERM,
// SIGHUP at their defaults) removes the temporary file before the program
// ends by it.
// The new file takes `mode` when given, else the permissions of the file it
// replaces, else those of any new file (0666 less the umask). Nothing is
// changed when the write fails, and no temporary file is left.
std::optional<WriteFailure> write_file_in_place(const std::filesystem::path& target, std::string_view bytes,
                                                std::optional<std::filesystem::perms> mode = std::nullopt);
std::optional<WriteFailure> write_file_in_place(const std::filesystem::path& target, const FillFile& fill,
                                                std::optional<std::filesystem::perms> mode = std::nullopt);
std::optional<WriteFailure> write_file_in_place(const std::filesystem::path& target, const FillDescriptor& fill,
                                                std::optional<std::filesystem::perms> mode = std::nullopt);

// The writer replaces only a plain file, or puts one where there is none:
// a directory, a device, a named pipe or a socket, named directly or at the
// end of symbolic links, is refused (the message says what stands there) and
// left as it is. This says so before a caller does work that would be lost
// (a video's rendering); the writer keeps the rule whatever its caller does.
std::optional<WriteFailure> refusal_to_write_in_place(const std::filesystem::path& target);

// A whole file read without waiting, so that a FIFO or a device standing in
// its place cannot hold the program up: only a regular file is read, and at
// most `most` bytes of it.
struct FileRead {
  enum class Outcome { Read, Missing, CannotOpen, NotRegular, Failed, TooLarge };
  Outcome outcome = Outcome::Read;
  int error = 0;           // the system's, when it could not be opened or read
  bool directory = false;  // what stands there, when it is no regular file
  std::string bytes;       // what was read; the first `most` when it is larger
};
FileRead read_whole_file(const std::filesystem::path& file, std::size_t most);

// Makes `target` a second name of `file` (same directory), in place of what
// it named: a hard link, or a symbolic link where the file system has none.
std::optional<WriteFailure> link_in_place(const std::filesystem::path& target, const std::filesystem::path& file);

// Where a path ends up after its symbolic links: a file reached through a
// link is rewritten where the link points, so that the link stays.
std::filesystem::path path_links_lead_to(std::filesystem::path path);

// True for the name of one of the writer's temporary files: "." and the
// target's name, a dot and six letters or digits (".score.max.Ab12Cd").
bool is_temporary_file_name(std::string_view name);

// A write killed halfway leaves its temporary file behind. This removes the
// ones of the directory older than kTemporaryFileAge (younger ones may be
// another game's write under way); the record writer calls it on the game
// directory before each write, and the programs at start.
inline constexpr auto kTemporaryFileAge = std::chrono::seconds(60);
void remove_stale_temporary_files(const std::filesystem::path& dir);

// A program's standard output and error are written too, and a failure to
// write them (a full disk, /dev/full) is a failure of the program: at its
// end, however it ends by exit() or a return from main, what is left is
// flushed, and a write that failed makes the status 1, with a message on
// the standard error (as "PROGRAM: cannot write the standard output: No
// space left on device") while it can still be written. Every program calls
// this first thing in main.
void check_standard_output_at_exit(std::string_view program);

// Past a file-size limit (RLIMIT_FSIZE) the system ends a program that
// writes further with a signal; once ignored, the write fails and says so.
// Each program that writes files calls this at start.
void ignore_file_size_signal();

}  // namespace vorn
