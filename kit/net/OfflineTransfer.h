#pragma once
// Transfers for a game started offline (--offline): none reaches the network. Each one, once
// started, fails on the main run loop as a transfer with no network would, with kOfflineReason, and
// writes no trace line; cancel() before that stops it.
//
// The program installs it with OfflineTransfer::install() in place of a real implementation.

#include "kit/net/HttpTransfer.h"

namespace kit::net {

class OfflineTransfer final : public HttpTransfer {
 public:
  static constexpr const char* kOfflineReason = "offline: no network use";

  // Makes HttpTransfer::transferWithURL create offline transfers.
  static void install();
  static std::unique_ptr<HttpTransfer> transferWithURL(const URL& url, Callbacks callbacks, Options options);

  ~OfflineTransfer() override;

  void start() override;
  void cancel() override;
  bool isRunning() const override;

 private:
  struct State {
    enum class Phase { Created, Running, Over } phase = Phase::Created;
    Callbacks callbacks;
  };

  OfflineTransfer(URL url, Callbacks callbacks);

  // Shared with the failure queued on the run loop, which may outlive the transfer.
  std::shared_ptr<State> _state;
};

}  // namespace kit::net
