// What a remote caller's OpenPreset of a 20 MB show costs the GUI thread
// when the way back keeps it and when the way back's bound refuses it. The
// opens are readied off the GUI thread as the TCP and HTTP doors ready them
// (the read and the parse are not the GUI thread's), each after an
// operator's rename whose checkpoint is written ahead of the open as the
// doors write it. Accepted opens each open a show of their own (two of
// 14 MB keep within a remote caller's share of the bound); then the
// bound holds the store as it is, and one show is opened again and again:
// its first refusal is read ahead as the accepted ones are and refused from
// the parts the store lacks, named where it was read, before the GUI thread
// takes anything of it; the next are refused before it is read. Prints the
// GUI thread's processor time of each open (the call, the door's look
// before it and the event loop's work it leaves), the accepted opens'
// median beside the first refusal's and the later refusals' median, and
// each ratio refused / accepted (target < 0.25).
//   QT_QPA_PLATFORM=offscreen ./build/bench/remote_open_refusal_bench [--accepted N]
//       [--refused N] [--rows N]
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/call_turns.h"
#include "app/edit_authors.h"
#include "app/prepared_calls.h"
#include "app/presets.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/write_ahead.h"
#include "bench_main.h"
#include "engine/engine.h"
#include "remote_show.h"
#include "scratch_show.h"

using namespace brv;

namespace {

struct Outcome {
  double guiMs = 0;
  bool refused = false;
  std::string answer;
};

}  // namespace

int main(int argc, char** argv) {
  int accepted = 2, refused = 5, rows = 50000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--accepted") == 0) accepted = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--refused") == 0) refused = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoi(argv[++i]);
  }
  QApplication app(argc, argv);
  bench::ScratchShow scratch(8);
  // A HOME of the run's own: a remote caller opens presets of
  // Documents/Brivane.
  QTemporaryDir home;
  qputenv("HOME", QFile::encodeName(home.path()));
  const QString docs = home.path() + "/Documents/Brivane";
  QDir().mkpath(docs);
  Engine engine;
  Presets::EngineLink link;
  link.addHandler = [&engine](Presets::EngineLink::Handler handler) {
    engine.functions().addCallHook(std::move(handler));
  };
  link.tryExecute = [&engine](const FunctionCall& call, std::string* error) {
    return engine.functions().tryExecute(call, error);
  };
  link.remoteCall = [&engine] { return engine.functions().origin().remote(); };
  link.callOrigin = [&engine] { return engine.functions().origin(); };
  Presets::get().init(link);
  setRemoteEditing([&engine] { return engine.functions().origin().remote(); });
  resetCheckpoints();
  keepOperatorsLatestStates(true);

  const auto settle = [] {
    QCoreApplication::processEvents();
    waitForCheckpoints();
    QCoreApplication::processEvents();
  };
  int round = 0;
  const auto open = [&](const QString& file) {
    {
      const OperatorEdits byTheOperator;
      Store::get().update(
          [&](ProductionState& p) { p.inputs[0].title = "Cam " + std::to_string(round); }, true);
    }
    settle();
    // The operator's work is kept ahead of the open, as the doors keep it.
    remoteChangeWaits(CallOrigin::Tcp);
    settle();
    ++round;
    const FunctionCall call = makeCall("OpenPreset", "", file.toStdString());
    Outcome o;
    double started = threadCpuMs();
    std::shared_ptr<PreparedCall> prepared = prepareCall(call, CallOrigin::Tcp);
    double gui = threadCpuMs() - started;
    // Read and parsed off the GUI thread, where the door readies it.
    if (prepared) prepared->run();
    started = threadCpuMs();
    try {
      remoteChangeWaits(CallOrigin::Tcp);
      const RunPrepared readied(prepared);
      engine.functions().execute(call, CallOrigin::Tcp);
    } catch (const std::exception& e) {
      o.refused = true;
      o.answer = e.what();
    }
    prepared.reset();
    QCoreApplication::processEvents();
    o.guiMs = gui + threadCpuMs() - started;
    settle();
    return o;
  };
  const auto show = [&](const std::string& tag) {
    const QString file = docs + "/" + QString::fromStdString(tag) + ".brvp";
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(bench::presetText(tag, rows, false));
    return file;
  };

  std::vector<double> keptMs, firstRefusalMs, refusedMs;
  for (int i = 0; i < accepted; ++i) {
    const QString file = show("kept" + std::to_string(i));
    const Outcome o = open(file);
    std::printf("open %d (%lld bytes): %s, GUI thread %.1f ms%s%s\n", round,
                static_cast<long long>(QFileInfo(file).size()), o.refused ? "refused" : "kept",
                o.guiMs, o.refused ? ": " : "", o.answer.substr(0, 160).c_str());
    if (!o.refused) keptMs.push_back(o.guiMs);
  }
  // The bound holds what the store holds now: a new show would give up
  // the operator's recent states.
  setCheckpointBytes(checkpointStoreBytes() + 65536);
  const QString theirs = show("refused");
  for (int i = 0; i < refused; ++i) {
    const Outcome o = open(theirs);
    std::printf("open %d: %s, GUI thread %.1f ms%s%s\n", round, o.refused ? "refused" : "kept",
                o.guiMs, o.refused ? ": " : "", o.answer.substr(0, 160).c_str());
    if (o.refused) (i == 0 ? firstRefusalMs : refusedMs).push_back(o.guiMs);
  }
  const double kept = keptMs.empty() ? 0 : bench::median(keptMs);
  const double first = firstRefusalMs.empty() ? 0 : firstRefusalMs[0];
  const double no = refusedMs.empty() ? 0 : bench::median(refusedMs);
  std::printf(
      "remote open of a %d-row show, GUI thread CPU: kept %.1f ms (%zu), refused %.1f ms (%zu), "
      "refused / kept %.3f (target < 0.25)\n",
      rows, kept, keptMs.size(), no, refusedMs.size(), kept > 0 ? no / kept : 0.0);
  std::printf(
      "  its first refusal, read ahead: %.1f ms beside kept %.1f ms, / kept %.3f (target < "
      "0.25)\n",
      first, kept, kept > 0 ? first / kept : 0.0);
  keepOperatorsLatestStates(false);
  waitForCheckpoints();
  setRemoteEditing({});
  return 0;
}
