// The source manager: one live source per input that is not virtual, kept
// in step with the production. A changed signature rebuilds an input's
// source, other changes reach it through `apply`, and removed inputs lose
// theirs. Sources report back from their own threads through callbacks that
// post the work to the GUI thread.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/sources/source_registry.h"
#include "state/input_source.h"

class QObject;

namespace brv {

class Source;
class Store;
struct EngineDevices;
struct InputState;
struct SourceInfo;
struct VideoFrame;

// The last picture of a source rebuilt for the same input (a new file, a
// new template), drawn for that input until its new source shows one of its
// own. It keeps the name the compositor knows it by: its old feed's serial
// and counter.
struct HeldPicture {
  std::shared_ptr<const VideoFrame> frame;
  std::uint64_t feedSerial = 0;
  std::uint64_t generation = 0;
  // The serial of the new source's feed it stands in for.
  std::uint64_t forFeed = 0;
  // Engine milliseconds of the first frame it was held in; negative before.
  double since = -1;
};

class SourceManager {
 public:
  // `context` is the object the sources' callbacks are queued to (it lives
  // on the GUI thread); `types` builds the sources.
  SourceManager(Store& store, const EngineDevices& devices, SourceRegistry& types,
                QObject& context);
  ~SourceManager();

  // Called when the sound of the sources may have changed: a source came,
  // or reported new facts about itself.
  void setOnSoundChanged(std::function<void()> fn) { onSoundChanged_ = std::move(fn); }
  // Called on the GUI thread with the input's key when its source reports
  // the end of its media.
  void setOnCompleted(std::function<void(const std::string&)> fn) { onCompleted_ = std::move(fn); }

  // Builds, rebuilds, updates and disposes sources to match the inputs.
  void sync();
  // Rebuilds the input's source even when nothing changed.
  void reload(const std::string& key);
  // Disposes every source.
  void disposeAll();

  // The source of an input; a virtual input gets its origin's source; null
  // when there is none.
  Source* source(const std::string& key) const;
  // The source built for this very input key (virtual inputs have none).
  Source* ownSource(const std::string& key) const;
  // The text that decides whether a changed input rebuilds its source.
  std::string signature(const InputState& input) const;
  // A new source for the input's type, or none.
  std::unique_ptr<Source> buildSource(const InputState& input) const;

  // The picture drawn for this input key while its rebuilt source has made
  // none yet; null when the source's own feed is to be drawn.
  const HeldPicture* heldPicture(const std::string& key) const;
  // Lets go of held pictures whose new source has a picture, has gone or
  // has taken too long; once per engine frame.
  void expireHeldPictures(double nowMs);

  // Marks the source of this input key as the clock input (none for an
  // empty key); sources built later are marked too.
  void markClockSource(const std::string& key);

  // Builds and starts the input's source (sync does this as inputs come);
  // disposes it, with `notify` also freeing what the compositor and the
  // mixer keep for it.
  void createSource(const InputState& input);
  void disposeSource(const std::string& key, bool notify);

 private:
  // Moves the input's first source to the position its input holds.
  void resumeAtPosition(const InputState& input);
  // Before the input's source is rebuilt: keeps its last picture when the
  // new source is for the same input; after it: binds what was kept to the
  // new source, or lets it go when none was built.
  void holdLastPicture(const std::string& key, const InputState& input);
  void bindHeldPicture(const std::string& key);
  // The source of feed `feed` failed: its own state shows from now on.
  void releaseHeldPicture(const std::string& key, std::uint64_t feed);
  void applySourceInfo(const std::string& key, const SourceInfo& info);
  void applySourceIndex(const std::string& key, int index);
  void soundChanged();
  // signature(input), read from what the last sync made of the same type
  // and source for an input that has neither a list nor a title (whose
  // signature takes nothing else in).
  std::string knownSignature(const InputState& input);

  Store& store_;
  const EngineDevices& devices_;
  SourceRegistry& types_;
  QObject& context_;
  std::function<void()> onSoundChanged_;
  std::function<void(const std::string&)> onCompleted_;
  std::map<std::string, SourcePtr> sources_;
  std::map<std::string, std::string> signatures_;
  // What each input's signature was last made of, where knownSignature can
  // read it again: every change of the production syncs every input, and
  // comparing its source costs far less than writing its signature out.
  struct SignedSource {
    std::string type;
    InputSource source;
    std::string signature;
  };
  std::map<std::string, SignedSource> signed_;
  std::map<std::string, HeldPicture> held_;
  std::string clockSource_;
  bool syncing_ = false;
  // A sound change during a sync, told once when the sync ends.
  bool soundDuringSync_ = false;
};

}  // namespace brv
