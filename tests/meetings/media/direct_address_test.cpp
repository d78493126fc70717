#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <thread>

#include "meetings/media/clock.h"
#include "meetings/media/direct_address.h"

namespace brv::media {
namespace {

using K = NetInterface::Kind;

NetInterface iface(const char* name, K kind, std::vector<const char*> addresses, bool p2p = false) {
  NetInterface n;
  n.name = name;
  n.kind = kind;
  n.up = n.running = true;
  n.loopback = kind == K::Loopback;
  n.pointToPoint = p2p;
  for (const char* a : addresses) n.addresses.emplace_back(QString(a));
  return n;
}

TEST(MediaDirectAddress, TunnelRoutesGiveThePhysicalAddress) {
  const std::vector<NetInterface> base = {
      iface("lo", K::Loopback, {"127.0.0.1"}),
      iface("eth1", K::Ethernet, {"fe80::1", "169.254.3.4"}),  // IPv6 and link-local only
      iface("wlan0", K::Wifi, {"192.168.1.20"}),
  };
  struct Row {
    NetInterface route;
    const char* local;
    const char* expected;
  };
  const Row rows[] = {
      {iface("utun3", K::Other, {"10.8.0.2"}), "10.8.0.2", "192.168.1.20"},
      {iface("wg0", K::Other, {"10.9.0.2"}), "10.9.0.2", "192.168.1.20"},
      {iface("ipsec0", K::Other, {"10.10.0.2"}), "10.10.0.2", "192.168.1.20"},
      {iface("vpn7", K::Other, {"10.11.0.2"}, true), "10.11.0.2", "192.168.1.20"},
      {iface("Tap9", K::Other, {"10.12.0.2"}), "10.12.0.2", "192.168.1.20"},
      // The route leaves over Wi-Fi: nothing to bypass, even with a VPN up.
      {iface("tun0", K::Other, {"10.13.0.2"}), "192.168.1.20", ""},
  };
  for (const Row& r : rows) {
    std::vector<NetInterface> all = base;
    all.insert(all.begin(), r.route);
    EXPECT_EQ(pickDirectAddress(QHostAddress(QString(r.local)), all), r.expected) << r.local;
  }
  // No usable physical interface.
  EXPECT_EQ(pickDirectAddress(QHostAddress("10.8.0.2"), {iface("utun3", K::Other, {"10.8.0.2"})}), "");
}

TEST(MediaDirectAddress, UnresolvableHostGivesNothingWithinTheBound) {
  std::string result = "unset";
  QElapsedTimer t;
  t.start();
  std::thread worker([&] { result = directAddress("no-such-host.invalid"); });
  worker.join();
  EXPECT_EQ(result, "");
  EXPECT_LT(t.elapsed(), 20000);  // bounded by the 1.5 s wait plus the name lookup

  DirectAddressProbe probe;
  probe.route = [](const QString&) { return QHostAddress("10.8.0.2"); };
  probe.interfaces = [] {
    return std::vector<NetInterface>{iface("utun3", K::Other, {"10.8.0.2"}), iface("en0", K::Ethernet, {"192.168.5.5"})};
  };
  EXPECT_EQ(directAddress("media.example", probe), "192.168.5.5");
}

TEST(MediaClock, MonotonicClockAndSharedRandomSource) {
  const std::int64_t a = nowUs();
  const std::int64_t b = nowUs();
  EXPECT_LE(a, b);
  std::vector<std::uint32_t> one, two;
  std::thread t1([&] {
    for (int i = 0; i < 1000; ++i) one.push_back(random32());
  });
  std::thread t2([&] {
    for (int i = 0; i < 1000; ++i) two.push_back(random32());
  });
  t1.join();
  t2.join();
  // One shared generator: the two threads draw one stream between them, not
  // two copies of it. 32-bit draws are not promised to differ, and 2,000 of
  // them repeat a value about once in 2,100 runs; eight repeats would come
  // once in 10^30 runs, while two threads drawing the same sequence repeat
  // all 1,000 of theirs.
  std::vector<std::uint32_t> all = one;
  all.insert(all.end(), two.begin(), two.end());
  std::sort(all.begin(), all.end());
  const auto repeats = all.end() - std::unique(all.begin(), all.end());
  EXPECT_LT(repeats, 8);
  EXPECT_NE(one, two);
}

}  // namespace
}  // namespace brv::media
