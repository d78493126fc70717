// The plug-in link: frames on the socket, the ring tables and the reading
// rule, both ends inside this process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "meetings/zoom/link/pipe.h"
#include "meetings/zoom/link/shm.h"

namespace brv::zipc {
namespace {

// The process number keeps two test runs on one machine from using the same socket.
std::string linkName(const char* tag) {
  return "brvzoomtest-" + std::to_string(::getpid()) + "-" + tag;
}

// A connected pair inside one process. The client connects from a second thread because accept
// blocks this one, and the join makes sure client is set before a test reads it. A constructor
// cannot use ASSERT, so the tests check client themselves.
struct Connected {
  std::shared_ptr<Pipe> server, client;
  explicit Connected(const char* tag) {
    std::string error;
    server = Pipe::listen(linkName(tag), &error);
    EXPECT_TRUE(server) << error;
    std::thread t([&] { client = Pipe::connect(linkName(tag), 5000, &error); });
    EXPECT_TRUE(server->accept(5000));
    t.join();
  }
};

TEST(ZoomLink, TablesOfSizesAndNames) {
  // A 160 x 90 picture takes 160 * 90 * 3 / 2 = 21600 bytes, rounded up to a multiple of 64:
  // 21632. Three such slots after 256 bytes of tables give 65152.
  EXPECT_EQ(ringBytes(160, 90), 65152u);
  // Odd sizes round the colour planes up: 161 * 91 + 2 * (81 * 46) = 22103.
  EXPECT_EQ(pictureBytes(161, 91), 22103u);
  EXPECT_EQ(pictureBytes(1920, 1080), 1920u * 1080 * 3 / 2);
  EXPECT_EQ(shmName("bz123", 4, 1), "/bz123-4-1");
  EXPECT_EQ(shmName(std::string(40, 'x'), 1, 2).size(), 31u);
}

TEST(ZoomLink, SocketPathLimitOnBothSides) {
  std::string error;
  // The name is put between "/tmp/" and ".sock", 10 characters, so 93 characters give the longest
  // path allowed, 103. One more must be refused when listening and when connecting, and not cut
  // short.
  const std::string longest(103 - std::strlen("/tmp/.sock"), 'a');
  auto ok = Pipe::listen(longest, &error);
  EXPECT_TRUE(ok) << error;
  EXPECT_FALSE(Pipe::listen(longest + "a", &error));
  EXPECT_EQ(error, "socket path too long");
  EXPECT_FALSE(Pipe::connect(longest + "a", 10, &error));
  EXPECT_EQ(error, "socket path too long");
}

TEST(ZoomLink, FramesBothWaysAndLimits) {
  Connected link("frames");
  ASSERT_TRUE(link.client);
  EXPECT_FALSE(std::ifstream(link.server->path()).good()) << "no socket file after accept";
  std::uint8_t type = 0;
  std::vector<std::uint8_t> body;
  ASSERT_TRUE(link.client->sendText(Message, R"({"t":"hello"})"));
  ASSERT_TRUE(link.server->recv(type, body));
  EXPECT_EQ(type, Message);
  EXPECT_EQ(std::string(body.begin(), body.end()), R"({"t":"hello"})");
  // A frame may have no body. The vector still holds the hello from above, so recv has to empty
  // it.
  ASSERT_TRUE(link.server->send(Picture, nullptr, 0, nullptr, 0));
  ASSERT_TRUE(link.client->recv(type, body));
  EXPECT_TRUE(body.empty());
  // One byte past the limit is refused and the link stays up.
  std::vector<std::uint8_t> big(kMaxFrame, 0);
  // The limit counts the type byte too, so a body of kMaxFrame bytes is one too many.
  EXPECT_FALSE(link.client->send(Audio, big.data(), big.size(), nullptr, 0));
  EXPECT_TRUE(link.client->sendText(Message, "{}"));
  ASSERT_TRUE(link.server->recv(type, body));
  EXPECT_EQ(body.size(), 2u);
}

TEST(ZoomLink, ZeroOrHugeLengthEndsTheLink) {
  // Zero is invalid because the length includes the type byte, so even an empty body has length 1.
  // 0x80000000 would turn negative in a signed 32-bit number.
  for (std::uint32_t length : {0u, 0x80000000u, kMaxFrame + 1}) {
    Connected link("bad");
    ASSERT_TRUE(link.client);
    std::uint8_t head[5];
    std::memcpy(head, &length, 4);
    head[4] = 1;
    // Written raw because send() builds its own length. After a wrong length the start of the next
    // frame is unknown, so the receiver ends the link, while a sender that refuses a large frame
    // keeps it.
    ASSERT_TRUE(link.client->writeAll(head, 5));
    std::uint8_t type;
    std::vector<std::uint8_t> body;
    EXPECT_FALSE(link.server->recv(type, body)) << length;
    EXPECT_FALSE(link.server->connected());
  }
}

TEST(ZoomLink, AcceptTimesOutClosesAndRefusesStrangers) {
  std::string error;
  auto server = Pipe::listen(linkName("accept"), &error);
  ASSERT_TRUE(server);
  EXPECT_FALSE(server->accept(50));
  // A peer the owner does not accept is dropped; the wait goes on.
  std::shared_ptr<Pipe> stranger;
  std::thread t([&] { stranger = Pipe::connect(linkName("accept"), 2000, &error); });
  // The check gets the peer's process number. Refusing the one peer leaves accept waiting until
  // its 500 ms are over.
  EXPECT_FALSE(server->accept(500, [](pid_t) { return false; }));
  t.join();
  ASSERT_TRUE(stranger);
  std::uint8_t type;
  std::vector<std::uint8_t> body;
  EXPECT_FALSE(stranger->recv(type, body)) << "the refused peer sees the end of the stream";
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server->close();
  });
  EXPECT_FALSE(server->accept(60000));
  closer.join();
}

