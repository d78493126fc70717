#include "workspace/history/history_module.h"

#include <QTimer>
#include <memory>

#include "app/call_turns.h"
#include "app/later_answer.h"
#include "app/open_undo.h"
#include "app/presets.h"
#include "app/remote_notices.h"
#include "app/store.h"
#include "app/wayback/history.h"
#include "app/wayback/room.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/api_error.h"

namespace brv::workspace::history {
namespace {

struct Running {
  std::unique_ptr<HistoryStore> store;
  QTimer* timer = nullptr;
  QMetaObject::Connection changed, loaded;
  int opening = 0;
  int change = 0;
  int turnWriter = 0;
  int keeper = 0;
};

Running& running() {
  static Running r;
  return r;
}

std::unique_ptr<BackgroundWriter>& nextWriter() {
  static std::unique_ptr<BackgroundWriter> w;
  return w;
}

}  // namespace

void useWriter(std::unique_ptr<BackgroundWriter> writer) { nextWriter() = std::move(writer); }

void init(ModuleContext& context) {
  Running& r = running();
  r.store =
      std::make_unique<HistoryStore>(nextWriter() ? std::move(nextWriter()) : makeThreadWriter());
  setHistoryStore(r.store.get());
  HistoryStore* store = r.store.get();
  Engine* engine = &context.engine;

  FunctionDef snapshot;
  snapshot.name = "PresetSnapshot";
  snapshot.help =
      "Save a version of the current production to the Preset History. Value = optional note.";
  snapshot.parameters = {"Value"};
  snapshot.owner = "workspace_history";
  snapshot.handler = [](Engine& engine, const CallArgs& args) {
    HistoryStore* running = historyStore();
    if (!running) throw ApiError("The preset history is not running");
    // A remote caller's versions are pruned among themselves only.
    const std::string note = args.value.empty() ? "Function" : args.value;
    const VersionAuthor author = engine.functions().origin().remote() ? VersionAuthor::RemoteCaller
                                                                      : VersionAuthor::Operator;
    // A caller that can wait off the GUI thread has its answer when the
    // version is written.
    if (const std::shared_ptr<LaterAnswer> later = laterAnswer("PresetSnapshot")) {
      running->saveVersionAnswering(note, true, author, later);
      return;
    }
    running->saveVersionNow(note, true, author);
  };
  // The Value is a note; each call writes a version of the history's naming.
  snapshot.paths = {writesUnnamedInto("preset history version", &historyRoot)};
  context.addFunctions("Preset", {snapshot});

  r.timer = new QTimer(engine);
  store->setLastAutoCheck(engine->wallMs());
  QObject::connect(r.timer, &QTimer::timeout, engine,
                   [store, engine] { store->autoCheck(engine->wallMs()); });
  r.timer->start(15000);
  r.changed =
      QObject::connect(&context.store, &Store::changed, engine, [store](const StoreChange& change) {
        if (!change.runTimeOnly()) store->onProductionChanged();
      });
  r.loaded =
      QObject::connect(&Presets::get(), &Presets::loaded, engine, [store] { store->onLoaded(); });
  // The version before a remote caller's open takes the parts of the show
  // on air before the open replaces it.
  r.opening = addRemoteOpeningListener([store] { store->onRemoteOpening(); });
  // A remote caller's next heavy call waits for the versions this one left.
  r.turnWriter =
      addTurnWriter([store](std::function<void()> done) { store->whenWritten(std::move(done)); });
  // A remote caller's change that would need a version waits for room.
  r.keeper = addWayBackKeeper([store](WayBackChange change) { return store->bytesBefore(change); });
  // The operator's setting as it was, in a line of its own.
  r.change = addRemoteChangeListener([store](const std::string& what) {
    store->saveVersion("Before a remote caller's change of " + what, true, VersionAuthor::ByEdits);
  });
}

void shutdown() {
  Running& r = running();
  QObject::disconnect(r.changed);
  QObject::disconnect(r.loaded);
  removeRemoteOpeningListener(r.opening);
  removeRemoteChangeListener(r.change);
  removeTurnWriter(r.turnWriter);
  removeWayBackKeeper(r.keeper);
  delete r.timer;
  r.timer = nullptr;
  setHistoryStore(nullptr);
  r.store.reset();
}

}  // namespace brv::workspace::history
