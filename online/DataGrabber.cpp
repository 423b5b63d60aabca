#include "online/DataGrabber.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <string_view>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/Image.h"
#include "kit/net/HttpTransfer.h"
#include "kit/ui/Application.h"

namespace popsheet {

namespace {

constexpr std::size_t kInitialBufferCapacity = 1024;

void setIndicatorVisible(bool visible) {
  kit::ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(visible);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUTF8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      if (b0 == 0xE0) low = 0xA0;
      if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      if (b0 == 0xF0) low = 0x90;
      if (b0 == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (n - i < length) return false;
    auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b1 < low || b1 > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      auto b = static_cast<unsigned char>(text[i + k]);
      if (b < 0x80 || b > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

// The bytes of the regular file at PATH, or nothing. Opened without blocking, so a FIFO or device
// standing in the copy's place is refused rather than waited on.
std::optional<std::string> readRegularFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[16384];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

bool writeAll(int fd, const std::vector<std::uint8_t>& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Replaces the file at PATH with DATA whole or not at all: a new file beside it in the same folder,
// flushed to disk, then renamed over it. On failure the temporary file is removed and PATH is as it was.
bool writeAtomically(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::filesystem::path target(path);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string base = target.filename().string();
  static unsigned serial = 0;  // main thread only
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = (folder / ("." + base + ".download-" + std::to_string(::getpid()) + "-" + std::to_string(serial++)))
                    .string();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  // Make the rename itself durable; the copy is in place whether or not this succeeds.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::string describe(const std::optional<kit::net::URL>& url) { return url ? url->absoluteString() : "(null)"; }

}  // namespace

DataGrabber::DataGrabber() = default;

DataGrabber::~DataGrabber() { abort(); }

void DataGrabber::setRemotePath(const std::optional<std::string>& remotePath, const std::string& localPath) {
  if (!remotePath) return;
  _remoteURL = kit::net::URL::URLWithString(*remotePath);
  // Appended as a path component: leading slashes do not make it absolute, trailing ones go.
  std::string relative = localPath;
  relative.erase(0, std::min(relative.find_first_not_of('/'), relative.size()));
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  std::filesystem::path caches = kit::foundation::Paths::cachesDirectory();
  _localFilePath = relative.empty() ? caches.string() : (caches / relative).string();
}

bool DataGrabber::dataExists() const {
  struct stat st {};
  return !_localFilePath.empty() && ::stat(_localFilePath.c_str(), &st) == 0;
}

void DataGrabber::updateIfOlderThan(float hours) {
  // One download at a time.
  if (dataBuffer) {
    kit::foundation::log(kit::format(kAlreadyDownloadingLog, describe(_remoteURL)));
    return;
  }

  // The copy's age in minutes, against the game's clock; a missing copy counts 0 and always downloads.
  double ageInMinutes = 0.0;
  struct stat st {};
  bool exists = !_localFilePath.empty() && ::stat(_localFilePath.c_str(), &st) == 0;
  if (exists) {
    double modified = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
    ageInMinutes = (modified - kit::foundation::Clock::current().now()) / -60.0;
  }
  bool stale = ageInMinutes > static_cast<double>(hours) * 60.0;
  if (!stale && exists) return;

  // The folder that holds the copy; a failure shows up as a write failure at the end.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(_localFilePath).parent_path(), ignored);

  try {
    auto buffer = std::make_unique<std::vector<std::uint8_t>>();
    buffer->reserve(kInitialBufferCapacity);
    dataBuffer = std::move(buffer);
  } catch (const std::bad_alloc&) {
    kit::foundation::log(kNoBufferLog);
    return;
  }

  kit::foundation::log(kMakingConnectionLog);
  if (_remoteURL) {
    myConnection = kit::net::HttpTransfer::transferWithURL(
        *_remoteURL, {
                         .didReceiveData = [this](std::string_view chunk) { connectionDidReceiveData(chunk); },
                         .didFailWithError = [this](const std::string& error) { connectionDidFailWithError(error); },
                         .didFinishLoading = [this](long) { connectionDidFinishLoading(); },
                     });
  }
  if (!myConnection) {
    // Idle again, so a later refresh tries afresh; the delegate is not told.
    kit::foundation::log(kConnectionFailedLog);
    dataBuffer.reset();
    return;
  }

  setIndicatorVisible(true);
  myConnection->start();
}

void DataGrabber::download() {
  if (dataExists()) {
    if (_delegate) _delegate->didUpdateData(*this);
    return;
  }
  updateIfOlderThan(0);
}

void DataGrabber::update() {
  std::error_code ec;
  auto status = std::filesystem::status(_localFilePath, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
    ::unlink(_localFilePath.c_str());  // failure ignored
  }
  updateIfOlderThan(0);
}

void DataGrabber::abort() {
  kit::foundation::log(kAbortingLog);
  bool cancelled = false;
  if (myConnection) {
    myConnection->cancel();
    cancelled = true;
  }
  myConnection.reset();
  dataBuffer.reset();
  if (cancelled) setIndicatorVisible(false);
}

void DataGrabber::connectionDidReceiveData(std::string_view data) {
  if (!dataBuffer) {
    kit::foundation::log(kNoBufferForChunkLog);
    return;
  }
  dataBuffer->insert(dataBuffer->end(), data.begin(), data.end());
}

void DataGrabber::connectionDidFailWithError(const std::string& error) {
  (void)error;  // neither logged nor passed on
  setIndicatorVisible(false);
  dataBuffer.reset();
  kit::foundation::log(kReleasingConnectionLog);
  myConnection.reset();
  if (_delegate) _delegate->downloadFailed(*this);
}

void DataGrabber::connectionDidFinishLoading() {
  setIndicatorVisible(false);
  bool stored = false;
  if (dataBuffer && !dataBuffer->empty()) {
    stored = writeAtomically(_localFilePath, *dataBuffer);
    if (!stored) kit::foundation::log(kit::format(kWriteFailedLog, _localFilePath));
  }
  kit::foundation::log(kReleasingConnectionLog);
  myConnection.reset();
  dataBuffer.reset();
  if (!_delegate) return;
  if (stored) {
    _delegate->didUpdateData(*this);
  } else {
    _delegate->downloadFailed(*this);
  }
}

std::optional<std::string> DataGrabber::stringContents() const {
  if (_localFilePath.empty()) return std::nullopt;
  auto bytes = readRegularFile(_localFilePath);
  if (!bytes || !isValidUTF8(*bytes)) return std::nullopt;
  return bytes;
}

std::shared_ptr<kit::graphics::Image> DataGrabber::imageContents() const {
  struct stat st {};
  if (_localFilePath.empty() || ::stat(_localFilePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return kit::graphics::Image::imageWithContentsOfFile(_localFilePath);
}

}  // namespace popsheet
