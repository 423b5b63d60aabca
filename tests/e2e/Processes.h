#pragma once
// Processes of the end-to-end tests, none outliving its test: an X server on a display it picks
// itself, a program started with a few variables of its own, and bounded waits for a state (a line
// in a file, a process gone) in place of sleeps.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace popsheet::test {

// What a shell command printed (stdout and stderr together) and its exit status (-1: no status).
struct Result {
  int status = -1;
  std::string output;
};

// Runs COMMAND through /bin/sh (the tests' own fixed commands only) and collects its output.
inline Result run(const std::string& command) {
  Result r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

inline int countContaining(const std::vector<std::string>& ls, const std::string& what) {
  int n = 0;
  for (auto& l : ls) n += l.find(what) != std::string::npos;
  return n;
}

// Checks CONDITION every 20 ms until it holds or LIMIT has passed; returns whether it held.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::poll(nullptr, 0, 20);
  }
}

// A child process: FILE run with ARGS and the variables ENV added to ours, stdout and stderr into
// OUTPUT. It is sent SIGTERM when the test process dies, and killed and reaped by the destructor if
// it is still there.
class ChildProcess {
 public:
  ChildProcess(const std::string& file, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env, const std::filesystem::path& output) {
    _pid = ::fork();
    if (_pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      for (auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      std::vector<char*> argv{const_cast<char*>(file.c_str())};
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execvp(file.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~ChildProcess() {
    if (running()) {
      ::kill(_pid, SIGKILL);
      ::waitpid(_pid, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return _pid; }
  bool started() const { return _pid > 0; }
  // Reaps it when it has ended.
  bool running() {
    if (_pid <= 0 || _exited) return false;
    int status = 0;
    if (::waitpid(_pid, &status, WNOHANG) == _pid) {
      _exited = true;
      _status = status;
    }
    return !_exited;
  }
  // Sends SIGNAL and waits up to LIMIT for the end; returns whether it ended.
  bool stop(int signal, std::chrono::milliseconds limit) {
    if (!running()) return true;
    ::kill(_pid, signal);
    return waitFor([&] { return !running(); }, limit);
  }
  int status() const { return _status; }

 private:
  pid_t _pid = -1;
  bool _exited = false;
  int _status = 0;
};

// Xvfb on a free display of its own choosing (-displayfd), up and accepting connections once
// display() is set; stopped and reaped by the destructor.
class XvfbServer {
 public:
  explicit XvfbServer(const std::string& screen = "800x1100x24") {
    int fds[2];
    if (::pipe(fds) != 0) return;
    _pid = ::fork();
    if (_pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::close(fds[0]);
      int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
      }
      std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // The server writes its display number and a line feed once it is ready.
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (_pid > 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      if (::read(fds[0], &c, 1) != 1) break;  // it exited
      if (c == '\n') {
        if (!number.empty()) _display = ":" + number;
        break;
      }
      number += c;
    }
    ::close(fds[0]);
  }
  ~XvfbServer() {
    if (_pid > 0) {
      ::kill(_pid, SIGTERM);
      ::waitpid(_pid, nullptr, 0);
    }
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", or empty when the server did not come up.
  const std::string& display() const { return _display; }

 private:
  pid_t _pid = -1;
  std::string _display;
};

}  // namespace popsheet::test
