#include "app/presets.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "app/atomic_file.h"
#include "app/background_free.h"
#include "app/blobs_read_ahead.h"
#include "app/blobs_twin.h"
#include "app/bundle/bundle_reader.h"
#include "app/bundle/bundle_writer.h"
#include "app/call_turns.h"
#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/give_back_memory.h"
#include "app/gui_thread.h"
#include "app/later_answer.h"
#include "app/open_undo.h"
#include "app/operator_copies.h"
#include "app/paths.h"
#include "app/prepared_calls.h"
#include "app/preset_document.h"
#include "app/preset_secrets.h"
#include "app/queued_call.h"
#include "app/recent_presets.h"
#include "app/remote_disk_room.h"
#include "app/remote_import.h"
#include "app/remote_write.h"
#include "app/safe_path.h"
#include "app/startup/instance_slot.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/last_preset_places.h"
#include "app/wayback/refused_opens.h"
#include "app/wayback/room.h"
#include "app/wayback/show_identity.h"
#include "app/wayback/show_makers.h"
#include "app/wayback/show_parts.h"
#include "app/wayback/wayback_store.h"
#include "state/api_error.h"
#include "state/api_refusal.h"
#include "state/defaults.h"
#include "state/held_bytes.h"
#include "state/streaming_profiles.h"

namespace brv {

namespace {

// Names the copy that is held until the operator opens or deletes it.
QString heldCopyNotePath() { return Paths::dataDir() + "/last-recovered.held"; }

bool isBundlePath(const QString& path) { return path.endsWith(".brvpz", Qt::CaseInsensitive); }

// The preset name of a path: its file name without the last extension.
std::string presetNameOf(const QString& path) {
  return QFileInfo(path).completeBaseName().toStdString();
}

// A remote caller's file (`remoteFolders` set) is judged as it is opened
// and read from that descriptor, so a name swapped for a link after its
// check reads nothing outside the folders.
std::string readPresetText(const QString& path, const std::optional<QStringList>& remoteFolders) {
  QString reason;
  const std::optional<QByteArray> bytes =
      remoteFolders ? readRemoteFile(path, *remoteFolders, kMaxPresetBytes, &reason)
                    : readRegularFile(path, kMaxPresetBytes, &reason);
  if (bytes) return bytes->toStdString();
  qWarning("Unable to open %s: %s", qPrintable(path), qPrintable(reason));
  if (reason.startsWith("too large"))
    throw std::runtime_error("Unable to open " + path.toStdString() +
                             ": the file is larger than a preset can be (64 MiB)");
  throw std::runtime_error("Unable to open " + path.toStdString());
}

// The document of a preset file, its failure logged as the open logs it;
// a bundle's media are unpacked within `limits`.
PresetDocument readPresetFile(const QString& path, bool asLast,
                              const bundle::BundleLimits& limits = {}) {
  const std::string text = isBundlePath(path) ? bundle::readBundle(path, limits)
                                              : readPresetText(path, limits.readFolders);
  try {
    return readPresetDocument(text, asLast);
  } catch (const std::exception& e) {
    qWarning("%s: %s", qPrintable(path), e.what());
    throw;
  }
}

// The Last Preset's file, read as an open of the Last Preset reads it.
PresetDocument readLastPresetFile(const QString& path) { return readPresetFile(path, true); }

// The document the secrets of a Last Preset read from `place` are
// restored for, and the shelf they are under: a state's are under its own
// references, as a checkpoint's are.
SecretShelf lastPresetShelf(const LastPresetPlace& place) {
  return place.kind == LastPresetPlace::Kind::File ? SecretShelf::LastPreset : SecretShelf::Preset;
}

// A path a remote caller gave: clean, absolute text (refused without
// echoing it, since it may hold control characters).
void requireCleanRemotePath(const QString& path) {
  if (!isCleanPathText(path) || !QDir::isAbsolutePath(path))
    throw ApiError("Not a valid file path: give the absolute path of a preset file");
}

// The named functions write and read only preset files, so a remote caller
// cannot make them overwrite or read any other file of the user.
void requirePresetFileName(const QString& path) {
  if (path.endsWith(".brvp", Qt::CaseInsensitive) || isBundlePath(path) || Presets::formatFor(path))
    return;
  throw ApiError("Not a preset file: " + path.toStdString());
}

// A preset read and parsed ahead of its open, with the modules' blobs it
// holds read as the modules would read them once it is installed.
struct PresetReadAhead {
  PresetDocument document;
  BlobsRead blobs;
  // The show in the way back's parts, for its first take once installed,
  // whose blobs are the twin of the writers that copy the show
  // (app/blobs_twin.h).
  std::shared_ptr<const WaybackPrepared> wayback;
  // The surface of the remote caller the production markers marked it for.
  std::optional<CallOrigin::Surface> markedFor;
  // Where a Last Preset was read from.
  LastPresetOpened last;
  // For a remote caller's open: the parts of the show the way back did not
  // count where it was read, what the open brings at least.
  std::optional<std::vector<std::pair<std::string, std::int64_t>>> lacking;
};

// A remote caller's production is marked as its items before the blobs are
// read, as the install marks it: what is read ahead then carries the same
// authors as the blob it was read from.
std::shared_ptr<PresetReadAhead> readAhead(PresetDocument document, const BlobsReading& readBlobs,
                                           const ProductionMarker& markRemote = {},
                                           CallOrigin author = CallOrigin::Remote) {
  auto read = std::make_shared<PresetReadAhead>();
  if (markRemote) {
    markRemote(document.production, author);
    read->markedFor = author.surface();
  }
  read->blobs = readBlobs(document.production);
  // Measured here, off the GUI thread: once the show is replaced, Undo's
  // budget counts its inputs and blobs from these figures while they are
  // as opened.
  (void)heldBytes(document.production);
  read->wayback = prepareWaybackParts(document.production);
  read->document = std::move(document);
  return read;
}

// A remote caller's open of a plain preset file, read and parsed on the
// preparing thread before the call runs. Only a file the call would read is
// read: what the named function would refuse, and bundles and foreign
// formats (whose readers write media or change the settings as they read),
// are left to the call itself.
std::shared_ptr<PreparedCall> prepareRemoteOpen(const FunctionCall& call, CallOrigin origin) {
  const QString path = QString::fromStdString(call.value());
  const auto plainPreset = [](const QString& file) {
    return file.endsWith(".brvp", Qt::CaseInsensitive) && !Presets::formatFor(file);
  };
  if (!origin.remote() || path.isEmpty() || !isCleanPathText(path) || !QDir::isAbsolutePath(path) ||
      !plainPreset(path))
    return nullptr;
  // Nothing is read for an open the way back refuses before it reads: the
  // store shut or without room, or the file one the bound refused before.
  if (wayBackStateLost() || openRefusedBefore(path) ||
      !wayBackRoomRefusal(WayBackChange::Open).isEmpty())
    return nullptr;
  // Held to the same folders as the call itself: a file the call would
  // refuse is never read ahead of it.
  const QStringList folders = Presets::remoteOpenFolders();
  const PathCheck check = checkRemotePath(path, PathAccess::Read, folders);
  if (!check.ok() || !plainPreset(check.path)) return nullptr;
  // The file is read later on another thread: it is judged again there as
  // it is opened, and read from that descriptor.
  bundle::BundleLimits limits;
  limits.readFolders = folders;
  // What the show brings at least is named there too, against the store as
  // it stands, so that an open the bound refuses is refused before the GUI
  // thread takes anything of it (app/wayback/refused_opens.h).
  return std::make_shared<PreparedCall>(
      "OpenPreset", call.value(),
      [file = check.path, limits, readBlobs = blobReadersNow(), mark = remoteProductionMarkingNow(),
       origin, kept = waybackStore()] {
        std::shared_ptr<PresetReadAhead> read =
            readAhead(readPresetFile(file, false, limits), readBlobs, mark, origin);
        read->lacking = waybackLackingOf(*read->wayback, *kept);
        return std::any(std::move(read));
      });
}

// True when `path` names a file directly inside, or below, one of the
// folders; links in its folder are followed before comparing.
bool insideFolders(const QString& path, const QStringList& folders) {
  const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
  if (parent.isEmpty()) return false;
  for (const QString& folder : folders) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (!root.isEmpty() && (parent == root || parent.startsWith(root + QLatin1Char('/'))))
      return true;
  }
  return false;
}

// Makes the folder a save into the presets folder writes to, when it is
// missing: a new user's home has no Documents/Brivane until the first save.
// Folders elsewhere are never made here.
// The presets folder itself is made by name; the folders below it within
// it as it stands open, so a folder swapped for a link meanwhile has none
// made where the link leads.
void makeMissingSaveFolder(const QString& path, const QStringList& saveFolders) {
  const QString folder = QFileInfo(path).absolutePath();
  if (QFileInfo(folder).isDir() || !insideRemoteFolders(path, saveFolders)) return;
  for (const QString& root : saveFolders)
    if ((folder == root || folder.startsWith(root + QLatin1Char('/'))) && !QFileInfo::exists(root))
      QDir().mkpath(root);
  if (QString why; !makeRemoteFolder(folder, saveFolders, &why))
    qWarning("Unable to make the folder %s: %s", qPrintable(folder), qPrintable(why));
}

// The references of a document written from the live production become
// the production's own; a whole address moves to its new reference on the
// address shelf. The steps run on a copy of the show's rest and of the
// inputs that may hold secrets (the others are walked by none of them, so
// the references line up), and only the inputs they changed are written
// back: the others keep their revisions, by which the way back and the
// next save share them.
void adoptSecretRefs(const ProductionState& written, ProductionState& live) {
  ProductionState small = copyWithoutInputsAndBlobs(live);
  const ProductionInputs& inputs = live.inputs;
  std::vector<std::size_t> at;
  std::vector<InputState> withSecrets;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (inputMayHoldSecrets(inputs.list()[i])) {
      at.push_back(i);
      withSecrets.push_back(inputs.list()[i]);
    }
  small.inputs = std::move(withSecrets);
  revealAddresses(small);
  copySecretRefs(written, small);
  shelveAddresses(small);
  const std::vector<InputState>& adopted = std::as_const(small.inputs).list();
  for (std::size_t k = 0; k < at.size(); ++k)
    if (!(adopted[k] == inputs.list()[at[k]])) live.inputs[at[k]] = adopted[k];
  if (small.streamingDestinations != live.streamingDestinations)
    live.streamingDestinations = std::move(small.streamingDestinations);
}

}  // namespace

