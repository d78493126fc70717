// A real page's sound under Xvfb: a 1 kHz oscillator reaches the input's
// ring as stereo while the page's own output stays muted, even after the
// page replaces console.debug, and when a document came up without the
// page's scripts.
#include <gtest/gtest.h>

#include <QPointer>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <cmath>
#include <vector>

#include "browser_test_support.h"
#include "engine/mix/audio_types.h"
#include "sources/browser/browser_page.h"

namespace brv::test {
namespace {

using PageSound = BrowserFixture;

constexpr const char* kOscillator =
    "data:text/html,<script>console.debug=function(){};"
    "var c=new AudioContext();var o=c.createOscillator();o.frequency.value=1000;"
    "var g=c.createGain();g.gain.value=0.5;o.connect(g);g.connect(c.destination);o.start();"
    "</script>";

TEST_F(PageSound, AnOscillatorReachesTheRingWhileThePageStaysMuted) {
  browser::WebBrowserSource& source = startPage("web", kOscillator);
  AudioRing& ring = *source.audioRing.load();
  // Left unread, as a ring that never runs dry (a reader that empties it
  // gets a cushion of silence before every chunk).
  ASSERT_TRUE(waitFor([&] { return ring.queued() >= 30000; }, 30000)) << ring.queued();
  std::vector<float> all(ring.queued() * 2);
  ring.read(all.data(), all.size() / 2);
  // The leading silence (the cushion, the first quiet samples) is skipped.
  std::vector<float> samples;
  for (float v : all)
    if (!samples.empty() || std::fabs(v) > 0.01f) samples.push_back(v);
  int crossings = 0;
  float peak = 0;
  for (std::size_t i = 2; i < samples.size(); i += 2) {
    crossings += (samples[i - 2] < 0) != (samples[i] < 0);
    peak = std::max(peak, std::fabs(samples[i + 1]));
  }
  const double hz = crossings / 2.0 / (samples.size() / 2 / 48000.0);
  EXPECT_NEAR(hz, 1000.0, 50.0);
  EXPECT_NEAR(peak, 0.5f, 0.05f);
  EXPECT_TRUE(source.page()->isAudioMuted());
}

// Now and then a document comes up without its page's scripts (seen after
// a page process was killed); here they are taken away before a load. The
// document is opened again in a new page, whose sound is captured.
TEST_F(PageSound, ADocumentWithoutThePagesScriptsIsOpenedInANewPageWithSound) {
  browser::WebBrowserSource& source = startPage("web", "data:text/html,<p>first");
  ASSERT_TRUE(waitForLoad(source));
  QPointer<browser::BrowserPage> first = source.page();
  QWebEngineScriptCollection& scripts = first->scripts();
  for (const QWebEngineScript& script : scripts.toList()) scripts.remove(script);
  source.navigate(kOscillator);
  AudioRing& ring = *source.audioRing.load();
  EXPECT_TRUE(waitFor([&] { return ring.queued() >= 30000; }, 30000)) << ring.queued();
  EXPECT_TRUE(first.isNull());
  // The first document's load and the new page's; none for the one between.
  EXPECT_TRUE(waitFor([&] { return loads["web"] >= 2; }));
  EXPECT_EQ(loads["web"], 2);
  EXPECT_TRUE(source.page()->isAudioMuted());
  EXPECT_EQ(source.url().toStdString(), kOscillator);
}

}  // namespace
}  // namespace brv::test
