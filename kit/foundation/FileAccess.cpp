/*
 * Reads whole files into memory under a size limit, and moves or removes files that should not
 * stay where they are. read() opens the path, checks type and size, then reads to the end of the
 * file, closing the descriptor on each way out. Failures come back as a status or an error code,
 * and the functions share no state.
 */
#include "kit/foundation/FileAccess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <ctime>

namespace kit::foundation {

std::string FileAccess::Contents::reason(std::size_t limit) const {
  switch (status) {
    case Status::Read: return "read";
    case Status::Missing: return "no such file";
    case Status::NotRegular: return "not a regular file";
    case Status::TooLarge: return "larger than " + std::to_string(limit) + " bytes";
    case Status::Unreadable: return std::strerror(error);
  }
  return "unreadable";
}

std::filesystem::path FileAccess::moveAside(const std::filesystem::path& file, std::error_code& error) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::filesystem::path base = file;
  base += std::string(".corrupt-") + stamp;
  std::filesystem::path aside = base;
  std::error_code ec;
  // The stamp counts whole seconds, so a second move within one second would meet the same name,
  // and rename would replace the earlier copy. is_symlink also catches a dangling link, which
  // exists() reports as absent.
  for (int n = 2; std::filesystem::exists(aside, ec) || std::filesystem::is_symlink(aside, ec); ++n) {
    aside = base;
    aside += "-" + std::to_string(n);
  }
  std::filesystem::rename(file, aside, error);
  return error ? std::filesystem::path() : aside;
}

FileAccess::Contents FileAccess::read(const std::filesystem::path& path, std::size_t maxBytes) {
  Contents out;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    out.status = errno == ENOENT ? Status::Missing : Status::Unreadable;
    out.error = errno;
    return out;
  }
  struct stat st {};
  // Asked of the open descriptor, not the path, so type and size belong to the very file that is
  // read even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    out.status = Status::Unreadable;
    out.error = errno;
    ::close(fd);
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    out.status = Status::NotRegular;
    ::close(fd);
    return out;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
    out.status = Status::TooLarge;
    ::close(fd);
    return out;
  }
  // The size can change under us (a file still being written): read at most one byte past the limit,
  // which is enough to tell that it is too large.
  std::size_t expected = static_cast<std::size_t>(st.st_size);
  std::size_t used = 0;
  // The spare byte lets the end of the file show without growing the buffer: a 10-byte file gets
  // 11 bytes, one read fills 10 and the next returns 0.
  out.bytes.resize(std::min(expected, maxBytes) + 1);
  for (;;) {
    // Only a file that grew gets here. With a limit of 100, a buffer of 11 goes to 22, 44, 88 and
    // then 101. A full 101 has already returned TooLarge below, so read() is never asked for zero
    // bytes, which would look like the end of the file.
    if (used == out.bytes.size()) out.bytes.resize(std::min(out.bytes.size() * 2, maxBytes + 1));
    ssize_t got = ::read(fd, out.bytes.data() + used, out.bytes.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      out.status = Status::Unreadable;
      out.error = errno;
      out.bytes.clear();
      ::close(fd);
      return out;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
    // A file of exactly maxBytes still passes; only the extra byte tells that there is more.
    if (used > maxBytes) {
      out.status = Status::TooLarge;
      out.bytes.clear();
      ::close(fd);
      return out;
    }
  }
  out.bytes.resize(used);
  ::close(fd);
  out.status = Status::Read;
  return out;
}

int FileAccess::removeStaleFiles(const std::filesystem::path& folder, std::string_view prefix,
                                 double minimumAgeSeconds) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return 0;
  const auto now = fs::file_time_type::clock::now();
  const auto minimumAge = std::chrono::duration<double>(minimumAgeSeconds);
  int removed = 0;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    // A name that is the bare prefix, with nothing after it, is left alone.
    if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
    std::error_code fileError;
    // symlink_status: a link is never followed, and only plain files are touched.
    if (!fs::is_regular_file(it->symlink_status(fileError)) || fileError) continue;
    auto written = fs::last_write_time(it->path(), fileError);
    // A file dated in the future has a negative age, so it stays too.
    if (fileError || now - written < minimumAge) continue;
    if (fs::remove(it->path(), fileError)) ++removed;
  }
  return removed;
}

void FileAccess::ignoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace kit::foundation