// The slot size lies at byte 16 and the slot records start at byte 24, 32 bytes each, with the
// picture's offset at byte 24 of a record. The pictures start at byte 256, so slot 2 lies at 256 +
// 2 * 21632 = 43520.
TEST(ZoomLink, RingLayoutAndReadingRule) {
  std::string error;
  const std::string name = shmName("bzt" + std::to_string(::getpid()), 1, 1);
  auto ring = Shm::create(name, ringBytes(160, 90), &error);
  ASSERT_TRUE(ring) << error;
  initRing(*ring);
  std::uint64_t slotSize;
  std::memcpy(&slotSize, ring->data() + 16, 8);
  EXPECT_EQ(slotSize, 21632u);
  std::uint64_t offset2;
  std::memcpy(&offset2, ring->data() + 24 + 64 + 24, 8);
  EXPECT_EQ(offset2, 43520u);

  std::vector<std::uint8_t> y(160 * 90), u(80 * 45), v(80 * 45);
  Planes p{160, 90, y.data(), u.data(), v.data(), 160, 80, 80, 0};
  std::uint32_t slot = 9;
  // Sequence number 0 is not a picture's number, so it is refused.
  EXPECT_FALSE(writePicture(*ring, p, 0, &slot));
  Planes large = p;
  large.width = 161;
  EXPECT_FALSE(writePicture(*ring, large, 1, &slot));
  // The slot is the sequence number modulo 3: pictures 1, 2 and 3 go to slots 1, 2 and 0, and
  // picture 4 overwrites slot 1. A reader names both slot and number, so a late notice for picture
  // 1 fails and does not show picture 4.
  for (std::uint64_t seq = 1; seq <= 4; ++seq) {
    std::fill(y.begin(), y.end(), static_cast<std::uint8_t>(seq));
    ASSERT_TRUE(writePicture(*ring, p, seq, &slot));
  }
  EXPECT_EQ(slot, 1u);
  RingPicture picture;
  EXPECT_FALSE(readPicture(*ring, {1, 1, 1}, picture)) << "slot 1 now holds 4";
  ASSERT_TRUE(readPicture(*ring, {1, 1, 4}, picture));
  EXPECT_EQ(picture.width, 160);
  EXPECT_EQ(picture.bytes[0], 4);
  // The slots are 0 to 2, so slot 3 must be refused before its record is looked up.
  EXPECT_FALSE(readPicture(*ring, {1, 3, 4}, picture));

  // A slot record pointing past the ring, or a bogus size, is dropped.
  std::uint64_t badOffset = ring->size() - 10;
  std::memcpy(ring->data() + 24 + 32 + 24, &badOffset, 8);
  EXPECT_FALSE(readPicture(*ring, {1, 1, 4}, picture));
  // The right offset is put back first, so that the next refusal comes from the size alone.
  std::uint64_t goodOffset = 256 + slotSize;
  std::memcpy(ring->data() + 24 + 32 + 24, &goodOffset, 8);
  std::uint32_t huge = 0xFFFFFFFFu;
  std::memcpy(ring->data() + 24 + 32 + 8, &huge, 4);
  EXPECT_FALSE(readPicture(*ring, {1, 1, 4}, picture));

  // The peer maps the ring by name; after unlink the name is gone, the
  // mapping stays, and the destructor does not remove it twice.
  auto peer = Shm::open(name, ring->size(), &error);
  ASSERT_TRUE(peer) << error;
  ring->unlink();
  EXPECT_FALSE(Shm::open(name, ring->size(), &error));
  EXPECT_EQ(peer->data()[256], 3) << "slot 0 holds picture 3";
}

TEST(ZoomLink, CreateReplacesALeftoverAndOwnerRemovesItsName) {
  std::string error;
  const std::string name = shmName("bzl" + std::to_string(::getpid()), 2, 2);
  auto first = Shm::create(name, 4096, &error);
  ASSERT_TRUE(first);
  // The first ring is still mapped and its name still exists, as after a crash; create must
  // replace it and not fail.
  auto second = Shm::create(name, 4096, &error);
  EXPECT_TRUE(second) << error;
  second.reset();
  EXPECT_FALSE(Shm::open(name, 4096, &error));
}

}  // namespace
}  // namespace brv::zipc
