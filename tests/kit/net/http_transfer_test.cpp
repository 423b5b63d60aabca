/*
 * Checks HTTP transfers against real local servers, and checks which texts URL accepts. A test
 * builds a transfer, starts it and then pumps the main run loop, since callbacks arrive only as
 * posted tasks run there. The callbacks fill the fixture's record and the trace sink fills its
 * list of lines, and the test compares both with what the server saw. Tests that expect silence
 * pump a little longer before looking. Server handlers run on threads of their own, so tests
 * follow them through marks and the server's request list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Trace.h"
#include "kit/net/CurlTransfer.h"
#include "kit/net/HttpTransfer.h"
#include "kit/net/OfflineTransfer.h"
#include "kit/net/URL.h"
#include "tests/kit/net/LocalHttpServer.h"
#include "tests/kit/net/RunLoopPump.h"

using kit::net::HttpTransfer;
using kit::net::URL;
using popsheet::test::LocalHttpServer;
using popsheet::test::pumpUntil;

namespace {

// The boundary itself is allowed: a body of exactly this many bytes finishes, and one announced as
// a single byte more fails.
constexpr std::size_t kLimit = HttpTransfer::kDefaultMaximumBodySize;

// Sends a body of SIZE bytes without announcing its length, in 64 KiB pieces, as long as the client reads.
void streamBody(LocalHttpServer::Exchange& e, std::size_t size) {
  if (!e.sendHead(200)) return;
  std::string piece(64 * 1024, 'x');
  for (std::size_t sent = 0; sent < size;) {
    // The last piece is cut to what remains, so the total is exact even when the size is not a
    // multiple of 64 KiB.
    std::size_t n = std::min(piece.size(), size - sent);
    // A client that gives up at its limit closes the connection and send turns false. Leaving here
    // lets the server's destructor join this thread.
    if (!e.send(std::string_view(piece).substr(0, n))) return;
    sent += n;
  }
}

// Holds the server, what the callbacks delivered and the trace lines. The callbacks and the sink
// capture this, so neither may run once the fixture is gone.
class HttpTransferTest : public ::testing::Test {
 protected:
  // Status and failure are optional so that "never reported" differs from any reported value. Both
  // kinds of end add to the same counter, so a finish followed by a failure shows as 2.
  struct Record {
    std::string body;
    int chunks = 0;
    std::optional<long> status;
    std::optional<std::string> failure;
    int ends = 0;
  };

  void SetUp() override {
    // The counting waiter has to be in place before a transfer starts, or its posts would go
    // uncounted.
    popsheet::test::PostWaiter::installed();
    kit::foundation::setTraceSink([this](std::string_view kind, std::string_view details) {
      // Traces of other kinds are dropped, so tests can compare the whole list exactly.
      if (kind == "http") traces.emplace_back(details);
    });
  }
  // The sink holds a pointer to this fixture, so it is replaced before the fixture is destroyed.
  void TearDown() override { kit::foundation::setTraceSink({}); }

  // Returns null after a recorded failure when the URL does not parse; ASSERT macros cannot be
  // used in a function that returns a value.
  std::unique_ptr<HttpTransfer> make(const std::string& url, HttpTransfer::Options options = {}) {
    auto parsed = URL::URLWithString(url);
    EXPECT_TRUE(parsed) << url;
    if (!parsed) return nullptr;
    return HttpTransfer::transferWithURL(*parsed,
                                         {
                                             .didReceiveData =
                                                 [this](std::string_view chunk) {
                                                   record.body.append(chunk);
                                                   ++record.chunks;
                                                 },
                                             .didFailWithError =
                                                 [this](const std::string& reason) {
                                                   record.failure = reason;
                                                   ++record.ends;
                                                 },
                                             .didFinishLoading =
                                                 [this](long status) {
                                                   record.status = status;
                                                   ++record.ends;
                                                 },
                                         },
                                         options);
  }
  bool ended() const { return record.ends > 0; }
  // A few more passes of the run loop, for deliveries that must not come.
  void drain() {
    // The condition never holds, so this returns after two waits of 100 ms in which nothing was
    // posted. A wait that sees a post does not count towards the two.
    pumpUntil([] { return false; }, 2);
  }

  LocalHttpServer server;
  Record record;
  std::vector<std::string> traces;
};

// How one transfer ends, against a server that behaves in one way each.
struct EndCase {
  const char* name;
  const char* path;  // nullptr: the refusing port
  std::optional<long> status;  // finished with this status, or failed
  std::optional<std::string> body;
  std::optional<std::size_t> bytes;  // delivered; nullopt: not checked
  std::string reason;  // for a failure
  // Requests that reach the server, counting each redirect hop.
  std::size_t requests;
};

class HttpTransferEndTest : public HttpTransferTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(HttpTransferEndTest, EndsOnceWithTheBodyInOrderAndTracesIt) {
  const EndCase& c = GetParam();
  server.serve("/ok", 200, "hello, world");
  server.serve("/missing", 404, "<h1>not here</h1>");
  server.serve("/empty", 200, "");
  // The redirect carries a body of its own, "moved", which must not reach the callbacks: the case
  // expects only the 12 bytes of /ok.
  server.serve("/redirect", 302, "moved", "Location: /ok\r\n");
  server.serve("/loop", 302, "", "Location: /loop\r\n");
  server.serve("/to-file", 302, "", "Location: file:///etc/passwd\r\n");
  server.serve("/to-ftp", 302, "", "Location: ftp://127.0.0.1/x\r\n");
  server.route("/reset", [](LocalHttpServer::Exchange& e) {
    // Promises 1000 bytes but sends 100, so the reset falls in the middle of the body.
    e.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'r'));
    e.reset();
  });
  server.route("/exactly-limit", [](LocalHttpServer::Exchange& e) { streamBody(e, kLimit); });
  // Twice the limit with no length announced, so the client can notice the excess only by counting
  // what it receives.
  server.route("/over-limit", [](LocalHttpServer::Exchange& e) { streamBody(e, 2 * kLimit); });
  server.route("/announced-over-limit", [](LocalHttpServer::Exchange& e) {
    e.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kLimit + 1) + "\r\n\r\n");
    e.send(std::string(1024, 'a'));
    // Keeps the connection open after the first 1024 bytes, so the end comes from the client's
    // refusal and not from the server closing early.
    e.waitForClientToLeave();
  });
  // Lives to the end of the test, which keeps the port reserved while the transfer tries to
  // connect.
  popsheet::test::RefusingPort refusing;
  std::string url = c.path ? server.url(c.path) : refusing.url("/x");

  auto transfer = make(url);
  ASSERT_TRUE(transfer);
  EXPECT_FALSE(transfer->isRunning());
  transfer->start();
  // Holds even if the server has already answered, because the end is delivered only when the loop
  // is pumped below.
  EXPECT_TRUE(transfer->isRunning());
  EXPECT_EQ(record.chunks, 0) << "nothing is delivered within start()";
  ASSERT_TRUE(pumpUntil([&] { return ended(); }));
  EXPECT_FALSE(transfer->isRunning());
  // Gives a second end or a late chunk the chance to arrive before the counts are checked.
  drain();

  EXPECT_EQ(record.ends, 1);
  EXPECT_EQ(record.status, c.status);
  if (c.body) {
    EXPECT_EQ(record.body, *c.body);
  }
  if (c.bytes) {
    EXPECT_EQ(record.body.size(), *c.bytes);
  } else {
    // How much was delivered before the transfer gave up depends on timing, so only the upper
    // bound is checked.
    EXPECT_LE(record.body.size(), kLimit) << "never more than the limit";
  }
  EXPECT_EQ(server.requestCount(), c.requests);
  // One line for the start and one for the end; redirects add none.
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_EQ(traces[0], "get " + url);
  if (c.status) {
    EXPECT_FALSE(record.failure);
    // The line keeps the address first asked for, with the final status and the bytes delivered:
    // /redirect ends in "200 12", not in 302.
    EXPECT_EQ(traces[1], "done " + url + " " + std::to_string(*c.status) + " " + std::to_string(record.body.size()));
  } else {
    EXPECT_EQ(record.failure, c.reason);
    EXPECT_EQ(traces[1], "fail " + url + " " + c.reason);
  }
}

const std::string kOverLimit = "body larger than " + std::to_string(kLimit) + " bytes";

// Columns follow EndCase: name, path, status, body, bytes, reason, requests. The redirect loop
// makes 11 requests, the first plus ten followed. The redirects to file and ftp make 1, as their
// targets are refused. A 404 is a finish with a body, not a failure. Apart from the limit message,
// the reasons are libcurl's error texts, so a library that words them differently fails these
// cases.
INSTANTIATE_TEST_SUITE_P(
    Servers, HttpTransferEndTest,
    ::testing::Values(
        EndCase{"Ok", "/ok", 200, "hello, world", 12, "", 1},
        EndCase{"ErrorPageIsABody", "/missing", 404, "<h1>not here</h1>", 17, "", 1},
        EndCase{"EmptyBody", "/empty", 200, "", 0, "", 1},
        EndCase{"RedirectFollowed", "/redirect", 200, "hello, world", 12, "", 2},
        EndCase{"RedirectLoopStopsAfterTen", "/loop", std::nullopt, "", 0, "Number of redirects hit maximum amount", 11},
        EndCase{"RedirectToFile", "/to-file", std::nullopt, "", 0, "Unsupported protocol", 1},
        EndCase{"RedirectToFtp", "/to-ftp", std::nullopt, "", 0, "Unsupported protocol", 1},
        EndCase{"ConnectionRefused", nullptr, std::nullopt, "", 0, "Couldn't connect to server", 0},
        EndCase{"ResetMidBody", "/reset", std::nullopt, std::nullopt, 100, "Failure when receiving data from the peer", 1},
        EndCase{"BodyOfExactlyTheLimit", "/exactly-limit", 200, std::nullopt, kLimit, "", 1},
        EndCase{"BodyOverTheLimitUnannounced", "/over-limit", std::nullopt, std::nullopt, std::nullopt, kOverLimit, 1},
        EndCase{"BodyOverTheLimitAnnounced", "/announced-over-limit", std::nullopt, "", 0, kOverLimit, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpTransferTest, SendsAPlainGetWithNoHeadersOfItsOwn) {
  // Routes match the whole request target, so the query is part of the key.
  server.serve("/feed?x=1", 200, "ok");
  auto transfer = make(server.url("/feed?x=1"));
  transfer->start();
  ASSERT_TRUE(pumpUntil([&] { return ended(); }));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/feed?x=1");
  EXPECT_EQ(requests[0].version, "HTTP/1.1");
  std::vector<std::string> names;
  for (auto& [name, value] : requests[0].headers) names.push_back(name);
  // Compares names in the order sent, so an extra header such as User-Agent fails the test.
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Accept"}));
}

// Requests with a method, headers and a body of their own: everything arrives as given, a large body
// without waiting for a "100 Continue", and the trace names the method but neither headers nor body.
TEST_F(HttpTransferTest, SendsTheMethodHeadersAndBodyItIsGiven) {
  struct Case {
    std::string method;
    std::string body;
  };
  // A small body, one of 204800 bytes that takes the server at least 50 reads of 4096, and an
  // empty one. The large one stays below the 1 MiB at which the server cuts bodies.
  for (const Case& c : {Case{"POST", R"({"alias":"Ann"})"}, Case{"PUT", std::string(200 * 1024, 'r')},
                        Case{"POST", ""}}) {
    SCOPED_TRACE(c.method + " of " + std::to_string(c.body.size()) + " bytes");
    // A fresh server for each case, so its request list holds just that case's request. The record
    // and traces belong to the fixture and are cleared by hand.
    LocalHttpServer peer;
    peer.serve("/v1/x", 201, R"({"ok":true})");
    record = {};
    traces.clear();
    HttpTransfer::Options options;
    options.method = c.method;
    options.headers = {{"Authorization", "Bearer s3cret"}, {"Content-Type", "application/json"}};
    options.body = c.body;
    auto transfer = make(peer.url("/v1/x"), options);
    transfer->start();
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_EQ(record.status, 201);
    EXPECT_EQ(record.body, R"({"ok":true})");
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, c.method);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer s3cret");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // A missing header reads as empty. The server never answers "100 Continue", so a client that
    // asked for it would be left waiting.
    EXPECT_EQ(requests[0].header("Expect"), "");
    EXPECT_EQ(requests[0].body, c.body);
    std::string method = c.method == "PUT" ? "put " : "post ";
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces[0], method + peer.url("/v1/x"));
    for (auto& line : traces) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  }
}

TEST_F(HttpTransferTest, CancelDropsChunksAndTheEndAlreadyQueued) {
  server.serve("/ok", 200, "hello");
  auto transfer = make(server.url("/ok"));
  auto& waiter = popsheet::test::PostWaiter::installed();
  // Taken before start, because the transfer thread may post as soon as it runs.
  auto before = waiter.posts();
  transfer->start();
  // The chunk and the end are posted but not run.
  ASSERT_TRUE(popsheet::test::waitForPosts(before, 2));
  // Both tasks are still queued here; the drain below runs the loop, and neither may reach a
  // callback.
  transfer->cancel();
  EXPECT_FALSE(transfer->isRunning());
  drain();
  EXPECT_EQ(record.chunks, 0);
  EXPECT_EQ(record.ends, 0);
  EXPECT_EQ(traces, (std::vector<std::string>{"get " + server.url("/ok"), "cancel " + server.url("/ok")}));
}

// --offline (OfflineTransfer installed): a transfer fails as one with no network would, later on the run loop, and nothing
// reaches the server or the trace; cancelling one before its failure arrives stops that too.
TEST_F(HttpTransferTest, OfflineTransfersFailWithoutTouchingTheNetwork) {
  server.serve("/feed", 200, "body");
  kit::net::OfflineTransfer::install();
  // A failed ASSERT returns from the test early, so a destructor puts CurlTransfer back for the
  // tests that follow.
  struct BackOnline {
    ~BackOnline() { kit::net::CurlTransfer::install(); }
  } backOnline;
  auto transfer = make(server.url("/feed"));
  transfer->start();
  EXPECT_EQ(record.ends, 0) << "never inside start()";
  EXPECT_TRUE(transfer->isRunning());
  ASSERT_TRUE(pumpUntil([&] { return ended(); }));
  EXPECT_EQ(record.failure, std::string(kit::net::OfflineTransfer::kOfflineReason));
  EXPECT_EQ(record.chunks, 0);
  EXPECT_FALSE(transfer->isRunning());

  record = {};
  auto cancelled = make(server.url("/feed"));
  cancelled->start();
  cancelled->cancel();
  drain();
  EXPECT_EQ(record.ends, 0);
  // Covers both transfers: offline, even the cancel leaves no line, unlike a cancel over the
  // network.
  EXPECT_TRUE(traces.empty());
  EXPECT_EQ(server.requestCount(), 0u);
}

// A body that stalls after its first piece until the client goes away.
class StallingServerTest : public HttpTransferTest {
 protected:
  void SetUp() override {
    // The base sets up the waiter and the trace sink that these tests rely on.
    HttpTransferTest::SetUp();
    server.route("/slow", [](LocalHttpServer::Exchange& e) {
      // Five of the 100 promised bytes, so the client cannot take the body as complete.
      e.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst");
      e.mark("first piece sent");
      // The mark is set only if the client really left; when the ten-second wait runs out it stays
      // unset and the test's waitForMark fails.
      if (e.waitForClientToLeave()) e.mark("client left");
    });
  }
  // The mark shows that the server has sent the piece; the pump then delivers it. Afterwards the
  // transfer is in mid-body with its connection open.
  void startAndReceiveFirstPiece() {
    transfer = make(server.url("/slow"));
    transfer->start();
    ASSERT_TRUE(server.waitForMark("first piece sent"));
    ASSERT_TRUE(pumpUntil([&] { return record.body == "first"; }));
  }
  // A member of the derived class, so it is destroyed before the base's server. That closes the
  // connection, and the stalled handler can end before the server joins its thread.
  std::unique_ptr<HttpTransfer> transfer;
};

TEST_F(StallingServerTest, CancelStopsTheTransferAndNothingFollows) {
  startAndReceiveFirstPiece();
  transfer->cancel();
  transfer->cancel();  // a second cancel is nothing
  EXPECT_TRUE(server.waitForMark("client left")) << "the connection is closed";
  drain();
  EXPECT_EQ(record.chunks, 1);
  EXPECT_EQ(record.ends, 0);
  // A single cancel line, so the second call traced nothing either.
  EXPECT_EQ(traces, (std::vector<std::string>{"get " + server.url("/slow"), "cancel " + server.url("/slow")}));
}

TEST_F(StallingServerTest, DestroyingTheTransferCancelsIt) {
  startAndReceiveFirstPiece();
  transfer.reset();
  EXPECT_TRUE(server.waitForMark("client left"));
  drain();
  EXPECT_EQ(record.ends, 0);
  EXPECT_EQ(traces.back(), "cancel " + server.url("/slow"));
}

TEST_F(HttpTransferTest, AStalledResponseFailsAfterTheIdleTimeOut) {
  server.route("/stalled", [](LocalHttpServer::Exchange& e) {
    e.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    e.waitForClientToLeave();
  });
  auto transfer = make(server.url("/stalled"), {.idleTimeout = 1});
  transfer->start();
  // A hundred quiet waits of 100 ms allow about ten seconds for the timeout to fire.
  ASSERT_TRUE(pumpUntil([&] { return ended(); }, 100));
  EXPECT_EQ(record.body, "");
  EXPECT_EQ(record.failure, "Timeout was reached");
}

TEST_F(HttpTransferTest, ACallbackMayDestroyItsTransfer) {
  server.route("/big", [](LocalHttpServer::Exchange& e) {
    streamBody(e, kLimit);
    // Reached whether the whole body was sent or streamBody stopped because the client had gone,
    // so the wait for it below ends either way.
    e.mark("done");
  });
  std::unique_ptr<HttpTransfer> transfer;
  auto parsed = URL::URLWithString(server.url("/big"));
  int chunks = 0;
  HttpTransfer::Callbacks callbacks;
  callbacks.didReceiveData = [&](std::string_view) {
    ++chunks;
    // Destroys the transfer while its own callback is still running. Chunks queued behind this one
    // must then be dropped, which the count of 1 checks after the drain.
    transfer.reset();
  };
  transfer = HttpTransfer::transferWithURL(*parsed, callbacks);
  transfer->start();
  ASSERT_TRUE(pumpUntil([&] { return chunks > 0; }));
  EXPECT_TRUE(server.waitForMark("done"));
  drain();
  EXPECT_EQ(chunks, 1);
  EXPECT_FALSE(transfer);
}

TEST(URLTest, AcceptsOnlyAbsoluteWebAddressesWithAHost) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"http://popsheet.org/PopsheetServer/competitions", true},
      {"https://127.0.0.1:8443/x?y=1#z", true},
      {"HTTP://popsheet.org/", true},
      {"http://popsheet.org", true},
      {"http://[::1]:80/x", true},
      {"", false},
      {"popsheet.org/PopsheetServer/competitions", false},
      {"/PopsheetServer/competitions", false},
      {"file:///etc/passwd", false},
      {"ftp://popsheet.org/x", false},
      {"mailto:someone@popsheet.org", false},
      {"http://", false},
      {"http:///path", false},
      {"http:/path", false},
      {"http:popsheet.org", false},
      {"http://?x", false},
      {"http://pop sheet.org/", false},
      {"http://popsheet.org/a b", false},
      {"http://popsheet.org/\nx", false},
      {"http://popsheet.org/\xc3\xa9", false},
      {"not a url at all", false},
      // A host spelled with percent escapes is decoded: it must still come out as printable ASCII.
      {"http://%41/", true},
      {"http://%80/", false},
      {"http://%7f/", false},
      {"http://%c3%a9/", false},
      {"http://%80/:pass@::20]:80/", false},  // found by the URL fuzz target
      // The authority: user information, ports, address literals, escapes.
      {"http://user:pw@popsheet.org/x", true},
      {"http://popsheet.org:/x", true},
      {"http://popsheet.org:65536/", false},
      {"http://popsheet.org:8a/", false},
      {"http://a:b:c/", false},
      {"http://[::1/", false},
      {"http://[1.2.3.4]/", false},
      {"http://pop%73heet.org/", true},
      {"http://pop%2Fsheet.org/", false},
  };
  for (const Case& c : cases) {
    auto url = URL::URLWithString(c.text);
    EXPECT_EQ(url.has_value(), c.valid) << "'" << c.text << "'";
    if (url) {
      EXPECT_EQ(url->absoluteString(), c.text);
      EXPECT_TRUE(url->scheme() == "http" || url->scheme() == "https") << url->scheme();
    }
  }
}

}  // namespace