QStringList Presets::remoteSaveFolders() { return remoteWriteFolders(); }

QStringList Presets::remoteOpenFolders() {
  return remoteDefaultFolders() << Paths::dataDir() + "/history";
}

std::string saveUnderWay(const std::string& path) {
  return "Not completed yet: " + path +
         " is still being written; it is in place once written, and the log says when";
}

Presets& Presets::get() {
  static Presets presets;
  return presets;
}

Presets::Presets() : autosave_(std::make_unique<Autosave>(autosaveHooks())) {
  installAddressShelf();
}

Autosave::Hooks Presets::autosaveHooks() {
  return {
      .revision = [] { return Store::get().editRevision(); },
      .unsaved = [] { return Store::get().production.unsaved; },
      .snapshot = [this] { return snapshotLastPreset(); },
      .keep = [this] { return keepLastPresetState(); },
  };
}

void Presets::init(EngineLink engine) {
  engine_ = std::move(engine);
  // Edits made by a remote caller's functions are told apart from the
  // operator's, so that what is kept for the operator is the operator's.
  setRemoteEditing(engine_.remoteCall);
  setRemoteCallerName([this] {
    return engine_.callOrigin ? std::string(engine_.callOrigin().name()) : std::string("remote");
  });
  if (engine_.addHandler)
    engine_.addHandler(
        [this](const std::string& name, const FunctionCall& call) { return handle(name, call); });
  // Opening and saving a show cost the GUI thread long: a remote caller's
  // take turns with the other callers' (app/call_turns.h).
  for (const char* heavy : {"OpenPreset", "LastPreset", "SavePreset"}) markHeavyCall(heavy);
  setCallPreparer("OpenPreset", [](const FunctionCall& call, CallOrigin origin) {
    return prepareRemoteOpen(call, origin);
  });
  // The Last Preset, in the data folder, is read as the open would.
  setCallPreparer("LastPreset", [this](const FunctionCall&, CallOrigin origin) {
    const LastPresetSource source = lastPresetSource();
    return origin.remote() && !wayBackStateLost()
               ? std::make_shared<PreparedCall>(
                     "LastPreset", source.file.toStdString(),
                     [source, readBlobs = blobReadersNow()] {
                       LastPresetOpened opened;
                       auto read =
                           readAhead(readLastPreset(source, opened, readLastPresetFile), readBlobs);
                       read->last = std::move(opened);
                       return std::any(std::move(read));
                     })
               : nullptr;
  });
  if (!initialised_) {
    initialised_ = true;
    // A remote caller's next heavy call waits for what this one left to be
    // written (the Last Preset, a save).
    addTurnWriter([this](std::function<void()> done) {
      // Among the remote callers' writes: it is done once the caller's own
      // write and every write of the program's given before it are.
      autosave_->writer().submitFor([] { return true; }, [done = std::move(done)](bool) { done(); },
                                    true, {});
    });
    // What an earlier run left on the address shelf belongs to no input now.
    pruneAddressShelf(Store::get().production, CredentialStore::get());
    connect(&Store::get(), &Store::changed, this, [this] { autosave_->onChanged(); });
  }
  autosave_->start();
}

