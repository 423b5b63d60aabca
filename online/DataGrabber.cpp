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
#include "kit/foundation/FileAccess.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/utf8.h"
#include "kit/graphics/Image.h"
#include "kit/net/HttpTransfer.h"
#include "kit/ui/Application.h"

namespace popsheet {

namespace {

constexpr std::size_t kInitialBufferCapacity = 1024;
static_assert(DataGrabber::kMaximumCopyBytes == kit::net::HttpTransfer::kDefaultMaximumBodySize,
              "a copy the grabber stored must read back");

void setIndicatorVisible(bool visible) {
  kit::ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(visible);
}

// The name of a copy's temporary files, written beside it while a download is stored.
std::string temporaryPrefix(const std::string& base) { return "." + base + ".download-"; }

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
    temporary = (folder / (temporaryPrefix(base) + std::to_string(::getpid()) + "-" + std::to_string(serial++)))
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
  // What a download that was cut short by a kill left beside the copy.
  std::filesystem::path copy(_localFilePath);
  kit::foundation::FileAccess::removeStaleFiles(copy.parent_path(), temporaryPrefix(copy.filename().string()));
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
  auto contents = kit::foundation::FileAccess::read(_localFilePath, kMaximumCopyBytes);
  if (!contents.ok() || !kit::utf8::isValid(contents.bytes)) return std::nullopt;
  return std::move(contents.bytes);
}

std::shared_ptr<kit::graphics::Image> DataGrabber::imageContents() const {
  struct stat st {};
  if (_localFilePath.empty() || ::stat(_localFilePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return kit::graphics::Image::imageWithContentsOfFile(_localFilePath);
}

}  // namespace popsheet
