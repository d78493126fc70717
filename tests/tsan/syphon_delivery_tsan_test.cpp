// Syphon inputs destroyed, unbound and rebound while the loopback server
// delivers frames from its own thread, under ThreadSanitizer.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <atomic>
#include <thread>
#include <vector>

#include "outputs/netvideo/syphon/syphon_loopback.h"
#include "outputs/netvideo/syphon/syphon_servers.h"
#include "outputs/netvideo/syphon/syphon_source.h"
#include "state/input_state.h"

using namespace brv;
using namespace brv::syphon;

TEST(SyphonTsan, DestructionAndRestartsDuringDelivery) {
  auto owned = std::make_unique<LoopbackPlatform>();
  // setPlatform takes ownership, so this raw pointer is good only until the previous platform is
  // put back at the end.
  LoopbackPlatform* loopback = owned.get();
  auto previous = setPlatform(std::move(owned));
  auto server = loopback->createServer("Busy");
  InputState in;
  in.key = "s";
  in.type = "Syphon";
  in.source.deviceId = "|Brivane|Busy";  // found by app and name
  std::atomic<bool> stop{false};
  std::thread publisher([&] {
    // 64 by 32 pixels of 4 bytes make 8192 bytes; a row is 64 * 4 = 256, the last argument of
    // publish.
    const std::vector<std::uint8_t> picture(64 * 32 * 4, 200);
    while (!stop) server->publish(picture.data(), 64, 32, 256);
  });
  double clock = 0;
  int delivered = 0;
  // Each round's source is destroyed at the closing brace while the publisher is still sending.
  for (int round = 0; round < 40; ++round) {
    SyphonSource source(in);
    source.start();
    // Rounds 0, 4, ... 36 restart the server under a source that has just started.
    if (round % 4 == 0) loopback->restart("Busy");
    for (int i = 0; i < 3; ++i) source.update(clock += 500, in);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto f = source.feed->current();
    // A round without a frame yet adds 0; one delivery in all 40 is enough.
    delivered += f && f->width == 64;
  }
  // The thread uses server by reference, so it is joined before the reset below.
  stop = true;
  publisher.join();
  EXPECT_GT(delivered, 0);
  EXPECT_FALSE(server->hasClients());
  server.reset();
  setPlatform(std::move(previous));
}

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);  // the cards are painted with fonts
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