void Presets::setAutosaveTimers(const AutosaveTimerFactory& timers,
                                std::unique_ptr<BackgroundWriter> writer) {
  // On injected time the writes are made at once unless a test gives its
  // own writer, so that each tick's write is on disk when the tick returns.
  autosave_ = std::make_unique<Autosave>(autosaveHooks(), timers,
                                         writer ? std::move(writer) : makeInlineWriter());
  if (initialised_) autosave_->start();
}

void Presets::setAutosaveIntervals(int delayMs, int periodMs) {
  autosave_->setIntervals(delayMs, periodMs);
}

// ---- formats and documents ----------------------------------------------------

std::vector<Presets::Format>& Presets::formats() {
  static std::vector<Format> list;
  return list;
}

std::optional<Presets::Format> Presets::formatFor(const QString& path) {
  for (const Format& format : formats())
    if (path.endsWith("." + format.ext, Qt::CaseInsensitive)) return format;
  return std::nullopt;
}

std::string Presets::serialise(const ProductionState& state, std::optional<bool> unsaved) {
  return writePresetDocument(state, unsaved, QDateTime::currentDateTimeUtc());
}

ProductionState Presets::deserialise(const std::string& text) {
  return readPresetDocument(text).production;
}

// ---- installing, opening, saving ------------------------------------------------

void Presets::replace(ProductionState state) {
  Store& store = Store::get();
  const bool stopsRecording = store.production.outputStatus.recording && engine_.tryExecute;
  if (stopsRecording) engine_.tryExecute(FunctionCall("StopRecording"), nullptr);
  if (engine_.disposeAll) engine_.disposeAll();

  // What runs goes on running across the open: its status is the outputs',
  // not the preset's, and a controller asking right after the open must not
  // read a stream on air as stopped. The recording, stopped above, is not
  // shown running in the new show, whenever the recorder reports its end.
  state.outputStatus = store.production.outputStatus;
  if (stopsRecording) {
    state.outputStatus.recording = false;
    state.outputStatus.recordingStart = 0.0;
  }

  // The panels the operator has open stay as they are.
  const UiState& ui = store.production.ui;
  state.ui.audioMixerVisible = ui.audioMixerVisible;
  state.ui.replayVisible = ui.replayVisible;
  state.ui.bottomTab = ui.bottomTab;

  // The production taken off air goes to the way back when an open keeps
  // it there, else it is freed on a worker: a long show is millions of
  // blocks, and freeing them would hold the GUI thread.
  ProductionState replaced = std::move(store.production);
  if (keepPending())
    keepReplacedProduction(std::move(replaced));
  else
    freeValueInBackground(std::move(replaced));
  shelveAddresses(state);
  store.production = std::move(state);
  // Its inputs and blobs were given their revisions where they were read:
  // they are the installer's as they stand.
  noteWaybackShowInstalled(store.production);
  // The twin of an open's blobs is the new show's; any other install has
  // none. The replaced show's twin, as long as its show, is let go on the
  // freeing worker.
  if (BlobsTwin old = std::exchange(installedTwin_, std::exchange(installingTwin_, nullptr)))
    freeValueInBackground(std::move(old));
  // Before anyone hears of the new show: its first take shares the parts
  // prepared where it was read.
  if (const auto prepared = std::exchange(installingWayback_, nullptr))
    adoptWaybackParts(store.production, *prepared);

  // A new show for the way back, unless the open goes on with a kept one.
  beginWaybackShow();
  ++generation_;
  store.bumpEditRevision();
  store.touch();

  // Who installs it says otherwise after this returns.
  noteInstalled(false);

  if (engine_.sync) engine_.sync();
  if (engine_.applyAudio) engine_.applyAudio();
  Q_EMIT loaded();
}

ProductionState Presets::blankProduction() {
  ProductionState production = defaultProduction();
  applyStreamingProfile(production, Store::get().settings);
  return production;
}

void Presets::newPreset() { replace(blankProduction()); }

