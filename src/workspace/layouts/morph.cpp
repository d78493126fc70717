/*
 * Moves an input's layers into a layout or into each other's places. A change is described as a
 * Morph: one track per moving layer with its start and end, plus callbacks for completion and
 * cancellation. startMorph files it under the input's key and connects stepMorphs to the engine's
 * frameRendered signal, which then writes blended positions to the store until the time is up. The
 * connection exists only while something runs. applyLayout and swapLayersAnimated cancel the
 * input's earlier morph before reading the layers they start from.
 */
#include "workspace/layouts/morph.h"

#include <QObject>
#include <cmath>
#include <map>
#include <memory>

#include "app/store.h"
#include "engine/engine.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::workspace {
namespace {

struct Morph {
  std::string key;
  std::vector<MorphTrack> tracks;
  double durationMs = 0;
  double startMs = 0;
  std::function<void()> onDone;    // when it completes
  std::function<void()> onCancel;  // when it is stopped before
};

// State shared by the functions here. The stepper connection is made with the first morph and cut
// when the map runs empty.
struct Morphs {
  Engine* engine = nullptr;
  std::map<std::string, std::shared_ptr<Morph>> running;
  QMetaObject::Connection stepper;
};

Morphs& morphs() {
  static Morphs m;
  return m;
}

double lerp(double a, double b, double e) { return a + (b - a) * e; }

// Takes the start time from the engine that will also step the morph, so both times come from the
// same clock. A connection to a different engine is cut first, or that engine's frames would go on
// advancing the morphs.
void startMorph(Engine& engine, std::shared_ptr<Morph> morph) {
  Morphs& m = morphs();
  morph->startMs = engine.now();
  if (m.engine != &engine && m.stepper) QObject::disconnect(m.stepper);
  if (m.engine != &engine) m.stepper = {};
  m.engine = &engine;
  m.running[morph->key] = std::move(morph);
  if (!m.stepper)
    m.stepper = QObject::connect(&engine, &Engine::frameRendered, &engine, &stepMorphs);
}

// The same place shrunk to almost nothing; pan, rotation and crop stay, so the picture grows or
// shrinks on the spot.
Position atPoint(Position p) {
  p.zoom = kPointZoom;
  return p;
}

bool shown(const LayerState& layer) { return layer.enabled && layer.input.has_value(); }

}  // namespace

// Two cubic halves that meet at 0.5: 0.25 gives 0.0625 and 0.75 gives 0.9375.
double easeInOut(double x) {
  if (x < 0.5) return 4 * x * x * x;
  const double t = 2 - 2 * x;
  return 1 - t * t * t / 2;
}

// Negative durations pass: applyLayout treats them as immediate, and stepMorphs counts anything
// below 1 ms as 1 ms.
void requireMorphDuration(double durationMs) {
  if (!std::isfinite(durationMs) || durationMs > kMaxMorphMs)
    throw ApiError("Duration must be a number of milliseconds from 0 to 5000");
}

void cancelMorph(const std::string& inputKey) {
  Morphs& m = morphs();
  const auto it = m.running.find(inputKey);
  if (it == m.running.end()) return;
  // Holds the morph alive after the erase while its callback runs. Erasing first means the
  // callback already finds the input without a morph.
  const std::shared_ptr<Morph> morph = it->second;
  m.running.erase(it);
  if (morph->onCancel) morph->onCancel();
  if (m.running.empty() && m.stepper) {
    QObject::disconnect(m.stepper);
    m.stepper = {};
  }
}

void stopMorphs() {
  Morphs& m = morphs();
  m.running.clear();
  if (m.stepper) QObject::disconnect(m.stepper);
  m.stepper = {};
  m.engine = nullptr;
}

std::size_t runningMorphs() { return morphs().running.size(); }

