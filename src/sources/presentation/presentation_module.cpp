#include "sources/presentation/presentation_module.h"

#include <QDir>
#include <QFile>
#include <QVariant>
#include <QtDebug>

#include "app/open_undo.h"
#include "app/presets.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "engine/inputs/remote_source_checks.h"
#include "engine/module.h"
#include "engine/sources/source_manager.h"
#include "engine/sources/source_registry.h"
#include "sources/presentation/deck_files.h"
#include "sources/presentation/pptx/pptx_render.h"
#include "sources/presentation/presentation_source.h"
#include "sources/presentation/presenter_view_source.h"
#include "sources/presentation/remote_deck_room.h"
#include "sources/presentation/slide_loader.h"
#include "sources/presentation/telestrator_source.h"
#include "state/input_origin.h"
#include "state/input_state.h"
#include "state/test_hooks.h"

namespace brv::presentation {

namespace {

constexpr const char* kDeckRefused = "Unable to open the presentation";

// A remote caller's deck: a regular file it may read, absolute, with a deck
// suffix; checked before any converter can run on it.
std::optional<std::string> remoteDeckRefusal(const InputSource& source) {
  const QString path = QString::fromStdString(source.path.value_or(std::string()));
  const PathCheck check = checkPathForReading(path, PathCaller::Remote);
  if (!check.ok() || !isDeckSuffix(check.path) || !isDeckSuffix(path)) {
    qWarning().noquote() << "AddInput of a presentation refused:"
                         << (check.ok() ? QString("not a presentation file") : check.refusal);
    return std::string(kDeckRefused);
  }
  return std::nullopt;
}

// The cache folders the remote callers' decks of the production on air
// convert into.
QStringList remoteDeckFoldersOnAir() {
  QStringList folders;
  const QString root = cacheRoot();
  for (const InputState& in : Store::get().production.inputs.list()) {
    if ((in.type != "PowerPoint" && in.type != "PDF") || !inputOrigin(in.source).remote()) continue;
    QFile deck(QString::fromStdString(in.source.path.value_or(std::string())));
    if (deck.open(QIODevice::ReadOnly))
      folders << cacheFolderForOpenFile(deck.fileName(), deck.handle(), root);
  }
  return folders;
}

QMetaObject::Connection& showTakenBack() {
  static QMetaObject::Connection connection;
  return connection;
}

}  // namespace

void init(ModuleContext& context) {
  // A show the program kept taken back (the operator's Undo of a remote
  // caller's open) leaves the remote callers' conversions that the show on
  // air does not use: they go now, not when the bound is reached.
  showTakenBack() = QObject::connect(&Presets::get(), &Presets::loaded, [] {
    if (restoringKeptShow()) removeUnusedRemoteDeckFolders(cacheRoot(), remoteDeckFoldersOnAir());
  });
  const auto deck = [](const InputState& in) -> std::unique_ptr<Source> {
    return std::make_unique<PresentationSource>(in);
  };
  context.sourceTypes.add({"PowerPoint", std::nullopt, deck});
  context.sourceTypes.add(
      {"PDF", SourceCap::Video | SourceCap::Playable | SourceCap::Items | SourceCap::FileTitle, deck});
  context.sourceTypes.add({"Telestrator", std::nullopt, [](const InputState& in) {
                             return std::make_unique<TelestratorSource>(in);
                           }});
  SourceManager& sources = context.sources();
  context.sourceTypes.add({"PresenterView", std::nullopt, [&sources](const InputState& in) {
                             return std::make_unique<PresenterViewSource>(in, sources);
                           }});
  addRemoteSourceCheck("PowerPoint", remoteDeckRefusal);
  addRemoteSourceCheck("PDF", remoteDeckRefusal);
  context.addFunctions("Input", telestratorFunctions());
  installPptxQuitGuard();
  TestOperations::add("renderPptx", [](const QVariantList& a) {
    QString error;
    const QString dir = a.value(1).toString();
    if (!renderPptxSlides(a.value(0).toString(), dir, &error)) return QVariant(error.isEmpty() ? "failed" : error);
    return QVariant(QString("ok %1").arg(slideFiles(dir).size()));
  });
}

void shutdown() {
  QObject::disconnect(showTakenBack());
  removeRemoteSourceCheck("PowerPoint");
  removeRemoteSourceCheck("PDF");
  joinLoaders();
}

}  // namespace brv::presentation
