// The fake card's playout and capture threads under ThreadSanitizer, with
// a third thread filling the output's encoders and reading the capture
// log as the GUI thread does.
#include <gtest/gtest.h>

#include <atomic>

#include "../sdi/sdi_loopback.h"
#include "sdi/data/clock.h"
#include "sdi/data/house_clock.h"
#include "sdi/data/settings.h"

using namespace brv;
using namespace brv::sdidata;

TEST(SdiLoopbackThreads, PlayoutCaptureAndGuiShareTheLayer) {
  std::atomic<double> ms{1000};
  setMonotonicClock([&ms] { return ms.load(); });
  SdiSettings s;
  s.teletext = true;
  s.tcMode = "Free Run";
  replaceSettings(s);
  OutView view;
  view.fps = 60000.0 / 1001;
  outputStarted(0, view, nlohmann::json::object());
  std::atomic<int> lines{0};
  std::string cc1;
  // The input's log lives for the process: a run again in it counts on.
  long long before = 0;
  withInput("loop",
            [&before](const InputLog& log) { before = static_cast<long long>(log.frames); });
  test::runLoopback("loop", view.fps, 600, [&] {
    for (int i = 0; i < 50; ++i) {
      {
        std::lock_guard lock(outputsMutex());
        OutState& out = outputs()[0];
        out.captions.addLine("line " + std::to_string(i));
        out.captionsOn = true;
        out.teletext.show({"line " + std::to_string(i)});
        out.teletextOn = true;
        out.queueSend({0x41, 0x07, 0, 0, sdi::buildScte104(sdi::Splice{}, static_cast<uint8_t>(i))});
      }
      withInput("loop", [&cc1](const InputLog& log) { cc1 = log.captions.channelText(1); });
      replaceSettings(s);
      rejam();
      ++lines;
    }
  }, [&ms, &view] { ms = ms + 1000.0 / view.fps; });
  EXPECT_EQ(lines.load(), 50);
  bool framesSeen = false;
  withInput("loop", [&](const InputLog& log) {
    framesSeen = static_cast<long long>(log.frames) == before + 600;
  });
  EXPECT_TRUE(framesSeen);
  setMonotonicClock({});
}