void applyLayout(Engine& engine, const std::string& inputKey, const LayoutDef& layout,
                 const std::vector<std::string>& inputs, const LayoutOptions& options,
                 double durationMs) {
  Store& store = Store::get();
  if (!std::as_const(store).input(inputKey)) throw ApiError("Input not found");
  requireMorphDuration(durationMs);
  cancelMorph(inputKey);
  // Read only after the cancel, which may have settled leaving layers. The checks come before it,
  // so a refused call leaves a running morph alone.
  const std::vector<LayerState> old = std::as_const(store).input(inputKey)->layers;
  std::vector<LayerState> next = old;
  while (next.size() < 10) next.emplace_back();

  // A layer takes a box only if it has both a box and an input, and the input is not the target
  // itself. Other layers are disabled but keep their input, so a later layout can show them again:
  // with two boxes and three inputs, the third layer is hidden, not emptied.
  for (std::size_t i = 0; i < next.size(); ++i) {
    LayerState& layer = next[i];
    if (i < layout.boxes.size() && i < inputs.size() && !inputs[i].empty() &&
        inputs[i] != inputKey) {
      layer.input = inputs[i];
      layer.enabled = true;
      layer.cropping = options.fill;
      layer.position = boxPosition(layout.boxes[i], options.fill);
      layer.border.thickness = options.border;
      layer.border.radius = options.radius;
      layer.border.colour = options.borderColour;
    } else if (layer.input) {
      layer.enabled = false;
    }
  }

  // The layout last applied to each input, saved with the preset.
  const auto record = [&inputKey, &layout](ProductionState& p) {
    nlohmann::json& blob = p.ext.write("layouts");
    if (!blob.is_object()) blob = nlohmann::json::object();
    nlohmann::json& byInput = blob["inputs"];
    if (!byInput.is_object()) byInput = nlohmann::json::object();
    byInput[inputKey] = layout.name;
  };

  if (durationMs <= 0) {
    store.update(
        [&](ProductionState& p) {
          record(p);
          for (InputState& in : p.inputs)
            if (in.key == inputKey) in.layers = next;
        },
        true);
    return;
  }

  auto morph = std::make_shared<Morph>();
  morph->key = inputKey;
  morph->durationMs = durationMs;
  // What the store shows when the morph begins: the final inputs and crop flags, but with the
  // pictures at their starting positions.
  std::vector<LayerState> start = next;
  for (std::size_t i = 0; i < next.size(); ++i) {
    const LayerState& now = next[i];
    const bool oldShown = i < old.size() && shown(old[i]);
    const bool sameInput = oldShown && now.input && *now.input == *old[i].input;
    MorphTrack track;
    track.layer = static_cast<int>(i);
    if (shown(now)) {
      // Gliding needs the same picture with the same crop flag in the same layer, as the flag
      // cannot be blended. Otherwise the picture grows from a point at its destination, even if
      // another layer showed that input before.
      if (sameInput && old[i].cropping == now.cropping) {
        track.from = old[i].position;
        track.fromBorder = old[i].border.thickness;
      } else {
        track.from = atPoint(now.position);
        track.fromBorder = sameInput ? old[i].border.thickness : now.border.thickness;
      }
      track.to = now.position;
      track.toBorder = now.border.thickness;
      start[i].position = track.from;
    } else if (oldShown && (!now.input || *now.input == *old[i].input)) {
      track.from = old[i].position;
      track.to = atPoint(old[i].position);
      track.fromBorder = old[i].border.thickness;
      track.toBorder = 0;
      // The layer stays enabled so that the shrinking can be seen; the last step disables it and
      // restores its old position.
      track.hideAtEnd = true;
      start[i].enabled = true;
      start[i].position = old[i].position;
    } else {
      continue;
    }
    morph->tracks.push_back(track);
  }
  // Stopped early, the pictures that were leaving end as they would have:
  // disabled at their old size without a border.
  std::vector<MorphTrack> leaving;
  for (const MorphTrack& t : morph->tracks)
    if (t.hideAtEnd) leaving.push_back(t);
  if (!leaving.empty()) {
    // Captures copies, because it may run long after applyLayout has returned.
    morph->onCancel = [inputKey, leaving] {
      Store::get().updateInput(
          inputKey,
          [&leaving](InputState& in) {
            for (const MorphTrack& t : leaving) {
              if (t.layer >= static_cast<int>(in.layers.size())) continue;
              LayerState& layer = in.layers[t.layer];
              layer.enabled = false;
              layer.position = t.from;
              layer.border.thickness = 0;
            }
          },
          true);
    };
  }
  store.update(
      [&](ProductionState& p) {
        record(p);
        for (InputState& in : p.inputs)
          if (in.key == inputKey) in.layers = start;
      },
      false);
  startMorph(engine, std::move(morph));
}

