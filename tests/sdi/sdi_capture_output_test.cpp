// The capture log's statistics and logs, and the output path's frames:
// lines, pass-through rules, timecode continuity, drops and tally.
#include "sdi_data_fixture.h"

#include "sdi/codec/afd.h"
#include "sdi/codec/cdp.h"
#include "sdi/codec/scte104.h"
#include "sdi/data/controls.h"

using namespace brv;
using namespace brv::sdidata;

namespace {

// Drives the capture log and the output path with hand-made packets, timecodes and clocks, and
// inspects what they keep or emit. captured() feeds an input's log, which is copied out and
// examined; packets for an output are queued under outputsMutex(), and outputFrame() takes them
// into the frame it returns. The two sides meet where packets captured from the on-air input pass
// into an output frame. Logs, outputs, settings and clocks are shared by the process, so every
// test starts by resetting them.
sdi::Anc ancOf(uint8_t did, uint8_t sdid, std::vector<uint8_t> data, uint32_t line = 9) {
  return {did, sdid, line, 0, std::move(data)};
}

sdi::Anc cdpWithSequence(uint16_t seq) {
  return ancOf(0x61, 0x01, sdi::buildCdp({{0xFC, 0x80, 0x80}}, 3, seq, nullptr));
}

// The log is copied inside the withInput callback, so assertions work on a private copy. An
// unknown key gives a default-constructed log, not a failure.
InputLog copyOf(const std::string& key) {
  InputLog copy;
  withInput(key, [&copy](const InputLog& log) { copy = log; });
  return copy;
}

void startOutput(int index, double fps, int kind = 1) {
  OutView view;
  view.fps = fps;
  view.kind = kind;
  view.device = "Fake";
  outputStarted(index, view, nlohmann::json::object());
}

}  // namespace

TEST(SdiCaptureLog, LinesSequencesLogsAndRing) {
  test::resetSdi();
  test::SdiClock clock;
  for (uint32_t line = 1; line <= 25; ++line) captured("in", test::packetCapture({ancOf(0x41, 0x0D, {1}, line + 10)}), 25);
  captured("in", test::packetCapture({ancOf(0x41, 0x0D, {1}, 2)}), 25);
  InputLog log = copyOf("in");
  ASSERT_EQ(log.packets.at(0x410D).lines.size(), 24u);
  EXPECT_EQ(*log.packets.at(0x410D).lines.begin(), 12u);  // the smallest went, the new one too

  // The second 11 is a repeat, and 14 after 11 means 12 and 13 were lost. The jumps from 14 to
  // 65535 and from 0 to 200 add no losses, and 65535 to 0 is the counter's ordinary wrap.
  for (uint16_t s : {10, 11, 11, 14}) captured("cc", test::packetCapture({cdpWithSequence(s)}), 25);
  captured("cc", test::packetCapture({cdpWithSequence(65535)}), 25);
  captured("cc", test::packetCapture({cdpWithSequence(0)}), 25);
  captured("cc", test::packetCapture({cdpWithSequence(200)}), 25);
  log = copyOf("cc");
  EXPECT_EQ(log.captionFramesRepeated, 1u);
  EXPECT_EQ(log.captionFramesLost, 2u);

  // Twenty-one different splices are followed by ten equal nulls. The run of nulls takes one
  // entry, so 22 entries are cut to the newest 20: events 2 to 20 at indexes 0 to 18 and the null
  // at 19.
  for (int i = 0; i < 21; ++i) {
    sdi::Splice s;
    s.type = 1;
    s.eventId = static_cast<uint32_t>(i);
    captured("ad", test::packetCapture({ancOf(0x41, 0x07, sdi::buildScte104(s, 0))}), 25);
  }
  for (int i = 0; i < 10; ++i)
    captured("ad", test::packetCapture({ancOf(0x41, 0x07, sdi::buildScte104(sdi::Splice{}, 0))}), 25);
  log = copyOf("ad");
  ASSERT_EQ(log.scte104.size(), 20u);
  EXPECT_EQ(log.scte104.back()["text"], "SCTE-104: splice_null");
  EXPECT_EQ(log.scte104[18]["info"]["ops"][0]["eventId"], 20);
  EXPECT_EQ(log.passRing.size(), 8u);
  EXPECT_EQ(log.passRing.front().sequence, log.passSequence - 7);

  // Damaged packets: a CDP with a bad checksum or length feeds nothing.
  std::vector<uint8_t> bad = sdi::buildCdp({{0xFC, 0xC1, 0xC2}}, 3, 1, nullptr);
  bad[8] ^= 0x10;
  captured("bad", test::packetCapture({ancOf(0x61, 0x01, bad)}), 25);
  std::vector<uint8_t> shortened = sdi::buildCdp({{0xFC, 0xC1, 0xC2}}, 3, 2, nullptr);
  shortened[2] = 200;
  captured("bad", test::packetCapture({ancOf(0x61, 0x01, shortened)}), 25);
  log = copyOf("bad");
  EXPECT_EQ(log.captions.channelText(1), "");
  EXPECT_EQ(log.packetsRefused, 2u);

  // Timecodes: an empty list keeps the last one.
  captured("tc", test::timecodeCapture("01:00:00:00", true), 25);
  // Moving the clock tells the two captures apart: the empty one must leave timecodesMs at the
  // time of the first, 100 ms behind.
  clock.advance(100);
  captured("tc", sdidata::Capture{}, 25);
  log = copyOf("tc");
  EXPECT_EQ(log.timecodes.size(), 1u);
  EXPECT_EQ(log.timecodesMs, clock.ms - 100);
  inputClosed("tc");
  EXPECT_FALSE(withInput("tc", [](const InputLog&) {}));
}

