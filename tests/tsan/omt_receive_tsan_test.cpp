// OMT inputs receiving from the stand-in library while the GUI thread sets
// tally and preview, reads statistics and destroys them, under
// ThreadSanitizer (the stand-in itself is not instrumented).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "outputs/netvideo/omt/omt_loader.h"
#include "outputs/netvideo/omt/omt_source.h"
#include "standin_wire.h"
#include "state/input_state.h"

using namespace brv;

// Publishes video and audio from one thread through the loaded library while this thread creates,
// drives and destroys a receiving source 20 times. The sender keeps running between rounds, so
// each source is torn down with frames still being sent. A round counts when its feed ends with a
// picture of the sender's width, and one such round is enough.
TEST(OmtTsan, DestroyedWhileReceiving) {
  QTemporaryDir announcements;
  setenv("OMT_RUNTIME_DIR", BRV_STANDIN_OMT_DIR, 1);
  // Both variables are set before the library is first asked for here, and the directory object
  // outlives the sender.
  setenv("BRV_STANDIN_DIR", announcements.path().toUtf8().constData(), 1);
  const omt::Lib* lib = omt::lib();
  ASSERT_NE(lib, nullptr) << omt::status().error;
  omt::send_t sender = lib->send_create("Busy", 0);
  ASSERT_TRUE(sender);
  std::atomic<bool> stop{false};
  std::thread publisher([&] {
    // UYVY takes two bytes a pixel, so a row is 128 bytes and the picture 4608.
    std::vector<std::uint8_t> picture(64 * 2 * 36, 0x80);
    std::vector<float> sound(2 * 480, 0.1f);
    while (!stop) {
      omt::MediaFrame v;
      v.type = omt::kTypeVideo;
      v.codec = omt::kUyvy;
      v.width = 64;
      v.height = 36;
      v.frameRateN = 30;
      v.frameRateD = 1;
      v.data = picture.data();
      v.dataLength = int(picture.size());
      lib->send(sender, &v);
      omt::MediaFrame a;
      a.type = omt::kTypeAudio;
      a.codec = omt::kFpa1;
      a.sampleRate = 44100;
      a.channels = 2;
      a.samplesPerChannel = 480;
      a.data = sound.data();
      // The length is in bytes: 960 floats of four bytes make 3840.
      a.dataLength = int(sound.size() * 4);
      lib->send(sender, &a);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  InputState in;
  in.key = "o";
  in.type = "OMT";
  // The label joins the host name with the name given to send_create; the two must agree for the
  // source to find this sender.
  in.source.deviceLabel = standin::hostName() + " (Busy)";
  int received = 0;
  for (int round = 0; round < 20; ++round) {
    // Destroyed at the end of each round, after roughly 40 ms of calls.
    OmtSource source(in);
    source.start();
    for (int i = 0; i < 20; ++i) {
      source.setTally(i % 2 == 0, i % 3 == 0);
      source.setPreview(i % 2 == 1);
      Source::NetStats stats;
      source.netStats(stats);
      source.droppedFrames();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Read before the source goes out of scope; the width test leaves out an empty feed or a
    // picture of another size.
    auto f = source.feed->current();
    received += f && f->width == 64;
  }
  stop = true;
  // The publisher uses the sender, so it must finish before the sender is destroyed.
  publisher.join();
  lib->send_destroy(sender);
  EXPECT_GT(received, 0);
}

int main(int argc, char** argv) {
  // Qt reads the platform name when the application object is constructed, so this must come
  // first; offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);  // the cards are painted with fonts
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
