#pragma once
// How a DataGrabber tells its owner that a download ended. Both messages are always sent (there is
// no optional half), on the main thread: didUpdateData either within download() (a copy was there
// already) or from the run loop when a download has been stored; downloadFailed from the run loop.
// A delegate may destroy the grabber from inside either message.

namespace popsheet {

class DataGrabber;

class DataGrabberDelegate {
 public:
  virtual ~DataGrabberDelegate() = default;
  // A usable local copy is there.
  virtual void didUpdateData(DataGrabber& grabber) = 0;
  // A download ended without storing a new copy; the old one, if any, is untouched.
  virtual void downloadFailed(DataGrabber& grabber) = 0;
};

}  // namespace popsheet
