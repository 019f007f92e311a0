/*
 * Tests how the program decides from the last ping that its page is gone. The rule for one check
 * takes the times as arguments, so its table needs no waiting, while the blocking watch reads the
 * shared last ping that a second thread renews.
 */
#include "program/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "service/access.h"
#include "platform/clock.h"

namespace program {
namespace {

using namespace std::chrono_literals;

TEST(Heartbeat, DecisionOfOneCheck) {
  using std::chrono::seconds;
  const WindowTimings t;  // 90 s of silence
  const std::int64_t now = std::chrono::nanoseconds(seconds(1'700'000'000)).count();
  const std::int64_t s90 = std::chrono::nanoseconds(seconds(90)).count();
  struct Case {
    const char* what;
    std::int64_t ping;
    bool pastGrace;
    bool over;
  } cases[] = {
      {"no ping, within the grace", 0, false, false},
      {"no ping, grace passed", 0, true, true},
      {"fresh ping", now, false, false},
      {"a ping ends the grace rule", now - 1, true, false},
      {"exactly the silence", now - s90, true, false},
      {"just past the silence", now - s90 - 1, false, true},
      {"ping from a clock set back", now + s90 * 2, true, false},
  };
  // A ping of 0 means none yet, and then the grace alone decides. Otherwise only an age above 90 s
  // ends it, so one nanosecond more tips the result.
  for (const Case& c : cases) {
    EXPECT_EQ(heartbeatOver(c.ping, now, c.pastGrace, t), c.over) << c.what;
  }
}

TEST(Heartbeat, WatchLastsWhilePingsArrive) {
  std::atomic<bool> stopped = false;
  service::lastPing().store(unixNowNs());
  std::thread pinger([&] {
    // Fifty pings 20 ms apart last about a second, well inside the 2 s of silence.
    for (int i = 0; i < 50; ++i) {
      service::lastPing().store(unixNowNs());
      std::this_thread::sleep_for(20ms);
    }
    stopped = true;
  });
  WindowTimings t;
  t.tick = 5ms;
  t.silence = 2s;
  t.grace = 1h;
  waitHeartbeat(t);
  EXPECT_TRUE(stopped);
  pinger.join();
  service::lastPing().store(0);
}

}  // namespace
}  // namespace program