void Presets::open(const QString& path, bool asLast) {
  // Weighed as a remote caller's open: its own call, or a stored step it
  // set off (a step of the operator's macro it plays), which keeps the
  // rights of its author but is weighed as the caller's.
  const bool weighed = (engine_.remoteCall && engine_.remoteCall()) || remoteCallRunning();
  // What a remote caller's open replaces is kept first, or it opens nothing.
  if (weighed)
    if (const QString why = wayBackRoomRefusal(WayBackChange::Open); !why.isEmpty()) {
      qWarning("Opening %s is refused: the show it would replace has no room to be kept: %s",
               qPrintable(path), qPrintable(why));
      throw ApiRefusal("Unable to open " + path.toStdString() + ": " + why.toStdString());
    }
  // A file the bound refused before, unchanged, is refused from what it
  // would bring before it is read.
  if (!asLast && weighed)
    if (const QString why = refusedOpenBeforeRead(path); !why.isEmpty()) {
      qWarning(
          "Opening %s is refused before it is read: the way back has no room for it beside the "
          "operator's states: %s",
          qPrintable(path), qPrintable(why));
      throw ApiRefusal("Unable to open " + path.toStdString() + ": " + why.toStdString());
    }
  ProductionState production;
  BlobsRead blobsRead;
  BlobsTwin twin;
  std::shared_ptr<const WaybackPrepared> wayback;
  std::optional<CallOrigin::Surface> markedFor;
  // Where the Last Preset was read from: a state's secrets are under the
  // state's references.
  LastPresetOpened last;
  last.read.path = path;
  const std::optional<Format> format = asLast ? std::nullopt : formatFor(path);
  // A foreign format's reader changes the settings as it reads, and with
  // them the preset-local items of the show on air: Undo keeps the show as
  // it was before the reading.
  std::optional<ProductionState> before;
  if (format && weighed) {
    const NotTheCallersCost operators;
    checkpointBeforeRemoteChange();
    before = Store::get().production;
  }
  if (format) {
    production = format->open(path);
    production.unsaved = false;
  } else {
    // A remote caller's file may have been read and parsed already, off
    // the GUI thread, while the call waited for its turn.
    const std::shared_ptr<PreparedCall> readied =
        takePreparedCall(asLast ? "LastPreset" : "OpenPreset", path.toStdString());
    PresetDocument doc;
    if (readied) {
      auto read = std::any_cast<std::shared_ptr<PresetReadAhead>>(readied->take());
      // Refused from what it brings at least, before anything of it is
      // marked, weighed or installed here; what was read is let go on the
      // freeing worker.
      if (read->lacking && !asLast && weighed)
        if (const QString why = refusedOpenAsRead(path, *read->lacking); !why.isEmpty()) {
          freeValueInBackground(std::move(read));
          qWarning(
              "Opening %s is refused: the way back has no room for what it would bring beside "
              "the operator's states: %s",
              qPrintable(path), qPrintable(why));
          throw ApiRefusal("Unable to open " + path.toStdString() + ": " + why.toStdString());
        }
      doc = std::move(read->document);
      blobsRead = std::move(read->blobs);
      twin = read->wayback;
      wayback = std::move(read->wayback);
      markedFor = read->markedFor;
      last = std::move(read->last);
    } else if (asLast && path == lastPresetPath()) {
      doc = readLastPreset(lastPresetSource(), last, readLastPresetFile, true);
    } else {
      const bool remoteCaller = engine_.remoteCall && engine_.remoteCall();
      bundle::BundleLimits limits = bundleLimitsFor(remoteCaller);
      if (remoteCaller && !asLast) limits.readFolders = remoteOpenFolders();
      doc = readPresetFile(path, asLast, limits);
    }
    production = std::move(doc.production);
    if (asLast) {
      const QString recorded =
          production.presetPath ? QString::fromStdString(*production.presetPath) : QString();
      if (!recorded.isEmpty() && QFileInfo(recorded).isFile()) {
        production.presetName = presetNameOf(recorded);
        production.unsaved = doc.unsaved;
      } else {
        production.presetPath.reset();
        production.presetName = "Last Preset";
        production.unsaved = false;
      }
    }
  }
  if (!asLast) {
    production.presetPath = path.toStdString();
    production.presetName = presetNameOf(path);
    // The operator has the held copy of a show back: it is kept no longer
    // than the others.
    const int held = heldRecoveredCopy();
    if (held != 0 && QFileInfo(path).absoluteFilePath() ==
                         QFileInfo(recoveredPresetPath(held)).absoluteFilePath())
      QFile::remove(heldCopyNotePath());
  }
  restorePresetSecrets(production, CredentialStore::get(),
                       asLast ? lastPresetShelf(last.read) : SecretShelf::Preset,
                       asLast ? last.read.path : path);
  const bool remote = engine_.remoteCall && engine_.remoteCall();
  // What a remote caller opened reads local files as that caller would.
  if (!asLast && remote) {
    const CallOrigin author = engine_.callOrigin ? engine_.callOrigin() : CallOrigin::Remote;
    // The blobs of a show read ahead for this caller were marked there: the
    // long lists are not walked again here.
    if (markedFor == (author.remote() ? author : CallOrigin::Remote).surface())
      markRemoteProductionBesideMarkers(production, author);
    else
      markRemoteProduction(production, author);
  }
  // The production a remote caller replaces stays within the operator's
  // reach: Undo, and a version in the preset history.
  // Without a copy taken first, what is kept is the production the
  // install takes off air.
  if (weighed && before)
    keepBeforeRemoteOpen(&*before);
  else if (weighed)
    keepBeforeRemoteInstall();
  const auto unkept = qScopeGuard([] { dropPendingKeep(); });
  // A show read here, on the GUI thread (a start's Last Preset, the
  // operator's own open), has its way back's parts made here too, as it
  // is about to be installed, by a few threads: the first take of it,
  // often inside a remote caller's first call after the open, then shares
  // them rather than copying the whole show.
  if (!wayback) wayback = prepareWaybackParts(production);
  // What a remote caller opens reaches the way back with the next state
  // kept of the show: none of the operator's recent states is given up to
  // its bound for it. The operator's own open is never weighed.
  if (weighed && !asLast) {
    std::vector<std::pair<std::string, std::int64_t>> lacking;
    if (const QString why = openBoundRefusal(*wayback, &lacking); !why.isEmpty()) {
      // The same file opened again is refused before it is read.
      noteRefusedOpen(path, std::move(lacking));
      // What was read is let go on the freeing worker, as an install lets
      // the replaced show go.
      freeValueInBackground(std::make_tuple(std::move(production), std::move(blobsRead),
                                            std::move(wayback), std::move(twin)));
      qWarning(
          "Opening %s is refused: the way back has no room for it beside the operator's "
          "states: %s",
          qPrintable(path), qPrintable(why));
      throw ApiRefusal("Unable to open " + path.toStdString() + ": " + why.toStdString());
    }
  }
  {
    // The modules installing their blobs take what was read ahead of them.
    const InstallingBlobsRead installing(std::move(blobsRead));
    installingTwin_ = std::move(twin);
    installingWayback_ = std::move(wayback);
    const auto untwinned = qScopeGuard([this] {
      installingTwin_.reset();
      // Parts an install did not take may be long.
      if (installingWayback_) freeValueInBackground(std::exchange(installingWayback_, nullptr));
    });
    // The Last Preset read from a state of the way back is that state's
    // show, and its later states are mended from that show's.
    continueWaybackShowAtInstall(asLast ? last.show : std::string());
    const auto uncontinued = qScopeGuard([] { continueWaybackShowAtInstall({}); });
    replace(std::move(production));
  }
  noteInstalled(remote);
  if (asLast) lastOpened_ = std::move(last);
  // The recent list is the operator's: a remote caller's preset stays off it.
  if (!asLast && !remote) addRecent(path);
}

