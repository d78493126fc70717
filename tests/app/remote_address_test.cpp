// The addresses a remote caller may have the application open: those of
// other machines, and of this machine only the ones the web settings list,
// never a port of the application's own servers.
#include <gtest/gtest.h>

#include <QHostInfo>

#include "app/remote_address.h"
#include "app/store.h"

using namespace brv;

TEST(RemoteAddress, AddressesOfThisMachineNeedTheSettingAndOwnPortsNeverPass) {
  WebSettings& web = Store::get().settings.web;
  web = WebSettings{};
  web.port = 18088;
  web.tcpPort = 18099;
  web.localAddresses = {"localhost:3000", "[::1]:8554", "192.168.1.50:9000", "nonsense"};
  addOwnPort(18200);
  struct Case {
    QString address;
    bool refused;
  } cases[] = {
      // Other machines: the LAN, where cameras and encoders live, and beyond.
      {"rtsp://192.168.1.20:554/cam", false},
      {"http://10.0.0.5/page.html", false},
      {"https://example.com/feed.rss", false},
      {"srt://203.0.113.7:9000", false},
      {"example.com/page", false},
      // No machine at all, or a file for the file policy.
      {"about:blank", false},
      {"data:text/html,<b>x</b>", false},
      {"/home/user/clip.mp4", false},
      {"file:///etc/passwd", false},
      {"", false},
      // This machine, in its many spellings.
      {"http://127.0.0.1:8000/", true},
      {"http://127.1:8000/", true},
      {"http://2130706433:8000/", true},
      {"http://0x7f.0.0.1/", true},
      {"http://0177.0.0.1/", true},
      {"http://%31%32%37.0.0.1/", true},
      {"http://0.0.0.0:8000/", true},
      {"http://[::1]:8000/", true},
      {"http://[::ffff:127.0.0.1]/", true},
      {"http://LOCALHOST./", true},
      {"http://app.localhost/", true},
      {"rtsp://user:pw@127.0.0.1/cam", true},
      {"srt://:9000?mode=listener", true},
      {"udp://@:1234", true},
      {"localhost:3001/x", true},
      {"http://" + QHostInfo::localHostName() + ":8000/", true},
      {"http://127.0.0.1\\@example.com/", true},
      // Listed, whatever spelling of this machine names them.
      {"http://localhost:3000/graphics", false},
      {"http://127.0.0.1:3000/graphics", false},
      {"rtsp://[::1]:8554/cam", false},
      {"rtsp://127.0.0.1:8555/cam", true},
      // The application's own servers, listed or not.
      {"http://127.0.0.1:18088/api?Function=Cut", true},
      {"http://localhost:18099/", true},
      {"http://127.0.0.1:18200/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    EXPECT_EQ(!remoteAddressRefusal(c.address).isEmpty(), c.refused)
        << remoteAddressRefusal(c.address).toStdString();
  }
  // A redirect from an address a caller may open into this machine.
  EXPECT_TRUE(redirectEntersThisMachine("http://10.0.0.5/a", "http://127.0.0.1:8000/b"));
  EXPECT_TRUE(redirectEntersThisMachine("http://localhost:3000/a", "http://localhost:3001/b"));
  EXPECT_FALSE(redirectEntersThisMachine("http://10.0.0.5/a", "https://example.com/b"));
  EXPECT_FALSE(redirectEntersThisMachine("http://10.0.0.5/a", "http://localhost:3000/b"));
  EXPECT_FALSE(redirectEntersThisMachine("http://127.0.0.1:8000/a", "http://127.0.0.1:8001/b"));
  web.localAddresses = {"localhost:18088", "127.0.0.1:18200"};
  EXPECT_FALSE(remoteAddressRefusal("http://127.0.0.1:18088/").isEmpty());
  EXPECT_FALSE(remoteAddressRefusal("http://127.0.0.1:18200/").isEmpty());
  removeOwnPort(18200);
  EXPECT_TRUE(remoteAddressRefusal("http://127.0.0.1:18200/").isEmpty());
  web = WebSettings{};
}