// Both tracks take their ends from the records as they stand now, so layer a runs to b's position
// and border while b runs to a's.
void swapLayersAnimated(Engine& engine, const std::string& inputKey, int a, int b,
                        double durationMs, bool swapAtEnd) {
  Store& store = Store::get();
  const InputState* input = std::as_const(store).input(inputKey);
  if (!input) throw ApiError("Input not found");
  const int n = static_cast<int>(input->layers.size());
  if (a < 0 || b < 0 || a >= n || b >= n || a == b) throw ApiError("Invalid layer numbers");
  requireMorphDuration(durationMs);
  cancelMorph(inputKey);
  // Read again because cancelling the earlier morph may have changed the layers.
  input = store.input(inputKey);
  const LayerState& la = input->layers[a];
  const LayerState& lb = input->layers[b];

  auto morph = std::make_shared<Morph>();
  morph->key = inputKey;
  morph->durationMs = durationMs;
  morph->tracks.push_back(
      {a, la.position, lb.position, la.border.thickness, lb.border.thickness, false});
  morph->tracks.push_back(
      {b, lb.position, la.position, lb.border.thickness, la.border.thickness, false});

  // The crop flag belongs to the place, not to the picture, and is either on or off, so it is
  // exchanged at the start instead of blended. Running the exchange twice restores the first
  // state, which the cancel callback uses.
  const auto exchangeCropping = [inputKey, a, b](bool markUnsaved) {
    Store::get().updateInput(
        inputKey,
        [a, b](InputState& in) {
          if (a < static_cast<int>(in.layers.size()) && b < static_cast<int>(in.layers.size()))
            std::swap(in.layers[a].cropping, in.layers[b].cropping);
        },
        markUnsaved);
  };
  exchangeCropping(false);
  // Stopped early, the crop flags go back with the pictures still at their
  // own records.
  morph->onCancel = [exchangeCropping] { exchangeCropping(true); };
  if (swapAtEnd) {
    // By now each record stands at the other's place with the other's crop flag. Exchanging whole
    // records therefore moves nothing on screen; only the layer numbers now follow the places
    // again.
    morph->onDone = [inputKey, a, b] {
      Store::get().updateInput(
          inputKey,
          [a, b](InputState& in) {
            if (a < static_cast<int>(in.layers.size()) && b < static_cast<int>(in.layers.size()))
              std::swap(in.layers[a], in.layers[b]);
          },
          true);
    };
  }
  startMorph(engine, std::move(morph));
}

// Progress depends on elapsed time, not on a frame count, so slow rendering gives fewer steps but
// the same length. In a 500 ms morph, 125 ms is x = 0.25 and e = 0.0625; a zoom going from 1 to
// 0.5 is then 0.96875.
void stepMorphs() {
  Morphs& m = morphs();
  if (!m.engine) return;
  const double now = m.engine->now();
  // A copy: completions may start or cancel morphs.
  const auto running = m.running;
  std::vector<std::shared_ptr<Morph>> finished;
  for (const auto& [key, morph] : running) {
    const double elapsed = std::floor(now - morph->startMs);
    const double x = std::min(elapsed / std::max(morph->durationMs, 1.0), 1.0);
    const double e = easeInOut(x);
    const bool done = x >= 1;
    Store::get().updateInput(
        key,
        [&](InputState& in) {
          for (const MorphTrack& t : morph->tracks) {
            // Layers may have been removed since the morph began.
            if (t.layer < 0 || t.layer >= static_cast<int>(in.layers.size())) continue;
            LayerState& layer = in.layers[t.layer];
            Position& p = layer.position;
            p.zoom = lerp(t.from.zoom, t.to.zoom, e);
            p.zoomX = lerp(t.from.zoomX, t.to.zoomX, e);
            p.zoomY = lerp(t.from.zoomY, t.to.zoomY, e);
            p.panX = lerp(t.from.panX, t.to.panX, e);
            p.panY = lerp(t.from.panY, t.to.panY, e);
            p.rotate = lerp(t.from.rotate, t.to.rotate, e);
            p.cropX1 = lerp(t.from.cropX1, t.to.cropX1, e);
            p.cropY1 = lerp(t.from.cropY1, t.to.cropY1, e);
            p.cropX2 = lerp(t.from.cropX2, t.to.cropX2, e);
            p.cropY2 = lerp(t.from.cropY2, t.to.cropY2, e);
            // These two are not blended but take their end value from the first step on.
            p.rotateX = t.to.rotateX;
            p.rotateY = t.to.rotateY;
            layer.border.thickness = lerp(t.fromBorder, t.toBorder, e);
            // Without the return to its old position, a layer enabled again later would still be a
            // point.
            if (done && t.hideAtEnd) {
              layer.enabled = false;
              p = t.from;
            }
          }
        },
        done);
    if (done) finished.push_back(morph);
  }
  for (const std::shared_ptr<Morph>& morph : finished) {
    const auto it = m.running.find(morph->key);
    // A callback run earlier in this loop may have put a new morph under the same key; comparing
    // the pointers keeps that one. The entry goes before onDone, which is then free to start
    // another.
    if (it != m.running.end() && it->second == morph) m.running.erase(it);
    if (morph->onDone) morph->onDone();
  }
  if (m.running.empty() && m.stepper) {
    QObject::disconnect(m.stepper);
    m.stepper = {};
  }
}

}  // namespace brv::workspace
