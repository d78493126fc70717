// The places the Last Preset is kept, and which one an open reads.
//
// Three places hold the show as the operator last had it: the Last
// Preset's file (written whole at a quit, a shutdown, a lost display), the
// Last Preset's state in the way back (kept by the timed autosave) and the
// operator's latest state in the way back (kept by the writer after each
// act of the operator's, also while the GUI thread is held). After an
// abnormal end any one of them may be the newest. An open of the Last
// Preset reads the newest that reads back whole: one that cannot (a part
// missing or damaged, a file cut short) gives way to the next newest, so
// that a show is never lost while one of them can be read. When none of
// them can, the newest checkpoint of the way back that reads whole, of the
// show the newest state holds (app/wayback/show_identity.h), is opened: a
// part only the two states named, lost between runs, costs the operator's
// acts after that checkpoint, not the whole show. When no state of that
// show reads whole (a part every state names lost), the newest opens with
// what it holds (WaybackStore::readWithWhatHolds): what cannot be read is
// taken from another state of the show or named as missing, never an
// empty show while the store holds most of it, nor another show while it
// holds this one. Only when nothing of the show reads are the states of
// the shows before it opened, the whole checkpoints first. Only this instance's states are
// opened so; another instance's are the operator's to open, through the
// Preset History.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/app_settings.h"

namespace brv {

struct PresetDocument;
class WaybackStore;

struct LastPresetPlace {
  // Checkpoint: opened only when none of the others reads whole.
  enum class Kind { File, State, Latest, Checkpoint };
  Kind kind = Kind::File;
  QString path;    // the file, or the state's manifest
  QString state;   // the way back's state name; empty for the file
  QDateTime kept;  // when the show it holds was taken (the file: written)
};

// Where the Last Preset is read from (Presets::lastPresetSource).
struct LastPresetSource {
  QString file;  // the Last Preset's file, whether it exists or not
  // The way back's store; null when neither of its states exists.
  std::shared_ptr<WaybackStore> store;
  // The places that exist, newest first. On equal times the Last Preset's
  // state goes before the operator's latest state, and both before the
  // file.
  std::vector<LastPresetPlace> newestFirst;
};

// The places of `file` and of the states `stateManifest` and
// `latestManifest` (paths of their manifests) that exist, newest first.
// A state's time is the one its manifest records; the file's is when it
// was written. Reads only the manifests; the caller adds the store.
std::vector<LastPresetPlace> lastPresetPlaces(const QString& file, const QString& stateManifest,
                                              const QString& latestManifest);

// Which place an open of the Last Preset read.
struct LastPresetOpened {
  LastPresetPlace read;
  // Newer places that could not be read whole.
  std::vector<LastPresetPlace> unreadable;
  // Older places, not read.
  std::vector<LastPresetPlace> older;
  // No place read whole: `read` was opened with what it holds. `missing`
  // names what of it could not be read from any state (an input kept as a
  // placeholder, a module's data or rows left out), `takenFromOthers` what
  // was taken from another state's version of it.
  bool withWhatHolds = false;
  std::vector<std::string> missing;
  std::vector<std::string> takenFromOthers;
  // The settings the place read holds (the operator's latest state keeps
  // them, with its secrets back from the credential store), when they were
  // asked for; nullopt for the others.
  std::optional<AppSettings> settings;
  // The identity of the show the state read keeps (app/wayback/
  // show_identity.h); empty for the file and for a state that keeps none.
  std::string show;
};

// The Last Preset's document from the newest of `source`'s places that
// reads back whole, the file read by `readFile` (Presets reads it as a
// preset file), else from the newest checkpoint of `source.store` that
// does; `opened` says which it was, which newer ones could not be read
// whole, which older ones there are, and, `withSettings`, the settings a
// state held. Those are read with their secrets from the credential store,
// which is the GUI thread's alone: a read on any other thread (a remote
// caller's, read ahead) asks for none.
// When none reads whole, the newest state read with what it holds
// (`opened.withWhatHolds`). Throws the last failure when none can be read.
PresetDocument readLastPreset(const LastPresetSource& source, LastPresetOpened& opened,
                              const std::function<PresetDocument(const QString& path)>& readFile,
                              bool withSettings = false);

// "the operator's latest state", "the Last Preset's state", "the Last
// Preset's file", "the checkpoint".
QString lastPresetPlaceName(LastPresetPlace::Kind kind);
// The place's name with the time it was kept ("… of 14:32:05", with the
// day when it was not today).
QString describeLastPresetPlace(const LastPresetPlace& place);

}  // namespace brv
