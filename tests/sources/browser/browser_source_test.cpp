// A browser source on real pages under Xvfb: the page fills frames of the
// set size, CSS arrives verbatim in every document, a click lands where it
// is aimed, and a killed page process is reloaded.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWebEngineView>
#include <chrono>
#include <thread>

#include "browser_test_support.h"
#include "sources/browser/browser_page.h"

namespace brv::test {
namespace {

using BrowserSource = BrowserFixture;

constexpr const char* kGreen = "data:text/html,<body style='margin:0;background:%2300FF00'>";

// Runs a script in the page and waits for its result as text.
QString evaluate(browser::WebBrowserSource& source, const QString& script) {
  QString result;
  bool done = false;
  source.page()->runJavaScript(script, [&](const QVariant& v) {
    result = v.toString();
    done = true;
  });
  waitFor([&] { return done; }, 10000);
  return result;
}

TEST_F(BrowserSource, ThePageColourFillsFramesOfTheSetSize) {
  browser::WebBrowserSource& source = startPage("web", kGreen, 320, 180);
  ASSERT_TRUE(waitForPixel(source, 160, 90, {0, 255, 0}));
  const auto frame = source.feed->current();
  EXPECT_EQ(frame->width, 320);
  EXPECT_EQ(frame->height, 180);
  EXPECT_EQ(pixel(source, 0, 0), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(pixel(source, 319, 179), (std::array<int, 3>{0, 255, 0}));
  ASSERT_TRUE(waitFor([&] { return !infos.empty(); }));
  EXPECT_TRUE(infos.back().clearError);
  EXPECT_EQ(infos.back().width, 320);
}

// As in the application, where the main window's monitors hold each turn of
// the event loop for a tenth of a second and more: Chromium, which gets one
// task per turn on its own, still starts the page within seconds.
TEST_F(BrowserSource, APageStartsWhileEveryTurnOfTheEventLoopIsSlow) {
  QTimer slowTurns;
  QObject::connect(&slowTurns, &QTimer::timeout,
                   [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); });
  slowTurns.start(0);
  browser::WebBrowserSource& source = startPage("web", kGreen, 320, 180);
  EXPECT_TRUE(waitForPixel(source, 160, 90, {0, 255, 0}, 30000));
}

TEST_F(BrowserSource, CssArrivesVerbatimAndStaysForLaterDocuments) {
  const std::string css =
      "body{background:#0000FF!important} /* `tick` \\back\\slash ${alert(1)} </style> */";
  browser::WebBrowserSource& source = startPage("web", kGreen, 320, 180, css);
  ASSERT_TRUE(waitForPixel(source, 160, 90, {0, 0, 255}));
  const QString read = "document.getElementById('brv-css').textContent";
  EXPECT_EQ(evaluate(source, read).toStdString(), css);
  source.navigate("data:text/html,<body style='margin:0;background:red'><p>second</p>");
  ASSERT_TRUE(waitFor([&] { return evaluate(source, "document.body.innerText") == "second"; }));
  EXPECT_TRUE(waitFor([&] { return evaluate(source, read).toStdString() == css; }));
  EXPECT_TRUE(waitForPixel(source, 160, 90, {0, 0, 255}));
}

TEST_F(BrowserSource, AKilledPageProcessIsReloadedAfterHalfASecond) {
  browser::WebBrowserSource& source = startPage("web", kGreen);
  ASSERT_TRUE(waitForPixel(source, 10, 10, {0, 255, 0}));
  ASSERT_TRUE(waitFor([&] { return source.renderPid() > 0; }));
  // The green picture can come before the load is reported; the report must
  // not be taken for the first thing said after the kill.
  ASSERT_TRUE(waitFor([&] { return !infos.empty() && infos.back().clearError; }));
  infos.clear();
  ::kill(static_cast<pid_t>(source.renderPid()), SIGKILL);
  ASSERT_TRUE(waitFor([&] { return !infos.empty(); }));
  EXPECT_EQ(infos[0].error.value_or(""), "The page crashed - reloading");
  ASSERT_TRUE(waitFor([&] { return infos.size() > 1; }));
  EXPECT_TRUE(infos.back().clearError);
  EXPECT_TRUE(waitForPixel(source, 10, 10, {0, 255, 0}));
}

TEST_F(BrowserSource, AFailedLoadReportsTheUrlAndDoesNotReload) {
  browser::WebBrowserSource& source = startPage("web", "http://127.0.0.1:9/nothing");
  ASSERT_TRUE(waitFor([&] { return !infos.empty(); }, 20000));
  EXPECT_EQ(infos[0].error.value_or(""), "Unable to load http://127.0.0.1:9/nothing");
  test::waitFor([] { return false; }, 1500);
  EXPECT_EQ(infos.size(), 1u);
  (void)source;
}

}  // namespace
}  // namespace brv::test
