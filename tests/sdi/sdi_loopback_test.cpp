// The output path looped back into the capture log by a fake card in
// threads, at 25, 29.97 and 59.94 fps: captions and teletext come back as
// text, SCTE-104 is logged and the timecode runs on frame by frame.
#include "sdi_data_fixture.h"
#include "sdi_loopback.h"

#include "app/store.h"
#include "sdi/data/controls.h"
#include "sdi/data/input_state.h"

using namespace brv;
using namespace brv::sdidata;
using nlohmann::json;

TEST(SdiLoopback, CaptionsTeletextSpliceAndTimecodeComeBack) {
  for (double fps : {25.0, 30000.0 / 1001, 60000.0 / 1001}) {
    test::resetSdi();
    test::SdiClock clock;
    test::addInput("loop", "Loop", "DeckLink");
    OutView view;
    view.fps = fps;
    outputStarted(0, view, json::object());
    setOutSettings({{"teletext", true}, {"tcMode", "Free Run"}, {"tcStart", "01:00:00:00"}});
    captionLine("Hello world");
    captionLine("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");  // Привет
    sdi::Splice s;
    s.type = 1;
    s.eventId = 42;
    queueAnc({0x41, 0x07, 0, 0, sdi::buildScte104(s, 1)});
    int reads = 0;
    test::runLoopback("loop", fps, 400, [&reads] {
      for (int i = 0; i < 20; ++i) {
        reads += inputState("loop").is_object();
        std::this_thread::yield();
      }
    }, [&clock, fps] { clock.ms = clock.ms + 1000.0 / fps; });
    const json st = inputState("loop");
    const std::string label = "at " + std::to_string(fps);
    EXPECT_EQ(st["frames"], 400) << label;
    EXPECT_EQ(st["packetsRefused"], 0) << label;
    EXPECT_EQ(st["captions"]["CC1"], "Hello world\nPrivet") << label;
    EXPECT_EQ(st["captions"]["S1"], "Hello world\n\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82") << label;
    // With Cyrillic on the page, Latin letters go as their look-alikes.
    EXPECT_EQ(st["captions"]["teletext"],
              "\xD0\xA5\xD0\xB5\xD0\xBB\xD0\xBB\xD0\xBE \xD1\x88\xD0\xBE\xD1\x80\xD0\xBB\xD0\xB4\n"
              "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82")
        << label;
    EXPECT_EQ(st["captions"]["teletextPage"], 888) << label;
    ASSERT_EQ(st["scte104"].size(), 1u) << label;
    EXPECT_EQ(st["scte104"][0]["info"]["ops"][0]["eventId"], 42) << label;
    // The clock moves one frame before each frame: the last of 400 frames
    // is 400 frames after the start.
    const int rate = sdi::nominalRate(fps);
    const bool drop = sdi::dropRate(fps);
    sdi::Timecode start = sdi::Timecode::parse("01:00:00:00");
    start.dropFrame = drop;
    EXPECT_EQ(st["timecodes"][0]["timecode"],
              sdi::fromFrames(sdi::toFrames(start, rate) + 400, rate, drop).str())
        << label;
    EXPECT_GT(reads, 0);
  }
}
