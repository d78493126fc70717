// Rounds of timed transitions from a remote controller on a 20 MB show in
// the running application, as a hostile controller would send them: Fade
// Duration=200, 0.6 s, SetInputName, again and again, while a second
// controller asks XMLTEXT every 50 ms. The end of each transition is the
// controller's change, so the rounds write one checkpoint of the
// operator's show and no copy of it piles up for the writer. Prints the
// resident memory before the rounds, at its peak and after them (the goal:
// a peak under 1.5 GB), the checkpoints written, and XMLTEXT's p50, p99 and
// max over the run.
//
//     ./build/bench/checkpoint_rounds_bench [--app build/brivane] [--rounds N]
//
// The application runs under its own Xvfb with a HOME and data folder of
// its own, opens the show as the operator's at its start, and is stopped
// by its process id.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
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

using brv::bench::Controller;
using brv::bench::freePort;
using brv::bench::presetText;
using brv::bench::residentMb;

}  // namespace

int main(int argc, char** argv) {
  QString app = QStringLiteral("build/brivane");
  int rounds = 60;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--app") == 0)
      app = argv[++i];
    else if (std::strcmp(argv[i], "--rounds") == 0)
      rounds = std::max(1, std::atoi(argv[++i]));
  }
  if (!brv::bench::appAt(app)) return 1;
  const brv::bench::AppFolders folders;
  const QString &home = folders.home, &data = folders.data, &shows = folders.shows;
  const QString show = shows + "/show.brvp";
  const QByteArray text = presetText("show", 50000);
  brv::bench::writeFile(show, text);
  const quint16 tcp = freePort(), http = freePort();
  brv::bench::writeFile(
      data + "/settings.json",
      QJsonDocument(QJsonObject{{"web", QJsonObject{{"tcpPort", tcp}, {"port", http}}}}).toJson());

  brv::bench::RemoteApp run(app, home, {"--user-data", data, show});
  Controller caller(120000), asker(120000);
  if (!brv::bench::connectAll({&caller, &asker}, tcp)) {
    std::fprintf(stderr, "the application's TCP API did not answer\n");
    return 1;
  }
  // The show is open once its first input answers by its title.
  for (int i = 0; i < 240; ++i) {
    if (asker.ask("XMLTEXT zaro/inputs/input[@number='1']/@title").find("show colour 0") !=
        std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  run.drain();

  const qint64 pid = run.pid();
  brv::bench::RemoteWatch watch(pid, asker);
  const double before = residentMb(pid);
  int refused = 0;
  for (int i = 0; i < rounds; ++i) {
    for (const std::string& call :
         {"FUNCTION Fade Input=" + std::to_string(i % 2 + 1) + "&Duration=200", std::string("WAIT"),
          "FUNCTION SetInputName Input=1&Value=remote-k" + std::to_string(i)}) {
      if (call == "WAIT") {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        continue;
      }
      const std::string answer = caller.ask(call);
      if (answer.rfind("FUNCTION OK", 0) != 0)
        ++refused, std::fprintf(stderr, "round %d: %s\n", i + 1, answer.c_str());
    }
    run.drain();
  }
  const double after = residentMb(pid);
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double held = residentMb(pid);
  watch.finish();
  qint64 checkpointBytes = 0;
  const QFileInfoList checkpoints =
      QDir(data + "/checkpoints").entryInfoList({"*.brvp"}, QDir::Files);
  for (const QFileInfo& f : checkpoints) checkpointBytes += f.size();

  std::printf(
      "%d rounds of a remote Fade and SetInputName on a %.1f MB show (50,000 rundown rows)\n",
      rounds, double(text.size()) / 1e6);
  std::printf(
      "  resident memory: before %.0f MB, peak %.0f MB (goal under 1500), after the rounds %.0f "
      "MB, 5 s later %.0f MB\n",
      before, watch.peakMb(), after, held);
  std::printf("  checkpoints on disk: %lld (%.1f MB); %d calls not answered OK\n",
              static_cast<long long>(checkpoints.size()), double(checkpointBytes) / 1e6, refused);
  watch.printXmlText();
  std::printf("  application alive: %s\n", run.alive() ? "yes" : "no");
  return 0;
}
