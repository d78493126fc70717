// The stored records of the show's running order: segments with their
// planned durations, the input they take on air, an optional overlay and
// extra function calls. Plain value types, kept in the production under the
// per-module key "rundown".
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "state/call_origin.h"

namespace brv {
struct BlobRows;
}

namespace brv::show {

// One extra function call a segment makes when it goes on air.
struct Step {
  std::string function;  // empty: the step does nothing
  std::string input;     // the call's Input, omitted when empty
  std::string value;     // the call's Value, omitted when empty
  int delay = 0;         // ms after going on air; 0 or less: at once

  bool operator==(const Step&) const = default;
};

struct Segment {
  std::string id;
  std::string name = "New Segment";
  double duration = 60;  // seconds; 0 or less: open-ended
  std::string notes;
  std::string colour;
  std::string input;  // number, key or title; empty: no input change
  std::string transition = "Cut";
  double transitionDuration = 500;  // ms
  int overlay = 0;                  // channel 1 to 8; anything else: none
  std::string overlayInput;
  bool overlayOut = true;
  std::vector<Step> steps;
  bool autoAdvance = false;
  // Who made it: its input change, overlay and steps run with this origin.
  // Written only for a remote caller's segment.
  CallOrigin origin{};

  bool operator==(const Segment&) const = default;
};

struct RundownData {
  std::string title;
  std::vector<Segment> segments;

  bool operator==(const RundownData&) const = default;
};

// A new segment id: the low 48 bits of a random number in base 36.
std::string newId();

// The stored form, every key written.
nlohmann::json toJson(const RundownData& data);
// Makes `stored` the stored form of `data`, as toJson gives it, keeping the
// members it holds already where they have the keys and types written: a
// long rundown written again is changed in place, not built anew. What it
// drops is freed on a worker.
void storeInto(nlohmann::json& stored, const RundownData& data);
// The same, taking the stored forms of the segments from `from` on out of
// `built` (the storedSegment of each, in order) for the segments `stored`
// has no member to change in place: an import's new rows are made away from
// the GUI thread, the rest are written over what lies there. `rows`, when
// given, learns which segments' stored forms changed, or that segments were
// added or removed (written in place, every later row changes).
void storeInto(nlohmann::json& stored, const RundownData& data, nlohmann::json::array_t&& built,
               std::size_t from, BlobRows* rows = nullptr);
// Makes `stored`, which holds exactly the stored form of `before` (the
// rundown's own last write), the stored form of `after` as storeInto writes
// it, writing only the segments that differ between the two: an insert or
// removal inserts or erases stored rows instead of writing every later row
// again. `rows`, when given, learns which segments' stored forms changed
// and that splice. A `stored` of another shape is written whole by
// storeInto.
void storeChanges(nlohmann::json& stored, const RundownData& before, const RundownData& after,
                  BlobRows* rows = nullptr);
// The same, for an edit that replaced the `removed` segments from `at` on
// by the `inserted` segments `after` holds there, the rest unchanged: only
// those rows are written.
void storeSplice(nlohmann::json& stored, const RundownData& after, std::size_t at,
                 std::size_t removed, std::size_t inserted, BlobRows* rows = nullptr);
// One segment's stored form, as storeInto writes it.
nlohmann::json storedSegment(const Segment& segment);
// Reads the stored form leniently: wrong types and missing keys keep the
// defaults, a value that is no object gives an empty rundown; segments
// without an id receive one.
RundownData rundownFromJson(const nlohmann::json& value);
// As rundownFromJson, except that segments without an id are left without.
// `storedForm`, when given, learns whether `value` is exactly the stored
// form of what it read, as storeInto writes it (writing it over would
// change nothing).
RundownData rundownFromJsonAsStored(const nlohmann::json& value, bool* storedForm = nullptr);
// The rundown as rundownFromJson reads it, and whether `value` is exactly
// its stored form (no segment was given an id).
struct RundownRead {
  RundownData data;
  bool storedForm = false;
};
RundownRead readRundown(const nlohmann::json& value);

}  // namespace brv::show
