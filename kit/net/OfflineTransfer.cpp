/*
 * Runs a transfer as three phases: start() moves Created to Running and queues the failure, then
 * the queued block or cancel(), whichever comes first, moves it to Over. Over is final, so a later
 * start() does nothing.
 */
#include "kit/net/OfflineTransfer.h"

#include "kit/foundation/RunLoop.h"

namespace kit::net {

void OfflineTransfer::install() { HttpTransfer::setFactory(&OfflineTransfer::transferWithURL); }

std::unique_ptr<HttpTransfer> OfflineTransfer::transferWithURL(const URL& url, Callbacks callbacks, Options) {
  return std::unique_ptr<HttpTransfer>(new OfflineTransfer(url, std::move(callbacks)));
}

OfflineTransfer::OfflineTransfer(URL url, Callbacks callbacks)
    : HttpTransfer(std::move(url)), _state(std::make_shared<State>()) {
  _state->callbacks = std::move(callbacks);
}

OfflineTransfer::~OfflineTransfer() { cancel(); }

void OfflineTransfer::start() {
  if (_state->phase != State::Phase::Created) return;
  _state->phase = State::Phase::Running;
  foundation::RunLoop::main().post([state = _state] {
    if (state->phase != State::Phase::Running) return;
    state->phase = State::Phase::Over;
    // Emptied before the call, since the callback may destroy the transfer; the block's own
    // reference keeps the state alive.
    Callbacks callbacks = std::move(state->callbacks);
    state->callbacks = {};
    if (callbacks.didFailWithError) callbacks.didFailWithError(kOfflineReason);
  });
}

void OfflineTransfer::cancel() {
  // A transfer still in Created stays there, so it can be started later.
  if (_state->phase != State::Phase::Running) return;
  _state->phase = State::Phase::Over;
  _state->callbacks = {};
}

bool OfflineTransfer::isRunning() const { return _state->phase == State::Phase::Running; }

}  // namespace kit::net