std::function<bool()> Presets::saveInBackground(const QString& path,
                                                std::function<void(const std::string& error)> done,
                                                bool adopt, const QStringList& remoteFolders) {
  BRV_GUI_THREAD_ONLY();
  if (const PathCheck check = checkPathForWriting(path, PathCaller::Local); !check.ok()) {
    qWarning("Unable to save %s: %s", qPrintable(path), qPrintable(check.refusal));
    throw std::runtime_error("Unable to save " + path.toStdString());
  }
  const std::optional<Format> format = isBundlePath(path) ? std::nullopt : formatFor(path);
  // A foreign format takes on the GUI thread what its document needs of the
  // store and of the call; the document is made on the writer.
  PreparedSave prepared;
  if (format) {
    if (!format->prepareSave) throw std::runtime_error("Unable to save " + path.toStdString());
    prepared = format->prepareSave(path, remoteFolders);
  }
  // What to write shares with the way back and the last save what did not
  // change: the writer puts it together. A preset of this program has its
  // secrets kept before the file that lacks them is written; a foreign
  // format is given them as the show holds them.
  ProductionState& production = Store::get().production;
  // Under another name the document is a copy, whose secrets get
  // references and items of their own.
  const bool copy = production.presetPath != path.toStdString();
  PresetSaveCopy taken =
      format ? takePresetSaveCopyAsItStands(production, waybackShows(), installedTwin_)
             : takePresetSaveCopy(production, CredentialStore::get(), copy, waybackShows(),
                                  installedTwin_);
  // The whole addresses are on the shelf, read on the GUI thread.
  if (format) revealAddresses(taken.withSecrets);
  const auto parts = std::make_shared<const PresetSaveCopy>(std::move(taken));
  auto failure = std::make_shared<std::string>();
  // Whether the writer has started on the job (kStarted) or it was taken
  // back before it did (kTakenBack).
  enum : int { kQueued, kStarted, kTakenBack };
  auto start = std::make_shared<std::atomic<int>>(kQueued);
  BackgroundWriter::Job job = [format, parts, path, failure, write = std::move(prepared.write),
                               remoteFolders, start] {
    if (int queued = kQueued; !start->compare_exchange_strong(queued, kStarted)) return false;
    ProductionState document = parts->whole();
    // What a remote caller writes over leaves the operator a copy, kept
    // here rather than on the GUI thread: reading and copying a show of
    // many megabytes would hold every other caller and the operator. The
    // bytes there afterwards are the caller's, written or not.
    std::optional<RemoteOverwrite> overwrite;
    if (!remoteFolders.isEmpty()) {
      try {
        overwrite.emplace(QStringList{path}, remoteFolders);
      } catch (const std::exception& e) {
        qWarning("SavePreset %s refused: %s", qPrintable(path), e.what());
        *failure = "Unable to save " + path.toStdString();
        return false;
      }
    }
    try {
      if (format) {
        if (overwrite) BackgroundWriter::letOwnWritesGo();
        write(std::move(document));
      } else if (isBundlePath(path)) {
        bundle::writeBundle(path, document, remoteFolders);
      } else {
        // Between the steps of a remote caller's write the operator's own
        // writes asked for meanwhile go first.
        if (overwrite) BackgroundWriter::letOwnWritesGo();
        const std::string text = serialise(document);
        // A show the open would refuse is not written: the file there
        // stays, and the saver is told why.
        if (const auto refusal = presetBytesRefusal(static_cast<long long>(text.size()))) {
          qWarning("Unable to save %s: %s", qPrintable(path), refusal->c_str());
          *failure = "Unable to save " + path.toStdString() + ": " + *refusal;
          return false;
        }
        const QByteArray bytes = QByteArray::fromStdString(text);
        if (overwrite) BackgroundWriter::letOwnWritesGo();
        QString reason;
        // A remote caller's file is made in its folder as that folder stands
        // open and is judged: a folder swapped for a link after the call's
        // checks leads the write nowhere else.
        const AtomicWriteResult result =
            remoteFolders.isEmpty()
                ? writeFileAtomically(path, bytes, {}, &reason)
                : writeRemoteFileAtomically(path, bytes, remoteFolders, &reason);
        if (result != AtomicWriteResult::Written) {
          qWarning("Unable to save %s: %s", qPrintable(path), qPrintable(reason));
          *failure = "Unable to save " + path.toStdString();
          return false;
        }
      }
    } catch (const std::exception& e) {
      *failure = e.what();
      return false;
    }
    return true;
  };

  const std::uint64_t revision = Store::get().editRevision();
  const std::uint64_t generation = generation_;
  auto finish = [this, path, parts, failure, revision, generation, own = !format, adopt, start,
                 ended = std::move(prepared.ended), done = std::move(done)](bool ok) {
    if (ended) ended();
    if (start->load() == kTakenBack) {
      qInfo("Saving %s was taken back before the writer reached it: nothing was written",
            qPrintable(path));
      return;
    }
    if (!ok) {
      const std::string message =
          failure->empty() ? "Unable to save " + path.toStdString() : *failure;
      Q_EMIT saveFailed(path, QString::fromStdString(message));
      if (done) done(message);
      return;
    }
    Store& store = Store::get();
    // Another production was installed meanwhile: the file is not its own.
    if (adopt && generation == generation_) {
      const bool edited = store.editRevision() != revision;
      // The file is now the production's own: so are its references, while
      // they still line up with the copy's.
      if (own && !edited) adoptSecretRefs(parts->withSecrets, store.production);
      const std::string savedPath = path.toStdString();
      const std::string name = presetNameOf(path);
      store.update(
          [&](ProductionState& p) {
            p.presetPath = savedPath;
            p.presetName = name;
            if (!edited) p.unsaved = false;
          },
          false);
      addRecent(path);
    }
    if (done) done({});
  };
  // A remote caller's write (it names the folders it is held to) waits for
  // the operator's writes given meanwhile.
  autosave_->writer().submitFor(std::move(job), std::move(finish), !remoteFolders.isEmpty(),
                                QFileInfo(path).absoluteFilePath());
  return [start] {
    int queued = kQueued;
    return start->compare_exchange_strong(queued, kTakenBack);
  };
}

