// JSON forms of frame plans and multiview plans for the golden-file tests,
// and the comparison against a golden file. Set BRV_UPDATE_GOLDEN=1 to
// rewrite the golden files from the current output.
#pragma once

#include <gtest/gtest.h>

#include <QtGlobal>
#include <string>

#include "engine/plan/frame_plan.h"
#include "state/json_map.h"
#include "test_support.h"

namespace brv::test {

// Of the overlay settings only the effect and type are written, so a change to another setting
// leaves the golden files as they are.
inline json planJson(const OverlayPlan& p) {
  return {{"input", p.input},
          {"effect", p.settings.effect},
          {"type", p.settings.type},
          {"amount", p.amount},
          {"effectIndex", p.effectIndex}};
}

inline json planJson(const std::vector<OverlayPlan>& list) {
  // Starting from json::array() makes an empty list come out as [], where a default json would be
  // null.
  json out = json::array();
  for (const OverlayPlan& p : list) out.push_back(planJson(p));
  return out;
}

inline json planJson(const TransitionPlan& t) {
  json layers = json::array();
  for (const StingerLayerPlan& l : t.layers)
    layers.push_back({{"input", l.input},
                      {"matte", l.matte},
                      {"matteMode", l.matteMode},
                      {"matteOver", l.matteOver},
                      {"underneath", l.underneath},
                      {"reached", l.reached},
                      {"slot", l.slot}});
  return {{"from", t.from},
          {"to", t.to},
          {"effectIndex", t.effectIndex},
          {"position", t.position},
          {"stingerInput", t.stingerInput},
          {"cutReached", t.cutReached},
          {"underneath", t.underneath},
          {"layers", layers},
          {"rate", t.rate},
          {"mergeOnTop", t.mergeOnTop}};
}

// Without a running transition the key stays and holds null. The json(nullptr) gives both arms of
// the conditional the same type.
inline json planJson(const ProgramPlan& p) {
  return {{"active", p.active},
          {"transition", p.transition ? planJson(*p.transition) : json(nullptr)},
          {"overlays", planJson(p.overlays)},
          {"ftbLevel", p.ftbLevel}};
}

// The levels are written as a two-element array, and a tile without meters shows there as -1, -1.
inline json planJson(const MultiViewPlan& m) {
  json tiles = json::array();
  for (const MultiViewTile& t : m.tiles)
    tiles.push_back({{"key", t.key},
                     {"label", t.label},
                     {"tally", t.tally},
                     {"levels", {t.levels[0], t.levels[1]}}});
  return {
      {"layout", m.layout}, {"titlesOnTop", m.titlesOnTop},     {"tiles", tiles},
      {"alert", m.alert},   {"previewColour", m.previewColour}, {"programColour", m.programColour}};
}

// The plan without its frame state, which the frame state tests check.
inline json planJson(const FramePlan& plan) {
  json mixes = json::array();
  for (const MixPlan& m : plan.mixes)
    mixes.push_back(
        {{"key", m.key}, {"program", planJson(m.program)}, {"previewKey", m.previewKey}});
  // A multiview that was not planned is written as null, so a golden file also records which of
  // the two were drawn.
  return {{"main", planJson(plan.main)},
          {"previewKey", plan.previewKey},
          {"previewOverlayPlans", planJson(plan.previewOverlayPlans)},
          {"mixes", mixes},
          {"multiview1", plan.multiview1 ? planJson(*plan.multiview1) : json(nullptr)},
          {"multiview2", plan.multiview2 ? planJson(*plan.multiview2) : json(nullptr)},
          {"viewInputs", plan.viewInputs},
          {"viewMasks", plan.viewMasks}};
}

// Compares `actual` with the golden file tests/engine/data/<name>.
inline void expectGolden(const json& actual, const char* name) {
  // An ASSERT that fails in here returns from this helper only; the calling test carries on with
  // its next statement.
  const QString path = dataPath(name);
  const std::string text = dumpJson(actual, 2) + "\n";
  // Only the presence of the variable counts, so even BRV_UPDATE_GOLDEN=0 rewrites the file.
  // Nothing is compared in that case, and the test passes whatever the output is.
  if (qEnvironmentVariableIsSet("BRV_UPDATE_GOLDEN")) {
    ASSERT_TRUE(writeFile(path, QByteArray::fromStdString(text)));
    return;
  }
  // An empty file is reported as missing too, since only the length of what was read is checked.
  const QByteArray golden = readFile(path);
  ASSERT_FALSE(golden.isEmpty()) << "missing golden file " << name;
  // The comparison is on text, not on parsed JSON: indentation, number formatting and the single
  // closing newline must all match.
  EXPECT_EQ(text, golden.toStdString()) << "differs from " << name;
}

}  // namespace brv::test
