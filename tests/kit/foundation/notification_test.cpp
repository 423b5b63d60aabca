/*
 * Checks which observers a post reaches, in what order, and what happens when an observer changes
 * the registrations in the middle of a post. Observers are identified by the address of a local
 * int, and their callbacks append to a local vector that is compared after the posts. The
 * re-entrance cases are table rows, each run against a fresh center.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/foundation/NotificationCenter.h"

using kit::foundation::Notification;
using kit::foundation::NotificationCenter;
using kit::foundation::Value;

namespace {

TEST(NotificationCenter, DeliversNameSenderAndUserInfoToObserversOfThatName) {
  NotificationCenter center;
  int a = 0, b = 0, sender = 0, other = 0;
  std::vector<std::string> seen;
  center.addObserver(&a, [&](const Notification& n) { seen.push_back("a:" + (n.userInfo.contains("finalScore") ? n.userInfo.at("finalScore").dump() : std::string("none"))); }, "Game Over");
  center.addObserver(&b, [&](const Notification&) { seen.push_back("b"); }, "Update Scores");
  // The same token is registered twice, here with a sender filter: the post from &sender reaches
  // it, the one from &other does not, so 7 arrives only at a.
  center.addObserver(&b, [&](const Notification& n) { seen.push_back(n.object == &sender ? "b-sender" : "b-?"); },
                     "Game Over", &sender);
  center.postNotificationName("Game Over", &sender, Value{{"finalScore", 42}});
  center.postNotificationName("Game Over", &other, Value{{"finalScore", 7}});
  EXPECT_EQ(seen, (std::vector<std::string>{"a:42", "b-sender", "a:7"}));
  center.removeObserver(&b);  // for all names
  seen.clear();
  center.postNotificationName("Update Scores", &sender);
  // Posted without user info, so a records "none"; b stays silent because removing its token
  // dropped both registrations.
  center.postNotificationName("Game Over", &sender);
  EXPECT_EQ(seen, (std::vector<std::string>{"a:none"}));
}

// Re-entrance during a post, one case a row.
struct ReentranceCase {
  const char* name;
  // Runs inside the first observer's call; returns the calls expected in the first post and the second.
  std::function<void(NotificationCenter&, int* tokens)> during;
  // The change happens only in the first post, so the second list shows its lasting effect.
  std::vector<std::string> firstPost;
  std::vector<std::string> secondPost;
};

TEST(NotificationCenter, ReentranceDuringAPost) {
  std::vector<ReentranceCase> cases = {
      {"remove an observer not yet called", [](NotificationCenter& c, int* t) { c.removeObserver(&t[2]); },
       {"1", "3"}, {"1", "3"}},
      {"remove itself", [](NotificationCenter& c, int* t) { c.removeObserver(&t[1]); }, {"1", "2", "3"}, {"2", "3"}},
      {"add an observer", [](NotificationCenter& c, int* t) { c.addObserver(&t[4], [](const Notification&) {}, "n"); },
       {"1", "2", "3"}, {"1", "2", "3"}},
      {"remove all of one name's observers",
       [](NotificationCenter& c, int* t) {
         // Token 1 is the observer now running: its "1" is already recorded, while 2 and 3 go
         // before their turn.
         for (int i = 1; i <= 3; ++i) c.removeObserver(&t[i]);
       },
       {"1"}, {}},
  };
  for (auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    NotificationCenter center;
    // Only the addresses matter, so the values stay unset; index 4 is for the observer added
    // mid-post.
    int tokens[5];
    std::vector<std::string> calls;
    bool first = true;
    center.addObserver(&tokens[1], [&](const Notification&) {
      calls.push_back("1");
      if (first) {
        // Cleared before the change runs, so it is made once per row.
        first = false;
        tc.during(center, tokens);
      }
    }, "n");
    center.addObserver(&tokens[2], [&](const Notification&) { calls.push_back("2"); }, "n");
    center.addObserver(&tokens[3], [&](const Notification&) { calls.push_back("3"); }, "n");
    center.postNotificationName("n", nullptr);
    EXPECT_EQ(calls, tc.firstPost);
    calls.clear();
    center.postNotificationName("n", nullptr);
    EXPECT_EQ(calls, tc.secondPost);
  }
}

}  // namespace
