#pragma once
// HTTP transfers with libcurl: one transfer thread drives a multi handle and posts what arrives to the
// main run loop. Redirects are followed only to http or https. The idle time-out is libcurl's
// low-speed rule, which averages the speed over its last few seconds, so a stall after some bytes is
// noticed a few seconds late; name resolution runs on libcurl's resolver thread.
//
// The program and the tests install it with CurlTransfer::install().

#include <memory>

#include "kit/net/HttpTransfer.h"

namespace kit::net {

class CurlTransfer final : public HttpTransfer {
 public:
  // Makes HttpTransfer::transferWithURL create curl transfers.
  static void install();
  static std::unique_ptr<HttpTransfer> transferWithURL(const URL& url, Callbacks callbacks, Options options);

  ~CurlTransfer() override;

  void start() override;
  void cancel() override;
  bool isRunning() const override;

  struct Shared;  // the part that the transfer thread and queued deliveries share

 private:
  CurlTransfer(URL url, std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> _shared;
};

}  // namespace kit::net
