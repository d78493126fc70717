// The way back's writer as the number of kept states grows: rounds of an
// operator's rename followed by a remote caller's rename (each round a
// checkpoint of the operator's work before the caller's change), in a
// store whose bound holds every state, until it holds --states states
// (100 and 10,000 unless told). At each count it measures --rounds more
// rounds (50 unless told) and prints the writer thread's processor time a
// checkpoint (the state written and the bound's pass after it), the
// remote rename's answer (until its checkpoint is written, as a door
// waits) and the GUI thread's processor time of the rename, with the
// store's bytes and the program's memory a state.
//   ./build/bench/wayback_states_bench [--states N,N,...] [--rounds N]
#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/call_turns.h"
#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/paths.h"
#include "app/presets.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "bench_main.h"
#include "state/api_refusal.h"
#include "state/defaults.h"
#include "writer_cpu.h"

using namespace brv;

namespace {

// The program's resident memory, in bytes.
double residentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * 4096.0;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(double(values.size()) * p))];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts{100, 10000};
  int rounds = 50;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--states") == 0) {
      counts.clear();
      for (const char* s = argv[++i]; *s;) {
        counts.push_back(std::max(1, std::atoi(s)));
        while (*s && *s != ',') ++s;
        if (*s == ',') ++s;
      }
      std::sort(counts.begin(), counts.end());
    }
  }
  QCoreApplication app(argc, argv);
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
  });
  CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
  Store& store = Store::get();
  store.setSettingsSaveDelayMs(60000);
  bool remoteCall = false;
  setRemoteEditing([&remoteCall] { return remoteCall; });
  Presets::get().init();

  QTemporaryDir dir;
  Paths::setDataDirOverride(dir.path());
  resetCheckpoints();
  // A bound no count of these states reaches: nothing gives way.
  constexpr std::int64_t kBound = std::int64_t{4} << 30;
  setCheckpointBytes(kBound);
  keepOperatorsLatestStates(true);
  store.production = ProductionState();
  for (int i = 1; i <= 4; ++i)
    store.production.inputs.push_back(defaultInput("Colour", i, "Cam " + std::to_string(i)));

  int refused = 0;
  int round = 0;
  // One round: the operator's rename, then a remote caller's rename and its
  // wait for the checkpoint before it. Returns the wait, in ms, and the
  // GUI thread's processor time of the rename in `gui`.
  const auto oneRound = [&](double* gui) {
    {
      const OperatorEdits byTheOperator;
      store.update([&](ProductionState& p) { p.inputs[0].title = "OP-" + std::to_string(round); },
                   true);
    }
    const auto started = std::chrono::steady_clock::now();
    {
      const RemoteEdits byACaller(CallOrigin::Tcp);
      const TurnsOf turns("10.0.0.5");
      remoteCall = true;
      const auto done = qScopeGuard([&remoteCall] { remoteCall = false; });
      const double cpu = threadCpuMs();
      try {
        store.update([&](ProductionState& p) { p.inputs[1].title = "R-" + std::to_string(round); },
                     true);
      } catch (const ApiRefusal&) {
        ++refused;
      }
      if (gui) *gui = threadCpuMs() - cpu;
    }
    bool answered = false;
    whenCheckpointsWritten([&] { answered = true; }, std::chrono::seconds(120));
    while (!answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    ++round;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
        .count();
  };

  const double rssAtStart = residentBytes();
  const auto fillStarted = std::chrono::steady_clock::now();
  for (const int count : counts) {
    bench::phase("filling to " + std::to_string(count) + " states");
    while (int(listCheckpoints().size()) < count) {
      // Listing the store waits for the writer: list once in a while.
      for (int i = 0; i < 100 && round < count * 2; ++i) oneRound(nullptr);
      if (round >= count * 2) break;
    }
    waitForCheckpoints();
    const std::size_t states = listCheckpoints().size();
    const double fillS =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - fillStarted).count();
    bench::phase("measuring at " + std::to_string(states) + " states");
    std::vector<double> writer, waits, gui;
    for (int i = 0; i < rounds; ++i) {
      const double before = bench::writerCpuMs();
      double g = 0;
      waits.push_back(oneRound(&g));
      gui.push_back(g);
      waitForCheckpoints();
      writer.push_back(bench::writerCpuMs() - before);
    }
    std::printf(
        "at %5zu states (filled in %.0f s): the writer %6.2f ms CPU a checkpoint median, %6.2f "
        "p90; the remote rename answered in %6.2f ms median, %6.2f p90, %6.2f most, its GUI "
        "thread CPU %5.2f ms; store %.1f MiB, %.1f KiB a state; the program's memory %.1f KiB a "
        "state more than at the start; refused %d\n",
        states, fillS, bench::median(writer), percentile(writer, 0.9), bench::median(waits),
        percentile(waits, 0.9), percentile(waits, 1.0), bench::median(gui),
        double(checkpointStoreBytes()) / double(1 << 20),
        double(checkpointStoreBytes()) / 1024.0 / double(std::max<std::size_t>(1, states)),
        (residentBytes() - rssAtStart) / 1024.0 / double(std::max<std::size_t>(1, states)),
        refused);
    std::fflush(stdout);
  }
  keepOperatorsLatestStates(false);
  resetCheckpoints();
  setRemoteEditing({});
  return 0;
}
