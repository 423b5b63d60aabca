#pragma once
// Reading the files that the game loads from disk and that someone else could have put in its place
// (the preferences, the desktop settings, the cached competition file), and tidying up after writes
// that never finished.
//
// Every such file goes through read(): it opens without blocking and takes regular files only, so a
// FIFO, a socket, a device or a link to /dev/zero or /dev/urandom is refused at once instead of
// hanging the launch or filling memory; and it reads no more than the limit it is given. Safe from
// any thread (it keeps no state).

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kit::foundation {

class FileAccess {
 public:
  enum class Status {
    Read,        // `bytes` holds the whole file
    Missing,     // nothing at the path (or a dangling link)
    NotRegular,  // a directory, FIFO, socket or device
    TooLarge,    // more than the limit
    Unreadable,  // open or read failed (`error` tells why)
  };
  struct Contents {
    Status status = Status::Missing;
    std::string bytes;
    int error = 0;  // errno for Unreadable
    bool ok() const { return status == Status::Read; }
    // A few words for a log line: "not a regular file", "larger than 1048576 bytes", strerror...
    std::string reason(std::size_t limit) const;
  };

  // The whole regular file at PATH, if it holds at most MAXBYTES bytes. A symbolic link is followed.
  static Contents read(const std::filesystem::path& path, std::size_t maxBytes);

  // Removes the regular files in FOLDER whose names start with PREFIX and that were last written more
  // than MINIMUMAGESECONDS ago (by the file system's clock): the temporary files of atomic writes that
  // a kill or a crash cut short. Younger ones are left, since another running copy of the game may be
  // writing them right now. Returns how many were removed; failures are ignored.
  static int removeStaleFiles(const std::filesystem::path& folder, std::string_view prefix,
                              double minimumAgeSeconds = kStaleAfterSeconds);
  static constexpr double kStaleAfterSeconds = 60;

  // Moves a damaged FILE out of the way, kept for the player: to FILE.corrupt-YYYYMMDD-HHMMSS (local
  // time), with -2, -3... after it when that name is taken. Returns the new path, or an empty path
  // with ERROR set when there is nothing to move or the rename fails.
  static std::filesystem::path moveAside(const std::filesystem::path& file, std::error_code& error);

  // Makes a write that would pass the file-size limit (RLIMIT_FSIZE) fail with EFBIG, so the writer's
  // own failure path runs (log line, old file kept), instead of the process dying of SIGXFSZ without a
  // word. Process-wide; called once at launch.
  static void ignoreFileSizeSignal();
};

}  // namespace kit::foundation