void Presets::save(const QString& path, bool adopt, const QStringList& remoteFolders) {
  // Shared with the job's end, which may come after a remote caller's wait
  // is over.
  auto error = std::make_shared<std::optional<std::string>>();
  const std::function<bool()> takeBack = saveInBackground(
      path, [error](const std::string& e) { *error = e; }, adopt, remoteFolders);
  // The operator's save waits for its own write, not for remote callers'
  // writes queued behind it.
  if (!*error && remoteFolders.isEmpty()) {
    autosave_->writer().waitOwnWrites();
  } else if (!*error && !autosave_->writer().waitIdleFor(kSaveWaitOnGuiThread)) {
    // A remote caller's save in a call that waits on the GUI thread (a
    // macro's step, a script) waits that long at most.
    if (takeBack()) throw ApiRefusal(kSaveWaitBusy);
    qInfo("SavePreset %s is still being written after %lld ms; its caller was told so",
          qPrintable(path), static_cast<long long>(kSaveWaitOnGuiThread.count()));
    throw ApiError(saveUnderWay(path.toStdString()));
  }
  if (*error && !(*error)->empty()) throw std::runtime_error(**error);
}

void Presets::saveBundle(const QString& path) {
  if (const PathCheck check = checkPathForWriting(path, PathCaller::Local); !check.ok()) {
    qWarning("Unable to create bundle %s: %s", qPrintable(path), qPrintable(check.refusal));
    throw std::runtime_error("Unable to create bundle");
  }
  Store& store = Store::get();
  // The bundle's preset lacks the secrets, as every preset does. Under
  // another name it is a copy, whose secrets get references and items of
  // their own.
  const bool own = store.production.presetPath == path.toStdString();
  const auto parts = std::make_shared<const PresetSaveCopy>(takePresetSaveCopy(
      store.production, CredentialStore::get(), !own, waybackShows(), installedTwin_));
  // The writer puts the show together and writes it with its media; the
  // operator's act waits for it, as the operator's save does.
  auto failure = std::make_shared<std::string>();
  const std::uint64_t revision = store.editRevision();
  const std::uint64_t generation = generation_;
  autosave_->writer().submitFor(
      [parts, path, failure] {
        try {
          bundle::writeBundle(path, parts->whole());
        } catch (const std::exception& e) {
          *failure = e.what();
          return false;
        }
        return true;
      },
      [](bool) {}, false, QFileInfo(path).absoluteFilePath());
  autosave_->writer().waitOwnWrites();
  if (!failure->empty()) throw std::runtime_error(*failure);
  // The references are the production's own while they still line up with
  // the copy's.
  if (own && generation == generation_ && store.editRevision() == revision)
    adoptSecretRefs(parts->withSecrets, store.production);
}

// ---- named functions ------------------------------------------------------------

