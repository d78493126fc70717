// The preset manager: turns the store's production into preset files and
// back, installs opened productions, keeps the preset name, path and unsaved
// flag right, writes the Last Preset (autosave), keeps the recent presets
// list and answers the named functions "OpenPreset", "SavePreset" and
// "LastPreset".
//
// Foreign preset formats register in `formats()`; bundles (".brvpz") are
// read and written by the bundle code (app/bundle).
//
// GUI thread only. Failures are thrown as std::exception with a message for
// the user.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <atomic>

#include "app/autosave.h"
#include "app/blobs_twin.h"
#include "app/preset_save_copy.h"
#include "app/wayback/last_preset_places.h"
#include "state/call_origin.h"
#include "state/function_call.h"
#include "state/production_state.h"

namespace brv {

// The answer of a remote caller's save the background writer did not start
// on within laterAnswerBound(): it was taken back and wrote nothing.
inline constexpr const char* kSaveWaitBusy =
    "Busy: the background writer did not reach the save in time; nothing was written, sending "
    "it again is safe";
// The answer of a remote caller's save still being written when its wait
// ended.
std::string saveUnderWay(const std::string& path);
// The longest a remote caller's save in a call answered on the GUI thread
// (a macro's step, a script's call) holds it waiting for the writer.
inline constexpr std::chrono::milliseconds kSaveWaitOnGuiThread{2000};

struct WaybackPrepared;
class WaybackStore;

class Presets : public QObject {
  Q_OBJECT

 public:
  // A foreign format's save as the background writer runs it.
  struct PreparedSave {
    // On the background writer: writes the document of `state` (throws).
    std::function<void(ProductionState state)> write;
    // Then on the GUI thread, whether the write ended well or not; may be
    // empty.
    std::function<void()> ended;
  };

  // A foreign preset format, found by file extension.
  struct Format {
    QString ext;     // without the dot ("zaro"); matched without regard to case
    QString filter;  // for file dialogs ("zAro Preset (*.zaro)")
    std::function<ProductionState(const QString& path)> open;  // throws
    // Saving: called on the GUI thread, where it takes what the document
    // needs of the store and of the call (throws). The save's `write` is
    // given the production on the background writer, its secrets as the
    // show holds them and its addresses whole. `remoteFolders` holds a
    // remote caller's folders, empty for the operator's save: a remote
    // caller's file is made in its folder as that folder stands open and is
    // judged inside them (writeRemoteFileAtomically).
    std::function<PreparedSave(const QString& path, const QStringList& remoteFolders)> prepareSave;
  };

  // What the preset manager needs of the function engine, which sits in a
  // higher layer: start-up fills it in. Members left empty do nothing.
  struct EngineLink {
    using Handler = std::function<bool(const std::string& name, const FunctionCall& call)>;
    std::function<void(Handler)> addHandler;
    std::function<bool(const FunctionCall&, std::string* error)> tryExecute;
    std::function<void()> disposeAll;
    std::function<void()> sync;
    std::function<void()> applyAudio;
    // True while the function being run came from a remote controller.
    std::function<bool()> remoteCall;
    // The origin of the function being run.
    std::function<CallOrigin()> callOrigin;
    // Answers the function being run with why it changed nothing.
    std::function<void(std::string)> nothingChanged;
  };

  static Presets& get();

  // Once, after the module initialisers: registers the preset functions
  // with the engine and starts the autosave.
  void init(EngineLink engine = {});

  static std::vector<Format>& formats();
  // The first registered format whose extension ends the path.
  static std::optional<Format> formatFor(const QString& path);

  // The document text of a production; "unsaved" only when given.
  static std::string serialise(const ProductionState& state,
                               std::optional<bool> unsaved = std::nullopt);
  // A production from document text; throws on malformed text.
  static ProductionState deserialise(const std::string& text);

  // Installs a production in the store and brings the engine in line.
  void replace(ProductionState state);
  // The blank show New puts in place.
  static ProductionState blankProduction();
  void newPreset();
  // Opens a preset, bundle or foreign file; `asLast` only when reopening the
  // Last Preset. The current production is untouched on failure.
  void open(const QString& path, bool asLast);
  // Saves the production as `path` and makes that its preset path once the
  // file is written. A copy of the production is taken now (its secrets
  // kept first); the document is serialised and written on the background
  // writer, so the GUI thread's share is the copy. A path that may not be
  // written throws at once; `done` is called on the GUI thread with "" on
  // success or the failure's message (also logged and sent as `saveFailed`).
  // An edit made while the write runs keeps the production unsaved. With
  // `adopt`, the file becomes the open show's own (its name, path and saved
  // state, the recent list); without, it is a copy written elsewhere and the
  // operator's next Save still goes where it went. With `remoteFolders`, the
  // path is a remote caller's: a preset file is made in its folder as that
  // folder stands open and is judged inside them (app/remote_write.h).
  // Returns what takes the save back while the writer has not started on
  // it (true when it did so; the save then writes nothing and calls no
  // `done`: whoever took it back answers for it).
  std::function<bool()> saveInBackground(const QString& path,
                                         std::function<void(const std::string& error)> done = {},
                                         bool adopt = true, const QStringList& remoteFolders = {});
  // The same, waiting for the write: its failure is thrown.
  void save(const QString& path, bool adopt = true, const QStringList& remoteFolders = {});
  // Writes the store's production and its media as a bundle.
  void saveBundle(const QString& path);

