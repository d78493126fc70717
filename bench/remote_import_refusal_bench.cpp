// What a remote caller's rundown import costs the GUI thread when the way
// back keeps it and when the way back's bound refuses it. A remote caller
// sends all-new 50,000-row CSV imports, each readied off the GUI thread as
// the TCP and HTTP doors ready it, the operator renaming an input before
// each; the bound holds the store as it is after the first imports, so
// that the next ones are refused. Prints the GUI thread's processor time
// of each import accepted and refused (the call and the event loop's work
// it leaves), their medians and the ratio refused / accepted
// (target < 0.25), and the same refused when the call reads the file
// itself rather than a door readying it.
//   QT_QPA_PLATFORM=offscreen ./build/bench/remote_import_refusal_bench [--accepted N]
//       [--refused N]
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
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "bench_main.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "scratch_show.h"
#include "show/rundown/rundown.h"
#include "show/show_module.h"

using namespace brv;

namespace {

QByteArray sheet(int round, int rows) {
  QByteArray text = "Name,Duration,Input,Transition,Notes,Steps\r\n";
  text.reserve(rows * 120);
  for (int i = 0; i < rows; ++i)
    text += "Segment " + QByteArray::number(round) + "-" + QByteArray::number(i) +
            ",0:" + QByteArray::number(10 + i % 50) + ",Cam " + QByteArray::number(1 + i % 8) +
            ",Fade,\"Notes of the segment, read aloud\",Cut|1\r\n";
  return text;
}

struct Outcome {
  double guiMs = 0;
  bool refused = false;
  std::string answer;
};

}  // namespace

int main(int argc, char** argv) {
  int accepted = 4, refused = 4;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--accepted") == 0) accepted = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--refused") == 0) refused = std::atoi(argv[++i]);
  }
  QApplication app(argc, argv);
  bench::ScratchShow scratch(8);
  // A HOME of the run's own: a remote caller reads CSV files of
  // Documents/Brivane.
  QTemporaryDir home;
  qputenv("HOME", QFile::encodeName(home.path()));
  const QString docs = home.path() + "/Documents/Brivane";
  QDir().mkpath(docs);
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"show", &show::init, &show::shutdown}}, context);
  setRemoteEditing([&engine] { return engine.functions().origin().remote(); });
  resetCheckpoints();
  keepOperatorsLatestStates(true);

  const auto settle = [] {
    QCoreApplication::processEvents();
    waitForCheckpoints();
    QCoreApplication::processEvents();
  };
  int round = 0;
  bool readied = true;
  const auto import = [&] {
    {
      const OperatorEdits byTheOperator;
      Store::get().update(
          [&](ProductionState& p) { p.inputs[0].title = "Cam " + std::to_string(round); }, true);
    }
    settle();
    const QString file = docs + "/round " + QString::number(round) + ".csv";
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(sheet(round, 50000));
    out.close();
    ++round;
    const FunctionCall call = makeCall("RundownImportCSV", "", file.toStdString());
    // Readied off the GUI thread as the doors ready it.
    std::shared_ptr<PreparedCall> prepared = readied ? prepareCall(call, CallOrigin::Tcp) : nullptr;
    if (prepared) prepared->run();
    Outcome o;
    const double started = threadCpuMs();
    try {
      const RunPrepared readied(prepared);
      engine.functions().execute(call, CallOrigin::Tcp);
    } catch (const std::exception& e) {
      o.refused = true;
      o.answer = e.what();
    }
    QCoreApplication::processEvents();
    o.guiMs = threadCpuMs() - started;
    prepared.reset();
    settle();
    QFile::remove(file);
    return o;
  };

  std::vector<double> keptMs, refusedMs;
  for (int i = 0; i < accepted; ++i) {
    const Outcome o = import();
    std::printf("import %d: %s, GUI thread %.1f ms%s%s\n", round, o.refused ? "refused" : "kept",
                o.guiMs, o.refused ? ": " : "", o.answer.substr(0, 160).c_str());
    (o.refused ? refusedMs : keptMs).push_back(o.guiMs);
  }
  // The bound holds what the store holds now: the next all-new imports
  // would give up the operator's recent states.
  setCheckpointBytes(checkpointStoreBytes() + 65536);
  for (int i = 0; i < refused; ++i) {
    const Outcome o = import();
    std::printf("import %d: %s, GUI thread %.1f ms%s%s\n", round, o.refused ? "refused" : "kept",
                o.guiMs, o.refused ? ": " : "", o.answer.substr(0, 160).c_str());
    (o.refused ? refusedMs : keptMs).push_back(o.guiMs);
  }
  // The same refused, read by the call itself (a caller whose door readies
  // nothing, or with too many readied calls waiting).
  readied = false;
  std::vector<double> readHereMs;
  for (int i = 0; i < refused; ++i) {
    const Outcome o = import();
    std::printf("import %d, read by the call: %s, GUI thread %.1f ms\n", round,
                o.refused ? "refused" : "kept", o.guiMs);
    if (o.refused) readHereMs.push_back(o.guiMs);
  }
  const double kept = keptMs.empty() ? 0 : bench::median(keptMs);
  const double no = refusedMs.empty() ? 0 : bench::median(refusedMs);
  std::printf(
      "remote import of 50,000 all-new rows, GUI thread CPU: kept %.1f ms (%zu), refused %.1f ms "
      "(%zu), refused / kept %.2f (target < 0.25)\n",
      kept, keptMs.size(), no, refusedMs.size(), kept > 0 ? no / kept : 0.0);
  const double here = readHereMs.empty() ? 0 : bench::median(readHereMs);
  std::printf("  read by the call itself and refused %.1f ms (%zu), refused / kept %.2f\n", here,
              readHereMs.size(), kept > 0 ? here / kept : 0.0);
  keepOperatorsLatestStates(false);
  waitForCheckpoints();
  setRemoteEditing({});
  modules.stop();
  return 0;
}
