/*
 * Connects the OMT parts to the application in init and disconnects them in shutdown. init
 * registers the input type, functions, source list and sender statistics, then creates the output
 * controller and a timer that repeats the tally update. The controller is the Qt context of the
 * tally connections and the parent of the timer, so deleting it ends both.
 */
#include "outputs/netvideo/omt/omt_module.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include "app/registries/menu_sources.h"
#include "app/registries/net_sender_stats.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_manager.h"
#include "engine/switching/switcher.h"
#include "outputs/netvideo/netout/engine_services.h"
#include "outputs/netvideo/netout/output_controller.h"
#include "outputs/netvideo/omt/omt_discovery.h"
#include "outputs/netvideo/omt/omt_functions.h"
#include "outputs/netvideo/omt/omt_loader.h"
#include "outputs/netvideo/omt/omt_sender.h"
#include "outputs/netvideo/omt/omt_source.h"
#include "state/input_state.h"
#include "state/test_hooks.h"

namespace brv::omt {

namespace {

QTimer* tallyTimer = nullptr;
netout::OutputController* controller = nullptr;

}  // namespace

void refreshTally(Engine& engine) {
  const auto& program = engine.switcher().programTally();
  const auto& preview = engine.switcher().previewTally();
  for (const InputState& in : std::as_const(Store::get().production.inputs)) {
    if (in.type != "OMT" || !in.virtualOf.empty()) continue;
    // The cast gives null when the input has no source at the moment or one of another type.
    auto* source = dynamic_cast<OmtSource*>(engine.sources().source(in.key));
    if (source) source->setTally(program.count(in.key) > 0, preview.count(in.key) > 0);
  }
}

void init(ModuleContext& context) {
  Engine& engine = context.engine;
  context.sourceTypes.add({"OMT", std::nullopt, [](const InputState& in) -> std::unique_ptr<Source> {
                             // An input that carries a desktopSourceId gets no source from this
                             // factory.
                             if (!in.source.desktopSourceId.value_or("").empty()) return nullptr;
                             return std::make_unique<OmtSource>(in);
                           }});
  context.addFunctions("OMT", functionDefs());
  MenuSources::omtSources() = [] { return omtSources(); };
  TestOperations::add("omtSources", [](const QVariantList&) {
    QJsonArray list;
    for (const std::string& name : omtSources()) list.append(QString::fromStdString(name));
    return QVariant(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
  });
  // The library is loaded here if nothing asked for it earlier; a failure is only logged, and the
  // rest of init still runs.
  if (!lib()) qWarning().noquote() << "OMT:" << QString::fromStdString(status().error);
  omtSources();  // discovery starts now, so the list is ready when asked

  AudioEngine* audio = engine.audioEngine();
  controller = new netout::OutputController(
      &engine, "omt", netout::Proto::Omt,
      [audio](const netout::SenderPlan& plan, std::string* error) { return makeSender(plan, error, audio); },
      omtAvailable, netout::engineServices(engine));
  // Reads the global at each call instead of capturing the pointer, which would dangle once
  // shutdown has deleted the controller.
  NetSenderStatsSlots::omt() = [] { return controller ? controller->stats() : std::vector<NetSenderStats>{}; };

  QObject::connect(&engine, &Engine::tallyChanged, controller, [&engine] { refreshTally(engine); });
  tallyTimer = new QTimer(controller);
  // The signal covers changes; the timer also reaches sources created since then, within about 500
  // ms.
  QObject::connect(tallyTimer, &QTimer::timeout, controller, [&engine] { refreshTally(engine); });
  tallyTimer->start(500);
  // Stops the timer and joins the discovery thread while the application object still exists.
  if (auto* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, tallyTimer, [] {
      if (tallyTimer) tallyTimer->stop();
      stopDiscovery();
    });
}

const netout::OutputController* outputController() { return controller; }

void shutdown() {
  delete controller;  // and its timer
  controller = nullptr;
  tallyTimer = nullptr;
  MenuSources::omtSources() = nullptr;
  NetSenderStatsSlots::omt() = nullptr;
  // The replacement answers with an empty list; the operation added by init would start discovery
  // again.
  TestOperations::add("omtSources", [](const QVariantList&) { return QVariant(QString("[]")); });
  // Comes after the list hooks are gone, since a call to omtSources through them would start the
  // thread anew.
  stopDiscovery();
}

}  // namespace brv::omt
