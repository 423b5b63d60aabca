#pragma once
// What the platform layer did, one event at a time, for the replay trace: kind ("sound", "open",
// "present", ...) and details. Nothing happens unless a sink is installed.

#include <functional>
#include <string_view>

namespace kit::foundation {

using TraceSink = std::function<void(std::string_view kind, std::string_view details)>;

void setTraceSink(TraceSink sink);
void trace(std::string_view kind, std::string_view details);
bool isTracing();

}  // namespace kit::foundation