bool Presets::handle(const std::string& name, const FunctionCall& call) {
  // Callers of the named functions may be remote: they are held to the path
  // policy for remote callers, and a failure to open tells them nothing of
  // the file's bytes or whether it exists (the log has the reason).
  try {
    if (name == "OpenPreset") {
      const QString path = QString::fromStdString(call.value());
      if (path.isEmpty()) {
        if (engine_.nothingChanged)
          engine_.nothingChanged("Nothing changed: OpenPreset was given no preset file to open");
        return true;
      }
      requireCleanRemotePath(path);
      requirePresetFileName(path);
      const PathCheck check = checkPathForReading(path, PathCaller::Remote);
      const auto unable = [&path](const QString& why) {
        qWarning("OpenPreset %s refused: %s", qPrintable(path), qPrintable(why));
        return ApiError("Unable to open " + path.toStdString());
      };
      if (!check.ok()) throw unable(check.refusal);
      // The name check holds for the file a link leads to as well.
      try {
        requirePresetFileName(check.path);
      } catch (const ApiError&) {
        throw unable("a link to " + check.path);
      }
      try {
        open(path, false);
      } catch (const ApiRefusal&) {
        throw;
      } catch (const bundle::NoRoomForMedia& e) {
        // Held to the floor as its saves are, and answered so.
        qWarning("OpenPreset %s refused: %s", qPrintable(path), e.what());
        throw ApiRefusal("Unable to open " + path.toStdString() + ": " + e.what());
      } catch (const std::exception& e) {
        // The operator is told why the open refused the file (larger than
        // a preset can be); a remote caller learns nothing of the file.
        const bool remote = engine_.remoteCall && engine_.remoteCall();
        if (!remote &&
            std::string_view(e.what()).starts_with("Unable to open " + path.toStdString() + ": ")) {
          qWarning("OpenPreset %s refused: %s", qPrintable(path), e.what());
          throw ApiError(e.what());
        }
        throw unable(QString::fromUtf8(e.what()));
      }
      return true;
    }
    if (name == "SavePreset") {
      std::string path = call.value();
      const bool given = !path.empty();
      const auto& current = Store::get().production.presetPath;
      if (path.empty() && current) path = *current;
      // Nothing to save to is a failure, not a silent success.
      if (path.empty())
        throw ApiError(
            "SavePreset: the preset has not been saved yet; give its file path as Value");
      const QString target = QString::fromStdString(path);
      // A remote caller is held to one rule whether it names the file or
      // saves the open preset's own (which it may have opened itself).
      const bool remote = engine_.remoteCall && engine_.remoteCall();
      if (given || remote) requireCleanRemotePath(target);
      requirePresetFileName(target);
      // Without a path the operator's own file is saved, which the user chose.
      const PathCaller caller = given || remote ? PathCaller::Remote : PathCaller::Local;
      const auto refuse = [&](const QString& why) {
        qWarning("SavePreset %s refused: %s", qPrintable(target), qPrintable(why));
        return ApiRefusal("Unable to save " + path);
      };
      if (given) makeMissingSaveFolder(target, remoteSaveFolders());
      if (const PathCheck check = checkPathForWriting(target, caller); !check.ok())
        throw refuse(check.refusal);
      if (!remote) {
        save(target);
        return true;
      }
      if (!insideFolders(target, remoteSaveFolders()))
        throw refuse("a remote caller saves into the presets folders only");
      // A path it named was held to the free-space floor before the call.
      if (!given)
        if (const QString why = remoteWriteRoomRefusal(target); !why.isEmpty()) {
          qWarning("SavePreset %s refused: %s", qPrintable(target), qPrintable(why));
          throw ApiRefusal("Unable to save " + path + ": " + why.toStdString());
        }
      // A remote caller's copy elsewhere leaves the open show's name and
      // file as they were: the operator's next Save goes where it went.
      const bool ownFile =
          current && QFileInfo(target).absoluteFilePath() ==
                         QFileInfo(QString::fromStdString(*current)).absoluteFilePath();
      // A caller that can wait for its answer off the GUI thread has it when
      // the file is written; the GUI thread serves the others meanwhile.
      if (const std::shared_ptr<LaterAnswer> later = laterAnswer(name)) {
        std::function<bool()> takeBack = saveInBackground(
            target,
            [later, target](const std::string& error) {
              if (later->gaveUp()) {
                if (error.empty())
                  qInfo("SavePreset %s was written after its caller was answered",
                        qPrintable(target));
                else
                  qWarning("SavePreset %s its caller was told of failed: %s", qPrintable(target),
                           error.c_str());
              }
              later->finish(error);
            },
            ownFile, remoteSaveFolders());
        // Past the bound the caller is answered: busy when the writer had not
        // started on the file (nothing is written), else that it is under way.
        later->boundWithin(laterAnswerBound(), std::move(takeBack), kSaveWaitBusy,
                           saveUnderWay(path));
        return true;
      }
      save(target, ownFile, remoteSaveFolders());
      return true;
    }
    if (name == "LastPreset") {
      open(lastPresetPath(), true);
      return true;
    }
    return false;
  } catch (const ApiError&) {
    throw;
  } catch (const std::exception& e) {
    throw ApiError(e.what());
  }
}

// ---- Last Preset and recent presets -----------------------------------------

QString Presets::lastPresetPath() const {
  // Each instance on the data folder has its own (app/startup/instance_slot.h).
  return Paths::dataDir() + "/last" + instanceNameSuffix() + ".brvp";
}

LastPresetSource Presets::lastPresetSource() const {
  LastPresetSource source;
  source.file = lastPresetPath();
  // The places are found from their manifests and the file, without opening
  // the store, which reads its folder whole.
  source.newestFirst =
      lastPresetPlaces(source.file, lastPresetStatePath(), operatorsLatestStatePath());
  for (const LastPresetPlace& place : source.newestFirst)
    if (place.kind != LastPresetPlace::Kind::File) source.store = waybackStore();
  return source;
}

bool Presets::lastPresetExists() const { return !lastPresetSource().newestFirst.empty(); }

QString Presets::recoveredPresetPath(int number) const {
  return Paths::dataDir() + (number <= 1 ? QString("/last-recovered.brvp")
                                         : QString("/last-recovered %1.brvp").arg(number));
}

