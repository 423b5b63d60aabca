#include "kit/foundation/Preferences.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"

namespace kit::foundation {
namespace {

std::unique_ptr<Preferences>& shared() {
  static std::unique_ptr<Preferences> p;
  return p;
}

std::string stamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

bool writeAll(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Preferences& Preferences::standardUserDefaults() {
  auto& p = shared();
  if (!p) p = std::make_unique<Preferences>(Paths::configDirectory() / "preferences.json");
  return *p;
}

void Preferences::resetStandardUserDefaults() { shared().reset(); }

Preferences::Preferences(std::filesystem::path file) : _file(std::move(file)) { load(); }

Preferences::~Preferences() {
  if (_pendingWrite) _pendingWrite->invalidate();
  if (_dirty) write();
}

void Preferences::load() {
  std::error_code ec;
  if (!std::filesystem::exists(_file, ec)) return;
  std::string reason;
  std::ifstream in(_file, std::ios::binary);
  if (!in) {
    reason = std::strerror(errno);
  } else {
    std::stringstream ss;
    ss << in.rdbuf();
    auto doc = Value::parse(ss.str(), nullptr, false);
    if (doc.is_discarded()) {
      reason = "not valid JSON";
    } else if (!doc.is_object()) {
      reason = "not a JSON object";
    } else {
      _values = std::move(doc);
      return;
    }
  }
  auto aside = _file;
  aside += ".corrupt-" + stamp();
  std::filesystem::rename(_file, aside, ec);
  if (ec) {
    _mayWrite = false;
    log("Preferences file " + _file.string() + " is unreadable (" + reason + ") and could not be moved aside (" +
        ec.message() + "); starting with empty preferences that are not saved");
  } else {
    log("Preferences file " + _file.string() + " is unreadable (" + reason + "); moved aside to " + aside.string() +
        " and starting with empty preferences");
  }
}

std::optional<Value> Preferences::objectForKey(std::string_view key) const {
  auto it = _values.find(key);
  if (it == _values.end()) return std::nullopt;
  return *it;
}

std::optional<std::int64_t> Preferences::integerForKey(std::string_view key) const {
  auto it = _values.find(key);
  if (it == _values.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  return it->get<std::int64_t>();
}

std::int64_t Preferences::integerValueForKey(std::string_view key) const {
  auto it = _values.find(key);
  return it == _values.end() ? 0 : integerValue(*it);
}

std::optional<Value> Preferences::arrayForKey(std::string_view key) const {
  auto it = _values.find(key);
  if (it == _values.end() || !it->is_array()) return std::nullopt;
  return *it;
}

std::optional<std::string> Preferences::stringForKey(std::string_view key) const {
  auto it = _values.find(key);
  if (it == _values.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void Preferences::setObject(Value value, std::string_view key) {
  _values[std::string(key)] = std::move(value);
  changed();
}

void Preferences::removeObjectForKey(std::string_view key) {
  auto it = _values.find(key);
  if (it == _values.end()) return;
  _values.erase(it);
  changed();
}

void Preferences::changed() {
  _dirty = true;
  if (_pendingWrite && _pendingWrite->isValid()) return;
  _pendingWrite = RunLoop::main().performSelector([this] {
    _pendingWrite.reset();
    if (_dirty) write();
  }, kWriteDelay);
}

bool Preferences::synchronize() {
  if (_pendingWrite) {
    _pendingWrite->invalidate();
    _pendingWrite.reset();
  }
  if (!_dirty) return true;
  return write();
}

bool Preferences::write() {
  if (!_mayWrite) return false;
  std::error_code ec;
  std::filesystem::create_directories(_file.parent_path(), ec);
  std::string data = _values.dump(2) + "\n";
  std::string tmpl = _file.string() + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    log("Could not write preferences to " + _file.string() + ": " + std::strerror(errno));
    return false;
  }
  bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
  int err = errno;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(tmpl.c_str(), _file.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmpl.c_str());
    log("Could not write preferences to " + _file.string() + ": " + std::strerror(err));
    return false;
  }
  // Make the rename itself durable.
  int dir = ::open(_file.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  _dirty = false;
  return true;
}

}  // namespace kit::foundation
