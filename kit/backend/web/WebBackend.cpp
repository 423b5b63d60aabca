#include "kit/backend/web/WebBackend.h"

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>

#include <cmath>
#include <cstdlib>

#include "kit/foundation/Clock.h"

namespace kit::backend::web {
namespace {

WebBackend* gCurrent = nullptr;

EM_JS(void, popsheet_trace_line, (const char* line), { Module.popsheet.trace(UTF8ToString(line)); });

EM_JS(double, popsheet_page_speed, (), { return Module.popsheet.pageSpeed(); });

EM_JS(int, popsheet_open_url, (const char* url), { return Module.popsheet.openURL(UTF8ToString(url)) ? 1 : 0; });

}  // namespace

// Posts from the run loop (the only thread there is) come back through a zero-delay browser timer.
class WebBackend::Waiter final : public foundation::RunLoop::Waiter {
 public:
  explicit Waiter(WebBackend& backend) : _backend(backend) {}
  void waitUntil(double) override {}  // never called: the page never blocks in the loop
  void wake() override {
    if (_woken) return;
    _woken = true;
    emscripten_set_timeout(
        [](void* self) {
          auto* waiter = static_cast<Waiter*>(self);
          waiter->_woken = false;
          foundation::RunLoop::main().runDue();
          waiter->_backend.scheduleRunLoop();
        },
        0, this);
  }

 private:
  WebBackend& _backend;
  bool _woken = false;
};

WebBackend::WebBackend(Options options)
    : _clock(options.speed), _start(_clock.now()), _waiter(std::make_unique<Waiter>(*this)) {
  gCurrent = this;
  foundation::Clock::setCurrent(&_clock);
  foundation::RunLoop::main().setWaiter(_waiter.get());
  _recorder = std::make_unique<TraceRecorder>([this] { return uptime(); },
                                              [](const std::string& line) { popsheet_trace_line(line.c_str()); });
}

WebBackend::~WebBackend() {
  if (_timeout) emscripten_clear_timeout(_timeout);
  _recorder.reset();
  foundation::RunLoop::main().setWaiter(nullptr);
  foundation::Clock::setCurrent(nullptr);
  if (gCurrent == this) gCurrent = nullptr;
}

WebBackend* WebBackend::current() { return gCurrent; }

WebBackend::Options WebBackend::optionsFromPage() {
  Options options;
  options.speed = popsheet_page_speed();
  return options;
}

void WebBackend::runLoopFired(void* self) {
  auto* backend = static_cast<WebBackend*>(self);
  backend->_timeout = 0;
  foundation::RunLoop::main().runDue();
  backend->scheduleRunLoop();
}

void WebBackend::scheduleRunLoop() {
  double next = foundation::RunLoop::main().nextFireDate();
  if (_timeout && next == _timeoutDate) return;
  if (_timeout) {
    emscripten_clear_timeout(_timeout);
    _timeout = 0;
  }
  if (!std::isfinite(next)) return;
  _timeoutDate = next;
  _timeout = emscripten_set_timeout(runLoopFired, _clock.millisecondsUntil(next), this);
}

bool WebBackend::openURL(const std::string& url) { return popsheet_open_url(url.c_str()) != 0; }

}  // namespace kit::backend::web
