/*
 * Drives PostgreSQL's own tools through shell commands, which run() passes to the unprivileged
 * user when one is set. The constructor prepares the folder, forks the watchdog, and then runs
 * initdb and start(), in that order, so a failed setup is still cleaned up when the process ends.
 */
#include "tests/server/PgCluster.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace popsheet::server::testing {

namespace {

// The first folder that holds initdb wins, so 15 is taken before 17 when both are installed.
std::string findBin() {
  for (const char* candidate : {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin", "/usr/lib/postgresql/17/bin"}) {
    if (std::filesystem::exists(std::string(candidate) + "/initdb")) return candidate;
  }
  throw std::runtime_error("no PostgreSQL server binaries (apt-get install postgresql)");
}

// Makes one literal shell word: it's becomes 'it'\''s'. Quoting a quoted command again also works,
// which run() relies on.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

PgCluster::PgCluster() : _bin(findBin()) {
  char pattern[] = "/tmp/popsheet-pg-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  _dir = pattern;
  // initdb refuses to run as root, and mkdtemp's folder is open to its owner alone, so it is
  // handed to the other user.
  if (geteuid() == 0) {
    _user = getpwnam("postgres") ? "postgres" : "nobody";
    passwd* pw = getpwnam(_user.c_str());
    if (chown(_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("chown failed");
  }
  // The watchdog: waits for the pipe to close (this object's end, or the process's death), then
  // stops the server at once and removes the folder.
  int fds[2];
  // Close-on-exec keeps the write end out of the programs started later; a copy held by the server
  // would keep the pipe open and the watchdog waiting.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::string cleanup = (_user.empty() ? "" : "runuser -u " + _user + " -- ") + quote(_bin + "/pg_ctl") +
                        " stop -s -m immediate -D " + quote(_dir + "/data") + " >/dev/null 2>&1; rm -rf " + quote(_dir);
  _watchdogPid = fork();
  if (_watchdogPid == 0) {
    // The watchdog's own copy of the write end would also keep its read from ending.
    close(fds[1]);
    // A session of its own keeps a Ctrl-C meant for the test from ending the watchdog too.
    setsid();
    char c;
    while (read(fds[0], &c, 1) != 0) {
    }
    execl("/bin/sh", "sh", "-c", cleanup.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);
  _watchdog = fds[1];
  if (run(quote(_bin + "/initdb") + " -D " + quote(_dir + "/data") +
          " -U popsheet -A trust -E UTF8 --no-locale --no-sync >" + quote(_dir + "/initdb.log") + " 2>&1") != 0) {
    throw std::runtime_error("initdb failed, see " + _dir + "/initdb.log");
  }
  start();
}

PgCluster::~PgCluster() {
  // Closing the pipe sets off the cleanup; the wait then holds until the shell is done with it.
  close(_watchdog);
  int status;
  waitpid(_watchdogPid, &status, 0);
}

int PgCluster::run(const std::string& command) {
  // The inner sh opens the redirected log files as the unprivileged user.
  std::string full = _user.empty() ? command : "runuser -u " + _user + " -- sh -c " + quote(command);
  return std::system(full.c_str());
}

// A host that begins with a slash is a socket folder to libpq; the port then picks the socket file
// in it.
std::string PgCluster::conninfo() const { return "host=" + _dir + " port=5432 user=popsheet dbname=postgres"; }

void PgCluster::start() {
  std::string options = "-c listen_addresses='' -c unix_socket_directories=" + _dir +
                        " -c max_connections=200 -c fsync=off -c full_page_writes=off";
  if (run(quote(_bin + "/pg_ctl") + " start -w -s -D " + quote(_dir + "/data") + " -l " + quote(_dir + "/server.log") +
          " -o " + quote(options)) != 0) {
    throw std::runtime_error("the test cluster did not start, see " + _dir + "/server.log");
  }
}

void PgCluster::stop(const std::string& mode) {
  run(quote(_bin + "/pg_ctl") + " stop -w -s -m " + mode + " -D " + quote(_dir + "/data"));
}

}  // namespace popsheet::server::testing
