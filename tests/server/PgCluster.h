#pragma once
// A throwaway PostgreSQL cluster for a test: initdb in a fresh temporary folder, a Unix socket in
// that folder and no TCP, run as an unprivileged user (postgres, or nobody) when the test runs as
// root. A watchdog process stops the cluster and removes the folder when the cluster object goes,
// and also when the test process dies without running any destructor.

#include <string>
#include <sys/types.h>

namespace popsheet::server::testing {

class PgCluster {
 public:
  PgCluster();
  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  std::string conninfo() const;
  // pg_ctl stop -m MODE ("fast", "immediate"), and start again; both wait until done.
  void stop(const std::string& mode = "fast");
  void start();

 private:
  int run(const std::string& command);  // through the unprivileged user when root
  std::string _dir;
  std::string _bin;
  std::string _user;
  int _watchdog = -1;  // write end of the watchdog's pipe
  pid_t _watchdogPid = -1;
};

}  // namespace popsheet::server::testing
