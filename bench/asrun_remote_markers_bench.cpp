// A controller floods the as-run log of the running application: 100,000
// AddMarker calls of 4,000 characters over TCP, with the remote callers'
// free-space floor set a little below the space the data folder's disk has
// free. Prints the daily file's size, the free space it left against the
// floor and the resident memory after the flood; then six GET /asrun/csv at
// once (and one each of /asrun/fcpxml and /asrun/edl of the whole session),
// their sizes and times, the peak resident memory and, over the whole run,
// another controller's FUNCTION round trips.
//
//     ./build/bench/asrun_remote_markers_bench [--app build/brivane]
//                                              [--markers N] [--room-mb M]
//
// --room-mb is how far above the floor the disk's free space starts (200 MB,
// past what the daily file may take; 20 MB shows the floor stop it).
//
// The application runs under its own Xvfb with a HOME and data folder of
// its own and is stopped by its process id.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStorageInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app_run.h"
#include "remote_show.h"
#include "tcp_controller.h"

namespace {

using brv::bench::Clock;
using brv::bench::Controller;
using brv::bench::freePort;
using brv::bench::msSince;
using brv::bench::percentile;
using brv::bench::residentMb;

// The body's size of one GET on loopback (-1 when no answer came), read to
// the end of the connection.
long long httpGet(quint16 port, const std::string& target) {
  const int fd = brv::bench::connectLoopback(port);
  if (fd < 0) return -1;
  const std::string request =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string head;
  long long total = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    total += n;
    if (head.size() < 4096) head.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  const std::size_t end = head.find("\r\n\r\n");
  if (head.rfind("HTTP/1.1 200", 0) != 0 || end == std::string::npos) return -1;
  return total - static_cast<long long>(end + 4);
}

double freeMb(const QString& folder) {
  return static_cast<double>(QStorageInfo(folder).bytesAvailable()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QString app = QStringLiteral("build/brivane");
  int markers = 100000;
  int roomMb = 200;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--app") == 0)
      app = argv[++i];
    else if (std::strcmp(argv[i], "--markers") == 0)
      markers = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--room-mb") == 0)
      roomMb = std::max(0, std::atoi(argv[++i]));
  }
  if (!brv::bench::appAt(app)) return 1;
  const brv::bench::AppFolders folders;
  const QString &home = folders.home, &data = folders.data;
  const quint16 tcp = freePort(), http = freePort();
  const int floorMb = std::max(1, static_cast<int>(freeMb(data)) - roomMb);
  brv::bench::writeFile(
      data + "/settings.json",
      QJsonDocument(QJsonObject{{"web", QJsonObject{{"tcpPort", tcp},
                                                    {"port", http},
                                                    {"remoteFreeSpaceMB", floorMb}}}})
          .toJson());

  brv::bench::RemoteApp run(app, home, {"--user-data", data});
  Controller flooder(120000), asker(120000), caller(120000);
  if (!brv::bench::connectAll({&flooder, &asker, &caller}, tcp)) {
    std::fprintf(stderr, "the application's TCP API did not answer\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  run.drain();
  const qint64 pid = run.pid();
  const double before = residentMb(pid);

  brv::bench::RemoteWatch watch(pid, asker);
  brv::bench::VolumeCaller volume(caller);

  const std::string text(4000, 'm');
  int refused = 0;
  const auto floodStart = Clock::now();
  for (int i = 0; i < markers; ++i) {
    const std::string answer = flooder.ask("FUNCTION AddMarker Value=" + text);
    if (answer.rfind("FUNCTION OK", 0) != 0) ++refused;
    // Each marker is a line of the application's output as well.
    if (i % 16 == 0) run.drain();
  }
  const double floodSeconds = msSince(floodStart) / 1000;
  run.drain();
  const QString daily =
      data + "/asrun/asrun-" + QDate::currentDate().toString("yyyy-MM-dd") + ".csv";
  const double dailyMb = static_cast<double>(QFileInfo(daily).size()) / 1e6;
  const double freeAfter = freeMb(data);
  const double afterFlood = residentMb(pid);

  struct Get {
    std::string target;
    long long bytes = 0;
    double ms = 0;
  };
  std::vector<Get> gets;
  for (int i = 0; i < 6; ++i) gets.push_back({"/asrun/csv"});
  gets.push_back({"/asrun/fcpxml?range=all"});
  gets.push_back({"/asrun/edl?range=all"});
  std::vector<std::thread> getters;
  for (Get& get : gets)
    getters.emplace_back([&get, http] {
      const auto sent = Clock::now();
      get.bytes = httpGet(http, get.target);
      get.ms = msSince(sent);
    });
  for (std::thread& t : getters) t.join();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  watch.finish();
  volume.finish();

  std::printf("%d remote AddMarker of %zu characters in %.1f s (%d not OK)\n", markers, text.size(),
              floodSeconds, refused);
  std::printf(
      "  daily file: %.1f MB; free space after %.0f MB against a floor of %d MB (%+.0f MB)\n",
      dailyMb, freeAfter, floorMb, freeAfter - floorMb);
  std::printf("  resident memory: before %.0f MB, after the flood %.0f MB, peak %.0f MB\n", before,
              afterFlood, watch.peakMb());
  for (const Get& get : gets)
    std::printf("  GET %s: %.1f MB in %.0f ms\n", get.target.c_str(),
                get.bytes < 0 ? -1.0 : static_cast<double>(get.bytes) / 1e6, get.ms);
  watch.printXmlText();
  volume.printFunction();
  std::printf("  application alive: %s\n", run.alive() ? "yes" : "no");
  return 0;
}
