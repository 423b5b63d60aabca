/*
 * Routes three process-wide hooks, for trace events, log lines and posted notifications, through
 * add(), which stamps each with the current time and hands the line to the sink. The hooks are set
 * in the constructor and hold a pointer to the recorder, so it must be neither copied nor outlived
 * by them.
 */
#include "kit/backend/TraceRecorder.h"

#include <cstdio>

#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Trace.h"

namespace kit::backend {

TraceRecorder::TraceRecorder(std::function<double()> now, Sink sink) : _now(std::move(now)), _sink(std::move(sink)) {
  foundation::setTraceSink([this](std::string_view kind, std::string_view details) { add(kind, details); });
  _logObserver = foundation::addLogObserver([this](const std::string& text) { add("log", text); });
  foundation::NotificationCenter::defaultCenter().setPostHook([this](const foundation::Notification& n) {
    add("notify", n.name + " " + (n.userInfo.is_null() ? std::string("{}") : n.userInfo.dump()));
  });
}

TraceRecorder::~TraceRecorder() {
  foundation::NotificationCenter::defaultCenter().setPostHook({});
  foundation::removeLogObserver(_logObserver);
  foundation::setTraceSink({});
}

// 1.5, "sound" and "pop2" give "1.500 sound pop2"; empty details leave no trailing space.
std::string TraceRecorder::line(double seconds, std::string_view kind, std::string_view details) {
  char time[32];
  std::snprintf(time, sizeof time, "%.3f", seconds);
  std::string out = std::string(time) + " " + std::string(kind);
  if (!details.empty()) out += " " + std::string(details);
  return out;
}

void TraceRecorder::add(std::string_view kind, std::string_view details) { _sink(line(_now(), kind, details)); }

}  // namespace kit::backend
