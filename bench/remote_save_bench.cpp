// What a remote caller's SavePreset of a 20 MB show (90 inputs, a 50,000-row
// rundown, an input and a stream destination holding secrets) costs the GUI
// thread, and the time until its file is written, after each kind of act:
// none, one input renamed, one rundown row edited. The call runs as the TCP
// and HTTP doors run it (answered once the file is written), into the
// presets folder; the copy a whole-show save took on the GUI thread before
// (the show copied, its addresses and secrets kept) is timed beside it.
// With `--format zaro` the save is to the zAro format, and what is timed
// beside it is what that save made on the GUI thread before: the show
// copied, its addresses revealed and its document made.
//
// Run by hand: ./build/bench/remote_save_bench [--rounds N] [--format zaro]
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/background_free.h"
#include "app/credentials/credential_store.h"
#include "app/later_answer.h"
#include "app/paths.h"
#include "app/preset_save_copy.h"
#include "app/preset_secrets.h"
#include "app/presets.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "bench_main.h"
#include "big_show.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "interop/zaro/preset_file.h"
#include "interop/zaro/zaro_module.h"
#include "state/function_call.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point at) {
  return std::chrono::duration<double, std::milli>(Clock::now() - at).count();
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 10;
  bool zaro = false;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--format") == 0)
      zaro = std::strcmp(argv[++i], "zaro") == 0;
  QCoreApplication app(argc, argv);
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
  });
  QTemporaryDir dir;
  brv::Paths::setDataDirOverride(dir.path());
  brv::CredentialStore::setChoice(brv::CredentialStore::Choice::FileOnly);
  brv::resetCheckpoints();
  brv::Presets& presets = brv::Presets::get();
  brv::Presets::EngineLink::Handler handler;
  brv::Presets::EngineLink link;
  link.addHandler = [&handler](brv::Presets::EngineLink::Handler h) { handler = std::move(h); };
  link.tryExecute = [](const brv::FunctionCall&, std::string*) { return true; };
  link.remoteCall = [] { return true; };
  link.callOrigin = [] { return brv::CallOrigin::Tcp; };
  presets.init(link);

  brv::Store& store = brv::Store::get();
  if (zaro) {
    brv::ModuleContext context{store, brv::Engine::get(), brv::Engine::get().sourceTypes()};
    brv::zaro::init(context);
  }
  brv::bench::phase("making the 20 MB show");
  store.production = brv::test::twentyMegabyteShow();
  brv::InputState camera;
  camera.key = "camera-with-secret";
  camera.type = "Stream";
  camera.title = "Camera";
  camera.source.srt.emplace();
  camera.source.srt->passphrase = "a pass phrase";
  store.production.inputs.push_back(camera);
  brv::StreamDestination destination;
  destination.url = "rtmp://ingest.example.invalid/live";
  destination.key = "a stream key";
  store.production.streamingDestinations = {destination};

  const QString folder = brv::Presets::remoteSaveFolders().first() + "/remote-save-bench-" +
                         QUuid::createUuid().toString(QUuid::Id128);
  QDir().mkpath(folder);
  const std::string file = (folder + (zaro ? "/show.zaro" : "/show.brvp")).toStdString();
  std::printf("show: %zu inputs, %d rundown rows; saved to %s\n", store.production.inputs.size(),
              brv::test::kBigShowRows, file.c_str());

  // One remote save as the doors run it: the GUI thread's time in the call,
  // then the time until its answer (the file written).
  const auto save = [&](double& guiMs, double& writtenMs) {
    std::shared_ptr<brv::LaterAnswer> later;
    const auto t0 = Clock::now();
    {
      brv::LaterAnswers answers("SavePreset");
      handler("SavePreset", brv::makeCall("SavePreset", "", file));
      later = answers.take();
    }
    guiMs = msSince(t0);
    std::optional<std::string> answer;
    if (later) later->whenDone([&answer](const std::string& error) { answer = error; });
    while (later && !answer) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    writtenMs = msSince(t0);
    if (answer && !answer->empty()) std::fprintf(stderr, "SavePreset: %s\n", answer->c_str());
  };
  // The copy the save took on the GUI thread before: the whole show.
  const auto wholeCopy = [&] {
    const auto t0 = Clock::now();
    brv::ProductionState p = store.production;
    brv::revealAddresses(p);
    if (zaro) {
      const QString xml = brv::zaro::presetXml(p, true);
      if (xml.isEmpty()) std::fprintf(stderr, "no document\n");
    } else {
      brv::keepPresetSecrets(p, brv::CredentialStore::get(), brv::SecretShelf::Preset, true);
    }
    const double ms = msSince(t0);
    brv::freeValueInBackground(std::move(p));
    return ms;
  };

  double gui = 0, written = 0;
  brv::bench::phase("the first remote save");
  save(gui, written);
  std::printf("first remote save (nothing shared yet): GUI thread %.2f ms, written after %.1f ms\n",
              gui, written);
  struct Act {
    const char* name;
    std::function<void(brv::ProductionState&, int)> change;
  } const acts[] = {
      {"nothing changed", [](brv::ProductionState&, int) {}},
      {"one input renamed",
       [](brv::ProductionState& p, int n) {
         p.inputs[std::size_t(n % 90)].title = "renamed " + std::to_string(n);
       }},
      {"one rundown row edited",
       [](brv::ProductionState& p, int n) {
         p.ext.write("rundown")["segments"][std::size_t(n * 977 % 50000)]["name"] =
             "edited " + std::to_string(n);
       }},
  };
  int n = 0;
  for (const Act& act : acts) {
    std::vector<double> guiMs, writtenMs, beforeMs, inputs, pieces;
    for (int r = 0; r < rounds; ++r) {
      brv::bench::phase("remote save " + std::to_string(r + 1) + " of " + std::to_string(rounds) +
                        " after " + act.name);
      store.update([&](brv::ProductionState& p) { act.change(p, ++n); }, true);
      beforeMs.push_back(wholeCopy());
      const std::size_t inputsBefore = brv::presetSaveInputsCopied();
      const std::size_t piecesBefore = brv::presetSavePiecesCopied();
      save(gui, written);
      guiMs.push_back(gui);
      writtenMs.push_back(written);
      inputs.push_back(double(brv::presetSaveInputsCopied() - inputsBefore));
      pieces.push_back(double(brv::presetSavePiecesCopied() - piecesBefore));
    }
    std::printf(
        "remote save after %s: GUI thread median %.2f ms (max %.2f), copied %.0f inputs and "
        "%.0f rundown chunks; %s before: median %.2f ms (max %.2f); written "
        "after median %.1f ms\n",
        act.name, percentile(guiMs, 0.5), percentile(guiMs, 1.0), percentile(inputs, 0.5),
        percentile(pieces, 0.5),
        zaro ? "the copy and document made on the GUI thread" : "the whole copy taken",
        percentile(beforeMs, 0.5), percentile(beforeMs, 1.0), percentile(writtenMs, 0.5));
  }
  QDir(folder).removeRecursively();
  return 0;
}
