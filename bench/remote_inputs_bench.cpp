// Remote callers and a show of many inputs in the running application:
// - one TCP controller adds Colour inputs one call at a time until it is
//   refused (or 900 stand), while another previews input 1 every 50 ms:
//   the adds a second for each hundred, where the adds stopped and why,
//   and the other controller's PreviewInput p50 and max;
// - a preset of 900 Colour inputs opened, then another controller's
//   FUNCTION (PreviewInput and SetVolume in turn, one every 20 ms) and
//   XMLTEXT p50, p99 and max with the 900 inputs standing, the size of
//   one XML answer, the GUI thread's share of a core while nobody calls
//   and its CPU time a call.
//
//     ./build/bench/remote_inputs_bench [--app build/brivane] [--calls N]
//
// The application runs under its own Xvfb with a HOME and data folder of
// its own and is stopped by its process id.
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
using brv::bench::msSince;
using brv::bench::percentile;

double maxOf(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

void printTimes(const char* what, const std::vector<double>& ms, int errors) {
  std::printf("  %s: p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu answered, %d not OK)\n", what,
              percentile(ms, 0.5), percentile(ms, 0.99), maxOf(ms), ms.size(), errors);
}

QByteArray manyInputs(int count) {
  std::string text = R"({"format":"Brivane-preset","version":"1.0.39","state":{"inputs":[)";
  for (int i = 0; i < count; ++i) {
    if (i) text += ",";
    text += R"({"key":"many)" + std::to_string(i) + R"(","number":)" + std::to_string(i + 1) +
            R"(,"title":"Colour )" + std::to_string(i + 1) +
            R"(","type":"Colour","source":{"colour":"#203040"}})";
  }
  text += "]}}";
  return QByteArray::fromStdString(text);
}

// While it lives: `who` previews input 1 every 50 ms.
class Previewer {
 public:
  explicit Previewer(Controller& who)
      : thread_([this, &who] {
          while (running_.load()) {
            const auto sent = Clock::now();
            if (who.ask("FUNCTION PreviewInput Input=1").rfind("FUNCTION OK", 0) == 0)
              ms_.push_back(msSince(sent));
            else
              ++errors_;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }) {}
  ~Previewer() { finish(); }
  void finish() {
    running_.store(false);
    if (thread_.joinable()) thread_.join();
  }
  std::vector<double> ms_;
  int errors_ = 0;

 private:
  std::atomic<bool> running_{true};
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  QString app = QStringLiteral("build/brivane");
  int calls = 300;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--app") == 0)
      app = argv[++i];
    else if (std::strcmp(argv[i], "--calls") == 0)
      calls = std::max(10, std::atoi(argv[++i]));
  }
  if (!brv::bench::appAt(app)) return 1;
  const brv::bench::AppFolders folders;
  const QString preset = folders.shows + "/many-inputs.brvp";
  brv::bench::writeFile(preset, manyInputs(900));
  const quint16 tcp = brv::bench::freePort(), http = brv::bench::freePort();
  brv::bench::writeFile(
      folders.data + "/settings.json",
      QJsonDocument(QJsonObject{{"web", QJsonObject{{"tcpPort", tcp}, {"port", http}}}}).toJson());

  brv::bench::RemoteApp run(app, folders.home, {"--user-data", folders.data});
  Controller adder(120000), other(120000), asker(120000), xmlReader(120000);
  if (!brv::bench::connectAll({&adder, &other, &asker, &xmlReader}, tcp)) {
    std::fprintf(stderr, "the application's TCP API did not answer\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  run.drain();
  const qint64 pid = run.pid();

  std::printf("remote AddInput of Colour inputs, one call at a time:\n");
  {
    adder.ask("FUNCTION AddInput Value=Colour");
    Previewer previewer(other);
    int added = 1;
    std::string refusal;
    auto hundred = Clock::now();
    while (added < 900) {
      const std::string answer = adder.ask("FUNCTION AddInput Value=Colour");
      if (answer.rfind("FUNCTION OK", 0) != 0) {
        refusal = answer;
        break;
      }
      if (++added % 100 == 0) {
        std::printf("  inputs %d-%d: %.1f adds a second\n", added - 99, added,
                    100000.0 / msSince(hundred));
        std::fflush(stdout);
        hundred = Clock::now();
        run.drain();
      }
    }
    previewer.finish();
    std::printf("  the adds stopped at %d inputs%s%s\n", added, refusal.empty() ? "" : ": ",
                refusal.c_str());
    printTimes("another controller's PreviewInput meanwhile", previewer.ms_, previewer.errors_);
  }

  std::printf("with a preset of 900 Colour inputs open:\n");
  {
    const std::string opened = adder.ask("FUNCTION OpenPreset Value=" + preset.toStdString());
    std::printf("  OpenPreset: %s\n", opened.c_str());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    run.drain();
    // "XML <bytes>" leads the document; the reader asks nothing more.
    const std::string xml = xmlReader.ask("XML");
    std::printf("  one XML answer: %.2f MB\n",
                xml.rfind("XML ", 0) == 0 ? std::atof(xml.c_str() + 4) / 1e6 : 0.0);
    {
      // Nobody calls and nothing moves: what remains is the frames' own work.
      const double idleBefore = brv::bench::threadCpuSeconds(pid, pid);
      const auto idleStart = Clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(5));
      const double idleSeconds = brv::bench::threadCpuSeconds(pid, pid) - idleBefore;
      std::printf("  GUI thread while the inputs stand still and nobody calls: %.1f %% of a core\n",
                  idleSeconds * 100000.0 / msSince(idleStart));
    }
    brv::bench::RemoteWatch watch(pid, asker);
    const double guiBefore = brv::bench::threadCpuSeconds(pid, pid);
    std::vector<double> ms;
    int errors = 0;
    for (int i = 0; i < calls; ++i) {
      const std::string call =
          i % 2 ? "FUNCTION SetVolume Input=1&Value=" + std::to_string(40 + i % 20)
                : "FUNCTION PreviewInput Input=" + std::to_string(1 + i % 900);
      const auto sent = Clock::now();
      if (other.ask(call).rfind("FUNCTION OK", 0) == 0)
        ms.push_back(msSince(sent));
      else
        ++errors;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (i % 50 == 0) run.drain();
    }
    const double guiSeconds = brv::bench::threadCpuSeconds(pid, pid) - guiBefore;
    watch.finish();
    printTimes("another controller's FUNCTION", ms, errors);
    watch.printXmlText();
    std::printf("  GUI thread CPU over the calls: %.1f ms a call (the frames' own work included)\n",
                guiSeconds * 1000.0 / calls);
    std::printf("  resident memory: peak %.0f MB\n", watch.peakMb());
  }
  std::printf("  application alive: %s\n", run.alive() ? "yes" : "no");
  return 0;
}
