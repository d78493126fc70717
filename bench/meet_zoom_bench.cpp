// What a 1080p picture costs on the Zoom plug-in link: published into a
// shared-memory ring (one copy in), announced with a 16-byte notice on the
// socket and copied out by the reading rule (one copy out), beside two plain
// copies of the same picture (into the same buffers, and through three
// buffers in turn as the ring does). The ratio should stay at or below 1.5.
// The parts are timed in turns, so a loaded machine slows them alike.
// Run by hand: ./build/bench/meet_zoom_bench
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "meetings/zoom/link/pipe.h"
#include "meetings/zoom/link/shm.h"

using namespace brv;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int W = 1920, H = 1080;
  const std::size_t bytes = zipc::pictureBytes(W, H);
  std::vector<std::uint8_t> picture(bytes, 90), a(bytes), b(bytes);
  // Three copy targets in turn, as the ring's three slots are.
  std::vector<std::vector<std::uint8_t>> slots(3, std::vector<std::uint8_t>(bytes));
  const std::string name = "brvzoombench-" + std::to_string(::getpid());
  std::string error;
  auto server = zipc::Pipe::listen(name, &error);
  std::shared_ptr<zipc::Pipe> client;
  std::thread connector([&] { client = zipc::Pipe::connect(name, 5000, &error); });
  if (!server || !server->accept(5000)) return 1;
  connector.join();
  auto ring = zipc::Shm::create(zipc::shmName("bzbench" + std::to_string(::getpid()), 1, 1),
                                zipc::ringBytes(W, H), &error);
  if (!ring) return 1;
  zipc::initRing(*ring);
  ring->unlink();
  const std::uint8_t* y = picture.data();
  const zipc::Planes planes{W, H, y, y + W * H, y + W * H + W * H / 4, W, W / 2, W / 2, 0};
  std::uint64_t sequence = 0;
  std::vector<std::uint8_t> body;
  std::uint8_t type = 0;
  // The two are timed in turns, so a loaded machine slows both alike.
  const int rounds = 400;
  std::vector<double> ringTimes, copyTimes, slotTimes, writeTimes, noticeTimes, readTimes;
  auto ms = [](auto since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
  };
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    std::uint32_t slot = 0;
    zipc::writePicture(*ring, planes, ++sequence, &slot);
    const double written = ms(t0);
    const auto notice = zipc::encodeNotice({1, slot, sequence});
    client->send(zipc::Picture, notice.data(), notice.size(), nullptr, 0);
    server->recv(type, body);
    zipc::PictureNotice n;
    zipc::decodeNotice(body.data(), body.size(), n);
    const double noticed = ms(t0);
    zipc::readPictureTo(*ring, n, [&](int, int) { return b.data(); });
    ringTimes.push_back(ms(t0));
    writeTimes.push_back(written);
    noticeTimes.push_back(noticed - written);
    readTimes.push_back(ringTimes.back() - noticed);
    t0 = std::chrono::steady_clock::now();
    std::memcpy(a.data(), picture.data(), bytes);
    std::memcpy(b.data(), a.data(), bytes);
    copyTimes.push_back(ms(t0));
    t0 = std::chrono::steady_clock::now();
    std::memcpy(slots[i % 3].data(), picture.data(), bytes);
    std::memcpy(b.data(), slots[i % 3].data(), bytes);
    slotTimes.push_back(ms(t0));
  }
  const double ringMs = bench::median(ringTimes), copyMs = bench::median(copyTimes);
  const double slotMs = bench::median(slotTimes);
  std::printf("1080p I420 through the ring (write, notice, read): %.3f ms\n", ringMs);
  std::printf("two copies of the picture (same buffers):           %.3f ms\n", copyMs);
  std::printf("two copies through three buffers in turn:          %.3f ms\n", slotMs);
  std::printf("  of which write %.3f ms, notice %.3f ms, read %.3f ms\n", bench::median(writeTimes),
              bench::median(noticeTimes), bench::median(readTimes));
  std::printf(
      "ratio to two copies: %.2f, to two copies through three buffers: %.2f (target at "
      "most 1.5)\n",
      ringMs / copyMs, ringMs / slotMs);
  return 0;
}