TEST(SdiOutputPath, LinesAndPassThroughRules) {
  test::resetSdi();
  test::SdiClock clock;
  startOutput(0, 25);
  SdiSettings s;
  // The output makes its own AFD, captions and teletext here, so the input's packets of those
  // kinds must not go out beside them.
  s.afd = "8";
  s.teletext = true;
  s.tcMode = "Off";
  replaceSettings(s);
  {
    std::lock_guard lock(outputsMutex());
    OutState& out = outputs()[0];
    out.captions.addLine("Hi");
    out.captionsOn = true;
    out.teletextOn = true;
    out.queueSend(ancOf(0x41, 0x07, sdi::buildScte104(sdi::Splice{}, 1), 0));
  }
  OnAir air;
  air.program = "cam";
  setOnAir(air);
  // The first frame after a source is chosen passes only later packets.
  captured("cam", test::packetCapture({ancOf(0x44, 0x04, {1})}), 25);
  outputFrame(0, OutView{}, 0, 0);
  captured("cam", test::packetCapture({ancOf(0x62, 0x01, {1}, 12), ancOf(0x41, 0x01, {1}),
                                       ancOf(0x41, 0x05, {1}), ancOf(0x51, 0x52, {1}),
                                       ancOf(0x60, 0x60, {1}), ancOf(0xF4, 0x01, {1}),
                                       ancOf(0x61, 0x01, {1}), ancOf(0x43, 0x02, {1})}),
           25);
  {
    std::lock_guard lock(outputsMutex());
    outputs()[0].queueSend(ancOf(0x41, 0x07, sdi::buildScte104(sdi::Splice{}, 2), 0));
    outputs()[0].teletext.show({"Hi"});
  }
  const OutFrame f = outputFrame(0, OutView{}, 1, 1);
  std::map<std::string, uint32_t> lines;
  for (const sdi::Anc& p : f.packets) {
    char id[8];
    std::snprintf(id, sizeof id, "%02X%02X", p.did, p.sdid);
    lines[id] = p.line;
  }
  EXPECT_EQ(lines, (std::map<std::string, uint32_t>{
                       {"4105", 11}, {"6101", 12}, {"4302", 13}, {"4107", 14}, {"6201", 15}}));
  EXPECT_FALSE(f.hasTimecode);

  // With AFD Off the input's AFD passes; with passCamera its tally does.
  s.afd = "Off";
  s.passCamera = true;
  replaceSettings(s);
  captured("cam", test::packetCapture({ancOf(0x41, 0x05, {2}), ancOf(0x51, 0x52, {2}), ancOf(0x51, 0x53, {2})}), 25);
  EXPECT_EQ(outputFrame(0, OutView{}, 2, 2).packets.size(), 4u);  // three passed and the CDP
}