std::vector<int> Presets::recoveredCopyNumbers() const {
  static const QRegularExpression name("^last-recovered(?: ([0-9]{1,6}))?\\.brvp$");
  std::vector<int> numbers;
  const QStringList files = QDir(Paths::dataDir()).entryList({"last-recovered*.brvp"}, QDir::Files);
  for (const QString& file : files) {
    const QRegularExpressionMatch m = name.match(file);
    if (!m.hasMatch()) continue;
    const int n = m.captured(1).isEmpty() ? 1 : m.captured(1).toInt();
    if (n >= 1 && recoveredPresetPath(n).endsWith("/" + file)) numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

int Presets::heldRecoveredCopy() const {
  QFile note(heldCopyNotePath());
  if (!note.open(QIODevice::ReadOnly)) return 0;
  bool ok = false;
  const int number = QString::fromUtf8(note.read(16)).trimmed().toInt(&ok);
  // A copy the operator deleted holds nothing any more.
  return ok && number >= 1 && QFileInfo(recoveredPresetPath(number)).isFile() ? number : 0;
}

QString Presets::keepRecoveredCopy() {
  const LastPresetSource source = lastPresetSource();
  QByteArray bytes;
  const bool fileOnly =
      source.newestFirst.empty() || source.newestFirst.front().kind == LastPresetPlace::Kind::File;
  if (!fileOnly) {
    // The state's secrets are under its own references: the copy, a preset
    // of its own, gets references and items of its own.
    try {
      LastPresetOpened opened;
      PresetDocument doc = readLastPreset(source, opened, readLastPresetFile);
      CredentialStore& credentials = CredentialStore::get();
      restorePresetSecrets(doc.production, credentials, lastPresetShelf(opened.read),
                           opened.read.path);
      keepPresetSecrets(doc.production, credentials, SecretShelf::Preset, true);
      bytes = QByteArray::fromStdString(serialise(doc.production, doc.unsaved));
    } catch (const std::exception& e) {
      qWarning("Unable to keep a copy of the Last Preset: %s", e.what());
      return {};
    }
  } else {
    QFile last(source.file);
    if (!last.open(QIODevice::ReadOnly)) return {};
    bytes = last.readAll();
    // The copy is opened as a preset of its own: its secrets move from the
    // Last Preset's shelf to references of the copy.
    try {
      PresetDocument doc = readPresetDocument(bytes.toStdString(), true);
      bool hasRefs = false;
      forEachPresetSecret(doc.production,
                          [&](std::string&, std::string& ref) { hasRefs |= !ref.empty(); });
      if (hasRefs) {
        CredentialStore& credentials = CredentialStore::get();
        restorePresetSecrets(doc.production, credentials, SecretShelf::LastPreset, source.file);
        keepPresetSecrets(doc.production, credentials, SecretShelf::Preset, true);
        bytes = QByteArray::fromStdString(serialise(doc.production, doc.unsaved));
      }
    } catch (const std::exception&) {
      // Kept byte for byte: what cannot be read may still be mended by hand.
    }
  }
  // A kept copy is never replaced: each gets the next number, and only the
  // newest ones stay.
  std::vector<int> numbers = recoveredCopyNumbers();
  const int number = numbers.empty() ? 1 : numbers.back() + 1;
  const QString path = recoveredPresetPath(number);
  QString reason;
  if (writeFileAtomically(path, bytes, {}, &reason) != AtomicWriteResult::Written) {
    qWarning("Unable to keep a copy of the Last Preset as %s: %s", qPrintable(path),
             qPrintable(reason));
    return {};
  }
  qInfo("The Last Preset was kept as %s", qPrintable(path));
  // The first copy since the operator last dealt with one holds the show
  // that was running before the crashes began; later copies may hold only
  // the empty starts that followed.
  int held = heldRecoveredCopy();
  if (held == 0) {
    held = number;
    if (writeFileAtomically(heldCopyNotePath(), QByteArray::number(number), {}, &reason) !=
        AtomicWriteResult::Written)
      qWarning("Unable to note the kept copy %s: %s", qPrintable(path), qPrintable(reason));
  }
  numbers.push_back(number);
  numbers.erase(std::remove(numbers.begin(), numbers.end(), held), numbers.end());
  for (std::size_t i = 0; i + kKeptRecoveredCopies < numbers.size(); ++i)
    QFile::remove(recoveredPresetPath(numbers[i]));
  return path;
}

namespace {

// A Last Preset of this size or more gives its memory back once written.
constexpr std::size_t kGiveBackAfterBytes = 8u << 20;

}  // namespace

BackgroundWriter::Job Presets::snapshotLastPreset() {
  // References given here are the production's own from now on.
  ProductionState& production = Store::get().production;
  CredentialStore& credentials = CredentialStore::get();
  revealAddresses(production);
  keepPresetSecrets(production, credentials, SecretShelf::LastPreset);
  pruneSecretShelf(production, credentials, SecretShelf::LastPreset);
  // The show as it stands now, its secrets as kept above: what did not
  // change since the way back's last take, the last save's copy or the
  // opened show's twin is shared, and the writer puts the show together.
  // Once no blob is still as opened, the twin's memory goes.
  auto parts = std::make_shared<const PresetSaveCopy>(
      takePresetSaveCopyAsItStands(production, waybackShows(), installedTwin_));
  if (parts->twinHeld == 0 && installedTwin_)
    freeValueInBackground(std::exchange(installedTwin_, nullptr));
  shelveAddresses(production);
  const QDateTime at = QDateTime::currentDateTimeUtc();
  const QString path = lastPresetPath();
  return [this, parts, at, path, failed = lastWriteFailed_]() mutable {
    if (!parts) return false;
    // The show put together is this write's alone: the document takes it
    // rather than copying a long show once more.
    ProductionState whole = parts->whole();
    parts.reset();
    const bool unsaved = whole.unsaved;
    std::string text = writePresetDocument(std::move(whole), unsaved, at);
    // A large show's copy and document leave their blocks in the arenas.
    const bool large = text.size() >= kGiveBackAfterBytes;
    const auto giveBack = qScopeGuard([&] {
      if (!large) return;
      text = std::string();
      giveBackFreedMemory();
    });
    QString reason;
    // A Last Preset the preset reader would refuse recovers nothing after a
    // crash: the one before it, which it can read, stays.
    if (const auto refusal = presetBytesRefusal(static_cast<long long>(text.size())))
      reason = QString::fromStdString(*refusal);
    const bool written = reason.isEmpty() &&
                         writeFileAtomically(path, QByteArray::fromStdString(text), {}, &reason) ==
                             AtomicWriteResult::Written;
    // The main window says so until a write succeeds again.
    queueCall(this,
              [this, problem = written ? QString() : reason] { setLastPresetProblem(problem); });
    if (!written) {
      // Said once per run of failures; the next change or the periodic save
      // tries again, and the previous Last Preset stays as it was.
      if (!failed->exchange(true))
        qWarning("Unable to write the Last Preset %s: %s", qPrintable(path), qPrintable(reason));
      return false;
    }
    failed->store(false);
    return true;
  };
}

void Presets::setLastPresetProblem(const QString& problem) {
  if (problem == lastPresetProblem_) return;
  lastPresetProblem_ = problem;
  Q_EMIT lastPresetProblemChanged(problem);
}

BackgroundWriter::Job Presets::keepLastPresetState() {
  std::function<bool(QString*)> keep = takeLastPresetState();
  return [this, keep = std::move(keep), failed = lastWriteFailed_]() mutable {
    QString reason;
    const bool kept = keep(&reason);
    keep = nullptr;  // the parts taken go with the job
    // The main window says so until a write succeeds again.
    queueCall(this, [this, problem = kept ? QString() : reason] { setLastPresetProblem(problem); });
    if (!kept) {
      if (!failed->exchange(true))
        qWarning("Unable to keep the Last Preset in %s: %s", qPrintable(checkpointFolder()),
                 qPrintable(reason));
      return false;
    }
    failed->store(false);
    return true;
  };
}

void Presets::autosave() { autosave_->saveNow(); }

void Presets::autosaveInBackground() {
  if (autosave_) autosave_->saveInBackground();
}

void Presets::flushLast() {
  if (autosave_) autosave_->flush();
}

void Presets::addRecent(const QString& path) {
  const std::string entry = path.toStdString();
  Store::get().updateSettings([&](AppSettings& s) { addRecentPreset(s.recentPresets, entry); });
}

}  // namespace brv
