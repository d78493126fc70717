// What a 1080p picture costs on the Zoom plug-in link: published into a
// shared-memory ring (one copy in), announced with a 16-byte notice on the
// socket and copied out by the reading rule (one copy out), beside two plain
// copies of the same picture. The ratio should stay at or below 1.5.
// Run by hand: ./build/bench/meet_zoom_bench
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "meet/zoom/link/pipe.h"
#include "meet/zoom/link/shm.h"

using namespace brv;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int W = 1920, H = 1080;
  const std::size_t bytes = zipc::pictureBytes(W, H);
  std::vector<std::uint8_t> picture(bytes, 90), a(bytes), b(bytes);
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
  zipc::RingPicture out;
  std::uint64_t sequence = 0;
  std::vector<std::uint8_t> body;
  std::uint8_t type = 0;
  const int rounds = 300;
  const double ringMs = bench::medianMs(rounds, [&](int) {
    std::uint32_t slot = 0;
    zipc::writePicture(*ring, planes, ++sequence, &slot);
    const auto notice = zipc::encodeNotice({1, slot, sequence});
    client->send(zipc::Picture, notice.data(), notice.size(), nullptr, 0);
    server->recv(type, body);
    zipc::PictureNotice n;
    zipc::decodeNotice(body.data(), body.size(), n);
    zipc::readPictureTo(*ring, n, [&](int, int) { return b.data(); });
  });
  const double copyMs = bench::medianMs(rounds, [&](int) {
    std::memcpy(a.data(), picture.data(), bytes);
    std::memcpy(b.data(), a.data(), bytes);
  });
  std::printf("1080p I420 through the ring (write, notice, read): %.3f ms\n", ringMs);
  std::printf("two copies of the picture:                          %.3f ms\n", copyMs);
  std::printf("ratio: %.2f (target at most 1.5)\n", ringMs / copyMs);
  return 0;
}
