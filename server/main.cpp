// popsheet-server: the shared leaderboard. `popsheet-server [serve]` answers the API,
// `popsheet-server worker` verifies queued records, `popsheet-server migrate` brings the schema up
// to date (serve does that too at start). The database comes from --database or DATABASE_URL.

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "server/Api.h"
#include "server/Database.h"
#include "server/HttpServer.h"
#include "server/SampleRecord.h"
#include "server/Worker.h"

using namespace popsheet::server;

namespace {

// A signal handler gets no argument of its own, so the flag sits at namespace scope; main passes
// it to runWorker.
std::atomic<bool> gStop{false};

void onStopSignal(int) { gStop = true; }

const char* kUsage =
    "usage: popsheet-server [serve] [--listen HOST:PORT] [--database CONNINFO] [--threads N]\n"
    "                       [--cors-origin ORIGIN]... [--address-rate N] [--player-rate N]\n"
    "                       [--round-lifetime SECONDS] [--rank-cache-ms MS]\n"
    "       popsheet-server worker [--database CONNINFO] [--lease SECONDS]\n"
    "       popsheet-server migrate [--database CONNINFO]\n"
    "       popsheet-server sample-record SEED [TAPS]   (a record the verifier accepts, for checks)\n"
    "The database defaults to $DATABASE_URL. serve listens on 127.0.0.1:8080 unless told otherwise.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string command = "serve";
  // The command is optional: with `--threads 4` as the first words, nothing is erased and the
  // command stays "serve".
  if (!args.empty() && !args[0].starts_with("--")) {
    command = args[0];
    args.erase(args.begin());
  }
  // Answered before the options and the database check, so it works with no database configured.
  if (command == "sample-record") {
    if (args.empty()) {
      std::cerr << kUsage;
      return 2;
    }
    std::cout << popsheet::verify::writeRoundRecord(
        sampleRecord(std::stoull(args[0]), args.size() > 1 ? std::stoi(args[1]) : 120));
    return 0;
  }
  const char* env = std::getenv("DATABASE_URL");
  // getenv returns null for an unset variable, which std::string must not be built from; unset and
  // empty then look the same to the check below.
  std::string conninfo = env ? env : "";
  ApiOptions api;
  HttpOptions http;
  WorkerOptions worker;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Moves i onto the value, so the loop's own increment then steps past it. The bounds test
    // comes first, while args[i] still names the option for the message.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) {
        std::cerr << args[i] << " needs a value\n" << kUsage;
        std::exit(2);
      }
      return args[++i];
    };
    const std::string& a = args[i];
    if (a == "--database") conninfo = value();
    else if (a == "--listen") {
      std::string v = value();
      // Splits at the last colon, so "[::1]:8080" gives the address "[::1]" and port 8080.
      auto colon = v.rfind(':');
      if (colon == std::string::npos) {
        std::cerr << "--listen takes HOST:PORT\n";
        return 2;
      }
      http.address = v.substr(0, colon);
      http.port = static_cast<unsigned short>(std::stoi(v.substr(colon + 1)));
    } else if (a == "--threads") http.threads = std::max(1, std::stoi(value()));
    else if (a == "--cors-origin") api.corsOrigins.push_back(value());
    else if (a == "--address-rate") api.addressRate = std::stod(value()), api.addressBurst = std::max(1.0, api.addressRate * 2);
    else if (a == "--player-rate") api.playerRate = std::stod(value()), api.playerBurst = std::max(1.0, api.playerRate * 3);
    else if (a == "--round-lifetime") api.roundLifetimeSeconds = std::stoi(value());
    else if (a == "--rank-cache-ms") api.rankCacheMillis = std::stoi(value());
    else if (a == "--lease") worker.leaseSeconds = std::stoi(value());
    else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "unknown option " << a << "\n" << kUsage;
      return 2;
    }
  }
  if (conninfo.empty()) {
    std::cerr << "popsheet-server: no database: set DATABASE_URL or pass --database\n";
    return 2;
  }
  // By default, writing to a connection whose peer has closed it would kill the process; ignored,
  // the write fails with EPIPE instead.
  signal(SIGPIPE, SIG_IGN);
  // A std::exception thrown by a command ends as one line on stderr and status 1; usage errors
  // return 2.
  try {
    if (command == "migrate") {
      Connection db(conninfo);
      migrate(db);
      std::cout << "schema up to date" << std::endl;
      return 0;
    }
    if (command == "serve") {
      Connection db(conninfo);
      // Runs before the service exists, so a failed migration throws and nothing starts listening
      // on an outdated schema.
      migrate(db);
      http.conninfo = conninfo;
      api.conninfo = conninfo;
      Api service(api);
      return serveHttp(service, http);
    }
    if (command == "worker") {
      // Zeroed flags leave SA_RESTART off, so a signal can interrupt a blocking system call. Both
      // handlers are in place before "worker ready" is printed, so a stop sent after that line
      // sets gStop.
      struct sigaction action {};
      action.sa_handler = onStopSignal;
      sigemptyset(&action.sa_mask);
      sigaction(SIGTERM, &action, nullptr);
      sigaction(SIGINT, &action, nullptr);
      worker.conninfo = conninfo;
      std::cout << "worker ready" << std::endl;
      return runWorker(worker, gStop);
    }
  } catch (const std::exception& e) {
    std::cerr << "popsheet-server: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "unknown command " << command << "\n" << kUsage;
  return 2;
}
