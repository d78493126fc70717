/*
 * Holds a single freeze that moves from idle to pending to frozen. freeze() saves the Output's
 * picture, notes what was on air, points the marked input at the file and leaves the rest to
 * whenInputReady(), whose callbacks either cut to the picture or go back to idle. unfreeze()
 * restores what was noted, and followProduction() drops a freeze that the production has left.
 * They all work on the one object behind state(), which has no lock of its own.
 */
#include "workspace/freeze/freeze.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <mutex>

#include "app/paths.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/sources/source.h"
#include "state/api_error.h"
#include "state/input_state.h"
#include "ui/kit/toast.h"
#include "workspace/freeze/view_grab.h"

namespace brv::workspace {
namespace {

FreezeState& state() {
  static FreezeState s;
  return s;
}

std::function<bool(const std::string&)>& probe() {
  static std::function<bool(const std::string&)> p;
  return p;
}

// Back to idle, field by field: moving a fresh state in makes GCC 12 warn
// of its empty text as maybe uninitialised.
void clear(FreezeState& s) {
  s.frozen = false;
  s.pending = false;
  s.previousActive.reset();
  s.overlays.clear();
  s.freezeKey.clear();
}

// A probe that is set answers alone. Otherwise the feed's latest frame is tested under the feed's
// mutex, and a source without a feed counts as having no picture.
bool hasPicture(Engine& engine, const std::string& key) {
  if (probe()) return probe()(key);
  Source* source = engine.sources().source(key);
  if (!source || !source->feed) return false;
  std::lock_guard lock(source->feed->mutex);
  return source->feed->latest != nullptr;
}

}  // namespace

const FreezeState& freezeState() { return state(); }
void resetFreezeState() { clear(state()); }
void setPictureProbe(std::function<bool(const std::string&)> p) { probe() = std::move(p); }

std::optional<std::string> freezeFrameInput(const ProductionState& production) {
  for (const InputState& in : std::as_const(production.inputs)) {
    // The parameters must be an object before they are searched; a marker counts only as the
    // boolean true, not as text or a number.
    if (in.type != "Image" || !in.source.params || !in.source.params->is_object()) continue;
    const auto mark = in.source.params->find("freezeFrame");
    if (mark != in.source.params->end() && mark->is_boolean() && mark->get<bool>()) return in.key;
  }
  return std::nullopt;
}

void whenInputReady(Engine& engine, const std::string& key, std::function<void()> then,
                    std::function<void()> otherwise, int attempt) {
  // The first test is made at once, so `then` can run before this function returns to its caller.
  if (hasPicture(engine, key)) {
    then();
    return;
  }
  // Attempts 0 to 75 make 76 tests with 75 waits of 20 ms between them, about 1.5 seconds in all.
  if (attempt + 1 >= kFreezeAttempts) {
    if (otherwise) otherwise();
    return;
  }
  // With the engine as context the timer is dropped if the engine goes, so the captured reference
  // stays valid. The key is captured by copy because the caller's string may be gone by then.
  QTimer::singleShot(20, Qt::PreciseTimer, &engine, [&engine, key, then, otherwise, attempt] {
    whenInputReady(engine, key, then, otherwise, attempt + 1);
  });
}

bool freeze(Engine& engine) {
  FreezeState& s = state();
  // A second freeze would note the Freeze Frame input as the one to go back to and lose the real
  // one.
  if (s.frozen || s.pending) return false;
  const QImage picture = grabView(engine, "Output");
  if (picture.isNull()) throw ApiError("No Output picture to freeze");

  const QString folder = Paths::dataDir() + "/freeze";
  QDir().mkpath(folder);
  // The time in milliseconds gives each freeze a file of its own, so the picture in use is not
  // overwritten.
  const QString name = QString("freeze-%1.png").arg(QDateTime::currentMSecsSinceEpoch());
  const QString path = folder + "/" + name;
  if (!savePicture(picture, path)) throw ApiError("Unable to save " + path.toStdString());
  // The new picture is safe on disk before the older ones go.
  for (const QString& old : QDir(folder).entryList({"freeze-*.png"}, QDir::Files))
    if (old != name) QFile::remove(folder + "/" + old);

  // Cleared only after the steps on the picture that can throw.
  clear(s);
  Store& store = Store::get();
  s.previousActive = store.production.active;
  const auto& channels = store.production.overlays;
  for (std::size_t i = 0; i < channels.size() && i < 8; ++i)
    if (channels[i].input && channels[i].phase != "off")
      s.overlays.push_back({static_cast<int>(i), *channels[i].input});

  std::string key;
  // The marked input is used again, so repeated freezes do not pile up inputs. The update changes
  // only its stored path, hence the reload.
  if (const auto existing = freezeFrameInput(store.production)) {
    key = *existing;
    store.update(
        [&key, &path](ProductionState& p) {
          for (InputState& in : p.inputs)
            if (in.key == key) in.source.path = path.toStdString();
        },
        false);
    engine.sources().reload(key);
  } else {
    InputSource source;
    source.path = path.toStdString();
    source.params = nlohmann::json{{"freezeFrame", true}};
    InputState* added = engine.inputList().add("Image", source, "Freeze Frame");
    if (!added) throw ApiError("Unable to add the Freeze Frame input");
    key = added->key;
  }
  s.freezeKey = key;
  // Must be set before the wait starts: the callback may run at once and does nothing unless a
  // freeze is pending.
  s.pending = true;

  whenInputReady(
      engine, key,
      [&engine] {
        FreezeState& st = state();
        // The state may have been reset during the wait; then nothing may go on air.
        if (!st.pending) return;
        st.frozen = true;
        st.pending = false;
        // The saved picture already contains the overlays. Cutting first keeps them in view while
        // the live ones go off.
        engine.switcher().cut(kMainMix, st.freezeKey);
        for (const FrozenOverlay& o : st.overlays) engine.switcher().overlays().off(o.channel);
        showToast(QString::fromUtf8("Output frozen — UnfreezeOutput to continue"), 2500);
      },
      [] {
        // Without its picture the freeze would put a black frame on air.
        FreezeState& st = state();
        if (!st.pending) return;
        st.pending = false;
        st.overlays.clear();
        qWarning("Freeze: the Freeze Frame input showed no picture; the Output is not frozen");
        showToast("Unable to freeze: the Freeze Frame picture did not load", 2500);
      });
  return true;
}

bool unfreeze(Engine& engine) {
  FreezeState& s = state();
  if (!s.frozen) return false;
  // Cleared before the cut, or followProduction() could take the cut for the operator's own and
  // empty the overlay list still needed below.
  s.frozen = false;
  Store& store = Store::get();
  // Inputs may have been removed during the freeze; those are passed over, and the call still
  // counts as done.
  if (s.previousActive && std::as_const(store).input(*s.previousActive))
    engine.switcher().cut(kMainMix, *s.previousActive);
  for (const FrozenOverlay& o : s.overlays)
    if (std::as_const(store).input(o.input)) engine.switcher().overlays().in(o.channel, o.input);
  s.overlays.clear();
  return true;
}

void followProduction(Engine&) {
  FreezeState& s = state();
  Store& store = Store::get();
  // Both tests need `frozen`, so a freeze still waiting for its picture is left alone.
  if (s.frozen && !std::as_const(store).input(s.freezeKey)) clear(s);
  // After a cut elsewhere the overlays are forgotten too, so a later unfreeze() cannot bring them
  // back over the new input.
  if (s.frozen && (!store.production.active || *store.production.active != s.freezeKey)) {
    s.frozen = false;
    s.overlays.clear();
  }
}

}  // namespace brv::workspace