TEST(SdiOutputPath, TimecodeContinuesSlewsAndJumps) {
  test::resetSdi();
  test::SdiClock clock;
  startOutput(0, 25);
  OutView view;
  setOutSettings({{"tcMode", "Free Run"}, {"tcStart", "01:00:00:00"}});
  EXPECT_EQ(outputFrame(0, view, 0, 100).timecode.str(), "01:00:00:00");
  clock.advance(80);  // the house timecode is one frame ahead of the next frame
  EXPECT_EQ(outputFrame(0, view, 1, 101).timecode.str(), "01:00:00:01");
  EXPECT_EQ(outputFrame(0, view, 2, 102).timecode.str(), "01:00:00:02");
  // The same clock twice breaks continuity: the house timecode as it is.
  EXPECT_EQ(outputFrame(0, view, 3, 102).timecode.str(), "01:00:00:02");

  setOutSettings({{"tcMode", "Time of Day"}});
  clock.wall = 36000000;
  const sdi::Timecode first = outputFrame(0, view, 4, 200).timecode;
  EXPECT_EQ(first.str(), "10:00:00:00");
  clock.wall += 5 * 40 + 40;  // house 6 frames on after one frame
  // The house is at frame 6 and the next in order would be 1, so the output takes 2. One frame
  // later the house is at 7, order gives 3 and the output takes 4: the gap closes by one per
  // frame.
  EXPECT_EQ(outputFrame(0, view, 5, 201).timecode.str(), "10:00:00:02");  // one extra frame
  clock.wall += 40;
  EXPECT_EQ(outputFrame(0, view, 6, 202).timecode.str(), "10:00:00:04");
  clock.wall += 30 * 40;  // 30 frames ahead: beyond the window, it jumps
  EXPECT_EQ(outputFrame(0, view, 7, 203).timecode.str(), "10:00:01:12");
  // A re-jam makes the next frame take the house timecode even when close.
  setOutSettings({{"tcMode", "Free Run"}, {"tcStart", "02:00:00:00"}});
  EXPECT_EQ(outputFrame(0, view, 8, 204).timecode.str(), "02:00:00:00");

  setOutSettings({{"userBits", "ff"}});
  EXPECT_EQ(outputFrame(0, view, 9, 205).userBits, 255u);
  EXPECT_EQ(userBitsOf("Off"), 0u);
  EXPECT_EQ(userBitsOf("Date") >> 24, 0u);
}

TEST(SdiOutputPath, DroppedFramesTallyCameraAndHdr) {
  test::resetSdi();
  test::SdiClock clock;
  startOutput(0, 25);
  setOutSettings({{"tcMode", "Off"}, {"hdr", "SDR Rec.2020"}});
  {
    std::lock_guard lock(outputsMutex());
    outputs()[0].queueSend(ancOf(0x41, 0x07, {1}, 0));
    outputs()[0].queueSend(ancOf(0x41, 0x07, {2}, 0));
  }
  const OutFrame f = outputFrame(0, OutView{}, 10, -1);
  EXPECT_TRUE(f.hdr);
  EXPECT_EQ(f.eotf, 0);
  EXPECT_EQ(f.colorspace, "Rec.2020");
  {
    std::lock_guard lock(outputsMutex());
    outputs()[0].queueSend(ancOf(0x41, 0x07, {3}, 0));
  }
  // The dropped frame's packets go back ahead of what was queued since, which keeps the order 1,
  // 2, 3. If the second report acted too, 1 and 2 would go out twice.
  outputFrameDone(0, 10, true);
  outputFrameDone(0, 10, true);  // a second report does nothing
  const OutFrame again = outputFrame(0, OutView{}, 11, -1);
  ASSERT_EQ(again.packets.size(), 3u);
  EXPECT_EQ(again.packets[0].data, std::vector<uint8_t>{1});
  EXPECT_EQ(again.packets[1].data, std::vector<uint8_t>{2});
  EXPECT_EQ(again.packets[2].data, std::vector<uint8_t>{3});
  {
    std::lock_guard lock(outputsMutex());
    EXPECT_EQ(outputs()[0].resentAfterDrop, 1u);
  }

  OnAir air;
  // Camera 600 would need byte 1 + 599 / 2 = 300, past the 255 data bytes an ancillary packet can
  // hold, so the packet ends there. Byte 1 has camera 1 in its low half and camera 2 in its high
  // half, hence 0x10 for b.
  air.cameras = {{"a", 600}, {"b", 2}};
  air.programKeys = {"b"};
  setOnAir(air);
  setOutSettings({{"cameraControl", false}});
  {
    std::lock_guard lock(outputsMutex());
    // With camera control off, the next frame still takes this command out of the queue. If it
    // stayed, turning control back on would send an outdated command.
    outputs()[0].queueCamera({1, 4, 0, 0, 0, 1, 0, 0});
  }
  const OutFrame t = outputFrame(0, OutView{}, 12, -1);
  ASSERT_EQ(t.packets.size(), 1u);
  EXPECT_EQ(t.packets[0].data.size(), 255u);
  EXPECT_EQ(t.packets[0].data[1], 0x10);  // camera 2 on programme
  setOutSettings({{"cameraControl", true}});
  EXPECT_EQ(outputFrame(0, OutView{}, 13, -1).packets.size(), 1u);  // the command was discarded
}