  // The named functions; true when `name` is one of them. Failures are
  // thrown as ApiError. A remote caller saves only into the presets folder
  // (Documents/Brivane), whether it names the file or saves the open
  // preset's own, and what it saves over keeps the operator a copy
  // (app/operator_copies.h). A remote caller's open keeps the production it
  // replaces for Undo (app/open_undo.h).
  bool handle(const std::string& name, const FunctionCall& call);

  // ---- Last Preset and recent presets ---------------------------------------
  QString lastPresetPath() const;
  // The timed autosave keeps the Last Preset in the way back's store
  // (app/wayback/checkpoint.h, lastPresetStateName()); the file is written whole
  // when the program must leave one behind (flushLast, autosave); the
  // operator's latest state holds the operator's last act. Opening the Last
  // Preset reads the newest of the three that reads back whole
  // (app/wayback/last_preset_places.h).
  LastPresetSource lastPresetSource() const;
  // There is a Last Preset to open: the file or a state.
  bool lastPresetExists() const;
  // Where the last open of the Last Preset read it from; nullopt before one
  // was opened.
  const std::optional<LastPresetOpened>& lastPresetOpened() const { return lastOpened_; }
  // The folders a remote caller may save presets into.
  static QStringList remoteSaveFolders();
  // The folders a remote caller may open presets from: below Documents (or
  // the remote folders the settings name) and the preset history.
  static QStringList remoteOpenFolders();
  // Where the Last Preset of a run that ended abnormally twice in a row is
  // kept, before a new autosave replaces the Last Preset: copy 1 is
  // "last-recovered.brvp", copy n "last-recovered n.brvp".
  QString recoveredPresetPath(int number = 1) const;
  // The numbers of the kept copies in the data folder, oldest first.
  std::vector<int> recoveredCopyNumbers() const;
  static constexpr std::size_t kKeptRecoveredCopies = 10;
  // Copies the Last Preset to a new numbered copy (never over an earlier
  // one) and removes the oldest beyond the newest ten, but never the first
  // copy of a show: that one stays until the operator opens it or deletes
  // it. The copy's path, or an empty text when there is no Last Preset or
  // the copy failed.
  QString keepRecoveredCopy();
  // The number of the first copy of a show, kept until the operator opens
  // or deletes it; 0 when there is none.
  int heldRecoveredCopy() const;
  // Writes the Last Preset's file now.
  void autosave();
  // Writes the Last Preset's file on the autosave's background writer,
  // without waiting for the disk.
  void autosaveInBackground();
  // Writes the Last Preset's file when it is behind the production.
  void flushLast();
  // The background writer of the Last Preset and the saves, which writes
  // one job after another.
  BackgroundWriter& writer() { return autosave_->writer(); }
  void addRecent(const QString& path);

  // Tests run the autosave on their own timers and intervals; call before
  // init(). The writes of the autosave and of the preset saves then run on
  // `writer`, by default at once on the calling thread.
  void setAutosaveTimers(const AutosaveTimerFactory& timers,
                         std::unique_ptr<BackgroundWriter> writer = nullptr);
  void setAutosaveIntervals(int delayMs, int periodMs);

  // The autosave's two parts: the production's parts taken now, on the GUI
  // thread (its secrets kept first), at the cost of what changed since the
  // way back's last take or the last save's copy, and the job that puts the
  // show together, serialises it and writes it as the Last Preset's file on
  // any thread.
  BackgroundWriter::Job snapshotLastPreset();
  // The same for the timed writes: the parts that changed, taken now, and
  // the job that keeps them as the Last Preset's state.
  BackgroundWriter::Job keepLastPresetState();
  // Why the last try to write the Last Preset failed, or "" once one
  // succeeded: while it is not empty a crash would lose the changes made
  // since the last Last Preset that was written.
  QString lastPresetProblem() const { return lastPresetProblem_; }
  // The twin of the blobs of the show on air as a readied open read them,
  // kept while the show is on air and one of its blobs is still as opened;
  // null for any other install.
  BlobsTwin installedBlobsTwin() const { return installedTwin_; }
 Q_SIGNALS:
  // After `replace` installed a production and the engine followed it.
  void loaded();
  // A preset save failed after it had been started.
  void saveFailed(const QString& path, const QString& message);
  // The Last Preset could not be written, or could again ("").
  void lastPresetProblemChanged(const QString& problem);

 private:
  Presets();
  Autosave::Hooks autosaveHooks();
  void setLastPresetProblem(const QString& problem);

  EngineLink engine_;
  std::unique_ptr<Autosave> autosave_;
  // Raised by `replace`: a save that ends after another production was
  // installed leaves the new one as it is.
  std::uint64_t generation_ = 0;
  bool initialised_ = false;
  // Set and read by the write jobs, which may run on the background writer.
  std::shared_ptr<std::atomic<bool>> lastWriteFailed_ = std::make_shared<std::atomic<bool>>(false);
  QString lastPresetProblem_;
  std::optional<LastPresetOpened> lastOpened_;
  BlobsTwin installingTwin_;
  BlobsTwin installedTwin_;
  // The way back's parts of the show an open is installing, prepared where
  // it was read.
  std::shared_ptr<const WaybackPrepared> installingWayback_;
};

}  // namespace brv
