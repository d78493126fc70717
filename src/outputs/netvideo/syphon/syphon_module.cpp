/*
 * Connects Syphon inputs and outputs to the engine and gives their lists as JSON to the test
 * operations. init() starts the platform, adds the source type and the test operations, and
 * creates the one output controller, which stays until shutdown() deletes it. Inputs are made
 * later, on demand, by the registered factory.
 */
#include "outputs/netvideo/syphon/syphon_module.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "engine/engine.h"
#include "engine/module.h"
#include "outputs/netvideo/netout/engine_services.h"
#include "outputs/netvideo/netout/output_controller.h"
#include "outputs/netvideo/syphon/syphon_sender.h"
#include "outputs/netvideo/syphon/syphon_servers.h"
#include "outputs/netvideo/syphon/syphon_source.h"
#include "state/test_hooks.h"

namespace brv::syphon {

namespace {

netout::OutputController* controller = nullptr;

QVariant compact(const QJsonArray& array) {
  return QVariant(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

// servers() leaves out descriptions without a UUID. `id` is the text that parseTarget splits back
// into its three parts.
QVariant serversJson() {
  QJsonArray list;
  for (const Server& s : servers())
    list.append(QJsonObject{{"app", QString::fromStdString(s.app)},
                            {"id", QString::fromStdString(targetId(s))},
                            {"label", QString::fromStdString(displayName(s))},
                            {"name", QString::fromStdString(s.name)},
                            {"uuid", QString::fromStdString(s.uuid)}});
  return compact(list);
}

QVariant outputsJson() {
  QJsonArray list;
  // qint64 is spelled out because std::int64_t can be `long`, for which QJsonValue's constructors
  // are ambiguous.
  for (const OutputStat& o : outputStats())
    list.append(QJsonObject{{"clients", o.clients},
                            {"dropped", qint64(o.dropped)},
                            {"fps", o.fps},
                            {"frames", qint64(o.frames)},
                            {"name", QString::fromStdString(o.name)}});
  return compact(list);
}

}  // namespace

void init(ModuleContext& context) {
  platform();  // the directory listens from now on
  // Without a platform that shares pictures, Syphon inputs (of presets made
  // elsewhere) keep the built-in card and their settings.
  context.sourceTypes.add({"Syphon", std::nullopt, [](const InputState& in) -> std::unique_ptr<Source> {
                             // Asked for each new input rather than once in init(), so a platform
                             // put in later by setPlatform counts.
                             if (!platform().available(nullptr)) return nullptr;
                             return makeInput(in);
                           }});
  TestOperations::add("syphonServers", [](const QVariantList&) { return serversJson(); });
  TestOperations::add("syphonOutputs", [](const QVariantList&) { return outputsJson(); });
  controller = new netout::OutputController(&context.engine, "syphon", netout::Proto::Syphon, makeSender,
                                            outputsAvailable, netout::engineServices(context.engine));
}

// Null before init() and after shutdown().
const netout::OutputController* outputController() { return controller; }

void shutdown() {
  delete controller;
  controller = nullptr;
  // From here on the answer is an empty JSON array, given without asking the platform or the
  // senders.
  TestOperations::add("syphonServers", [](const QVariantList&) { return QVariant(QString("[]")); });
  TestOperations::add("syphonOutputs", [](const QVariantList&) { return QVariant(QString("[]")); });
}

}  // namespace brv::syphon
