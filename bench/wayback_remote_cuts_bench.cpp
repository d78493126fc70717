// What a controller's burst of small changes costs the GUI thread while
// the way back weighs each of them: 2,000 remote cuts (the preview and the
// program swapped, as OSC's /brv/cut does) of the 20 MB show, one after the
// other as the OSC door runs them, with the way back far from its bound and
// with it at its bound (twelve all-new 50,000-row rundowns of the
// operator's, each kept in a checkpoint): the time until the last is
// answered, the GUI thread's processor time, and how many were refused.
// At the bound the operator's states beyond the newest ten are old (the
// recent window set to nothing), so the cuts are kept by giving those up;
// then the same with every state recent, where the cuts are refused.
//
//     ./build/bench/wayback_remote_cuts_bench [--cuts N]
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "app/call_turns.h"
#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/paths.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "big_show.h"
#include "state/api_refusal.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point at) {
  return std::chrono::duration<double, std::milli>(Clock::now() - at).count();
}

void cuts(const char* what, int count) {
  brv::Store& store = brv::Store::get();
  {
    // The operator acts: the first cut keeps a checkpoint, as after any act.
    const brv::OperatorEdits byTheOperator;
    store.update([](brv::ProductionState& p) { p.inputs[0].title += "."; }, true);
  }
  brv::waitForCheckpoints();
  int refused = 0;
  std::string firstRefusal;
  const double cpu = brv::threadCpuMs();
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    const brv::RemoteEdits byACaller(brv::CallOrigin::Osc);
    const brv::TurnsOf caller("127.0.0.1");
    try {
      store.update([](brv::ProductionState& p) { std::swap(p.preview, p.active); }, true);
    } catch (const brv::ApiRefusal& e) {
      if (refused++ == 0) firstRefusal = e.what();
    }
  }
  const double ms = msSince(start);
  const double cpuMs = brv::threadCpuMs() - cpu;
  brv::waitForCheckpoints();
  std::printf(
      "%-34s %d cuts answered in %8.1f ms (GUI CPU %8.1f ms, %.3f ms a cut), %d refused; "
      "the way back %.1f MB\n",
      what, count, ms, cpuMs, cpuMs / count, refused,
      static_cast<double>(brv::checkpointStoreBytes()) / 1e6);
  if (!firstRefusal.empty()) std::printf("  the first refused: %s\n", firstRefusal.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int count = 2000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--cuts") == 0) count = std::max(1, std::atoi(argv[++i]));
  QCoreApplication app(argc, argv);
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
  });
  QTemporaryDir dir;
  brv::Paths::setDataDirOverride(dir.path());
  brv::CredentialStore::setChoice(brv::CredentialStore::Choice::FileOnly);
  brv::resetCheckpoints();
  brv::Store& store = brv::Store::get();
  store.production = brv::test::twentyMegabyteShow();
  store.production.preview = store.production.inputs[1].key;
  store.production.active = store.production.inputs[2].key;
  brv::keepOperatorsLatestStates(true);
  brv::setRemoteEditing([] { return true; });

  cuts("far from the bound", count);

  // Twelve all-new rundowns of the operator's, each kept in a checkpoint
  // by a remote caller's change after it; then the bound at what they take.
  nlohmann::json rows = store.production.ext["rundown"]["segments"];
  for (int r = 0; r < 12; ++r) {
    for (nlohmann::json& row : rows) row["notes"] = "import " + std::to_string(r);
    {
      const brv::OperatorEdits byTheOperator;
      store.update([&rows](brv::ProductionState& p) { p.ext.write("rundown")["segments"] = rows; },
                   true);
    }
    {
      const brv::RemoteEdits byACaller(brv::CallOrigin::Tcp);
      store.update([](brv::ProductionState& p) { p.tbar = p.tbar > 0.5 ? 0.25 : 0.75; }, true);
    }
    brv::waitForCheckpoints();
  }
  brv::setCheckpointBytes(brv::checkpointStoreBytes());
  brv::setOperatorsRecentWindow(std::chrono::seconds(0));
  cuts("at the bound, older states to give", count);
  brv::setOperatorsRecentWindow(std::chrono::minutes(30));
  cuts("at the bound, every state recent", count);
  brv::setRemoteEditing({});
  brv::keepOperatorsLatestStates(false);
  return 0;
}
