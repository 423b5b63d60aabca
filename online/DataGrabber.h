#pragma once
// A local copy of one remote file, kept in the user's caches folder and fetched again over HTTP when
// it is missing or older than an age limit. The owner names the remote URL and a local name, asks
// for a refresh, and reads the copy whenever it needs it (as text or as an image); the copy lasts from
// one run to the next.
//
// A download stores the body as received, whatever the HTTP status, but only a complete, non-empty
// one, and always whole: it is written beside the old copy, flushed to disk and renamed over it, so a
// reader sees the old copy or the new one, never part of one. A failed, empty or unwritable download
// leaves the old copy (or its absence) as it was. Nothing is retried.
//
// The copy is read only when it is a regular file of at most kMaximumCopyBytes (as much as a download
// can bring): a FIFO, a device or a huge file planted in its place reads as no copy. Temporary files of
// a download that a kill cut short (.NAME.download-*, older than a minute) go at setRemotePath.
//
// The network activity indicator is shown exactly while a download runs. The grabber is Idle (no
// dataBuffer, no myConnection) or Downloading (both set). Main thread only; the transfer's callbacks
// arrive from the run loop, never during one of the grabber's own calls. Destroying the grabber aborts
// its download, so no callback reaches it afterwards.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/net/URL.h"
#include "online/DataGrabberDelegate.h"

namespace kit::graphics {
class Image;
}
namespace kit::net {
class HttpTransfer;
}

namespace popsheet {

class DataGrabber {
 public:
  static constexpr const char* kAlreadyDownloadingLog = "We already have a buffer - Carry on for '%@'";
  static constexpr const char* kNoBufferLog = "Unable to make new data buffer";
  static constexpr const char* kMakingConnectionLog = "Making a new URLConnection";
  static constexpr const char* kConnectionFailedLog = "There was some issue starting the connection!";
  static constexpr const char* kNoBufferForChunkLog = "Unable to append new data buffer";
  static constexpr const char* kReleasingConnectionLog = "releasing URLConnection";
  static constexpr const char* kWriteFailedLog = "Trouble writing '%@' to disk!";
  static constexpr const char* kAbortingLog = "aborting URLConnection";
  static constexpr std::size_t kMaximumCopyBytes = 4u * 1024u * 1024u;

  DataGrabber();
  ~DataGrabber();  // abort()
  DataGrabber(const DataGrabber&) = delete;
  DataGrabber& operator=(const DataGrabber&) = delete;

  // With no REMOTEPATH, changes nothing. Otherwise remoteURL becomes the URL of REMOTEPATH (nullopt
  // when it is no absolute http or https URL with a host, and then every download fails to start),
  // and localFilePath becomes LOCALPATH, relative, inside the caches folder
  // (Paths::cachesDirectory()). LOCALPATH may name subdirectories; they are made when a download starts.
  void setRemotePath(const std::optional<std::string>& remotePath, const std::string& localPath);

  // Whether anything (a file, a directory, ...) is at localFilePath, following symbolic links.
  bool dataExists() const;

  // Downloads when there is no copy, or when the copy was modified more than HOURS ago (a strict
  // comparison, in minutes, against the clock the game runs on). A copy modified in the future is never
  // stale, and any limit, 0 or negative too, downloads a missing copy. A download already under way is
  // left to run.
  void updateIfOlderThan(float hours);
  // With a copy present, tells the delegate didUpdateData at once; otherwise updateIfOlderThan(0).
  void download();
  // Deletes the copy (never a directory in its place), then updateIfOlderThan(0).
  void update();
  // Stops a download under way; the delegate is told nothing. Always logs.
  void abort();

  // The whole copy as text; nullopt when there is none, it cannot be read, or it is not valid UTF-8.
  std::optional<std::string> stringContents() const;
  // The copy as an image (PNG); nullptr when there is none or it does not decode.
  std::shared_ptr<kit::graphics::Image> imageContents() const;

  // Not owned; the owner keeps it alive while it is set (clear it before the delegate goes).
  DataGrabberDelegate* delegate() const { return _delegate; }
  void setDelegate(DataGrabberDelegate* delegate) { _delegate = delegate; }
  const std::optional<kit::net::URL>& remoteURL() const { return _remoteURL; }
  void setRemoteURL(std::optional<kit::net::URL> remoteURL) { _remoteURL = std::move(remoteURL); }
  // An absolute path.
  const std::string& localFilePath() const { return _localFilePath; }
  void setLocalFilePath(std::string localFilePath) { _localFilePath = std::move(localFilePath); }
  // Free for the owner's use; the grabber never reads it.
  std::int32_t tag() const { return _tag; }
  void setTag(std::int32_t tag) { _tag = tag; }

 private:
  // The transfer's callbacks (connection:didReceiveData:, connection:didFailWithError:,
  // connectionDidFinishLoading:). Status and headers are not looked at.
  void connectionDidReceiveData(std::string_view data);
  void connectionDidFailWithError(const std::string& error);
  void connectionDidFinishLoading();

  DataGrabberDelegate* _delegate = nullptr;
  std::unique_ptr<std::vector<std::uint8_t>> dataBuffer;  // exactly while downloading
  std::optional<kit::net::URL> _remoteURL;
  std::string _localFilePath;
  std::int32_t _tag = 0;
  std::unique_ptr<kit::net::HttpTransfer> myConnection;  // exactly while downloading
};

}  // namespace popsheet
