// The rules of a Web Browser input that need no page: the URL it loads, the
// picture size, the reload back-off and the watchdog, on a fake clock.
#include <gtest/gtest.h>

#include "sources/browser/browser_url.h"
#include "sources/browser/page_keeper.h"
#include "state/input_state.h"

namespace brv::browser {
namespace {

TEST(BrowserUrl, NormalisesWhatTheOperatorTyped) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "about:blank"},
      {"  \t ", "about:blank"},
      {"example.com/news", "https://example.com/news"},
      {"localhost:8000/page", "https://localhost:8000/page"},
      {" example.com ", "https://example.com"},
      {"about:version", "about:version"},
      {"data:text/html,<b>x</b>", "data:text/html,<b>x</b>"},
      {"file:///tmp/g.html", "file:///tmp/g.html"},
      {"ftp://host/x", "ftp://host/x"},
      {"http://127.0.0.1:8000/g.html", "http://127.0.0.1:8000/g.html"},
      {"chrome://gpucrash", "about:blank"},
      {"chrome://crashdump", "about:blank"},
      {"chrome://kill", "about:blank"},
      {"chrome://mycrashpage/x", "about:blank"},
      {"chrome://version", "chrome://version"},
      {"chrome://GPUCRASH", "about:blank"},  // hosts are lower-cased by the parser
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(normaliseBrowserUrl(text), expected) << text;
}

TEST(BrowserUrl, SizesAreClampedAndDefaultToFullHd) {
  InputState input;
  PageLayout none = pageLayoutOf(input);
  EXPECT_EQ(none.width, 1920);
  EXPECT_EQ(none.height, 1080);
  EXPECT_EQ(none.css, "");
  const std::array<std::array<int, 4>, 4> cases{{
      {10, 10, 16, 16},
      {10000, 5000, 7680, 4320},
      {1280, 720, 1280, 720},
      {-5, 0, 16, 16},
  }};
  for (const auto& c : cases) {
    input.source.browser = BrowserInputSettings{.width = c[0], .height = c[1], .css = "p{}"};
    const PageLayout layout = pageLayoutOf(input);
    EXPECT_EQ(layout.width, c[2]) << c[0];
    EXPECT_EQ(layout.height, c[3]) << c[1];
    EXPECT_EQ(layout.css, "p{}");
  }
}

TEST(ReloadBackoff, DoublesFromHalfASecondToThirtyAndForgetsAfterAQuietMinute) {
  ReloadBackoff backoff;
  std::int64_t now = 1000;
  const std::int64_t expected[] = {500, 1000, 2000, 4000, 8000, 16000, 30000, 30000};
  // Eight crashes within one minute, each right after the last reload.
  for (std::int64_t delay : expected) {
    const auto got = backoff.request(now);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, delay);
    backoff.done();
    now += 100;
  }
  now += ReloadBackoff::kWindowMs + 1;
  EXPECT_EQ(backoff.request(now), 500);
}

TEST(ReloadBackoff, ARequestWhileOneIsPendingIsNotCounted) {
  ReloadBackoff backoff;
  EXPECT_EQ(backoff.request(0), 500);
  EXPECT_EQ(backoff.request(100), std::nullopt);
  EXPECT_EQ(backoff.request(200), std::nullopt);
  backoff.done();
  EXPECT_EQ(backoff.request(600), 1000);
}

// The watchdog checks every 3 s; the page answers each ping 20 ms later
// until it hangs at `hangAt`. Returns when it was restarted (-1: never).
std::int64_t restartTime(std::int64_t hangAt, std::int64_t until) {
  AliveWatch watch(0);
  for (std::int64_t now = AliveWatch::kPeriodMs; now <= until; now += AliveWatch::kPeriodMs) {
    if (watch.check(now) == AliveWatch::Step::Restart) return now;
    if (now + 20 < hangAt) watch.alive(now + 20);
  }
  return -1;
}

TEST(AliveWatch, AnsweringPagesLiveAndSilentOnesRestartWithin15To18Seconds) {
  EXPECT_EQ(restartTime(1'000'000, 600'000), -1);
  for (std::int64_t hangAt : {0, 1000, 3010, 3030, 4000, 10000, 20000, 29999}) {
    SCOPED_TRACE(hangAt);
    // The last answer came at the last ping before the hang.
    AliveWatch probe(0);
    std::int64_t lastAnswer = 0;
    for (std::int64_t t = AliveWatch::kPeriodMs; t + 20 < hangAt; t += AliveWatch::kPeriodMs)
      lastAnswer = t + 20;
    const std::int64_t restart = restartTime(hangAt, hangAt + 60000);
    EXPECT_GT(restart - lastAnswer, 15000);
    EXPECT_LE(restart - lastAnswer, 18000);
  }
}

// A page whose process ended is due back within the bound after its
// reload, counted from the first end however often its process ends again;
// one past it is told once, then given the bound again, and a page that
// loaded is no longer waited for.
TEST(ComeBackWatch, APageNotBackInTimeIsToldOnceAndThenGivenTheTimeAgain) {
  ComeBackWatch watch(1000);
  EXPECT_FALSE(watch.overdue(1'000'000)) << "nothing ended";
  watch.ended(0, 500);
  watch.ended(1200, std::nullopt);  // while its reload was pending
  watch.ended(1400, 2000);          // and again after it
  EXPECT_EQ(watch.ends(), 3);
  EXPECT_FALSE(watch.overdue(1500));
  EXPECT_TRUE(watch.overdue(1501));
  EXPECT_FALSE(watch.overdue(2000)) << "told once";
  EXPECT_TRUE(watch.overdue(2502));
  watch.back();
  EXPECT_FALSE(watch.waiting());
  EXPECT_EQ(watch.ends(), 0);
  EXPECT_FALSE(watch.overdue(100'000));
  // An end while a reload is pending waits for the longest back-off too.
  watch.ended(0, std::nullopt);
  EXPECT_FALSE(watch.overdue(ReloadBackoff::kMaxDelayMs + 1000));
  EXPECT_TRUE(watch.overdue(ReloadBackoff::kMaxDelayMs + 1001));
}

}  // namespace
}  // namespace brv::browser
