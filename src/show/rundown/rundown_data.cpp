#include "show/rundown/rundown_data.h"

#include <QRandomGenerator64>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "app/background_free.h"
#include "show/json_fields.h"
#include "state/blob_rows.h"

namespace brv::show {

using nlohmann::json;

std::string newId() {
  std::uint64_t v = QRandomGenerator64::global()->generate() & ((std::uint64_t(1) << 48) - 1);
  if (v == 0) return "0";
  std::string out;
  while (v > 0) {
    const int d = static_cast<int>(v % 36);
    out.insert(out.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
    v /= 36;
  }
  return out;
}

namespace {

// The members of the stored forms, in the order of their keys (the order
// of the map that holds them).
template <typename Put>
void stepFields(const Step& s, Put&& put) {
  put("delay", s.delay);
  put("function", s.function);
  put("input", s.input);
  put("value", s.value);
}

template <typename Put>
void segmentFields(const Segment& s, Put&& put) {
  put("autoAdvance", s.autoAdvance);
  put("colour", s.colour);
  put("duration", s.duration);
  put("id", s.id);
  put("input", s.input);
  put("name", s.name);
  put("notes", s.notes);
  // Written only for a remote caller's segment.
  if (s.origin.remote()) put("origin", std::string(s.origin.name()));
  put("overlay", s.overlay);
  put("overlayInput", s.overlayInput);
  put("overlayOut", s.overlayOut);
  put("steps", s.steps);
  put("transition", s.transition);
  put("transitionDuration", s.transitionDuration);
}

const auto kStepFields = [](const Step& s, auto&& put) { stepFields(s, put); };
const auto kSegmentFields = [](const Segment& s, auto&& put) { segmentFields(s, put); };

// The stored forms of the items from `from` on, made already.
struct Built {
  json::array_t* items = nullptr;
  std::size_t from = 0;
};

template <typename R, typename Fields>
bool storeList(json& stored, const std::vector<R>& items, Fields fields, Built made = {},
               BlobRows* rows = nullptr);

// Each member goes in at the end of the map, where the order of the keys
// puts it: a long rundown is millions of members, and placing each without
// a search (or a temporary to copy) is much of the cost of its stored form.
template <typename R, typename Fields>
json built(const R& record, Fields fields) {
  json o(json::value_t::object);
  auto& members = o.get_ref<json::object_t&>();
  fields(record, [&members](const char* key, const auto& value) {
    json& member = members.emplace_hint(members.end(), key, nullptr)->second;
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::vector<Step>>)
      storeList(member, value, kStepFields);
    else
      member = value;
  });
  return o;
}

// Makes `stored` hold `value` as a new value would, in the storage it has
// when it holds one of the same type (a string keeps its buffer). True
// when it held another value (as JSON compares them: a number of another
// type but equal is the same value).
bool assign(json& stored, bool value) {
  if (!stored.is_boolean()) {
    stored = value;
    return true;
  }
  auto& held = stored.get_ref<json::boolean_t&>();
  if (held == value) return false;
  held = value;
  return true;
}
bool assign(json& stored, int value) {
  const bool same = stored.is_number() && stored == value;
  if (stored.type() == json::value_t::number_integer)
    stored.get_ref<json::number_integer_t&>() = value;
  else
    stored = value;
  return !same;
}
bool assign(json& stored, double value) {
  const bool same = stored.is_number() && stored == value;
  if (stored.type() == json::value_t::number_float)
    stored.get_ref<json::number_float_t&>() = value;
  else
    stored = value;
  return !same;
}
bool assign(json& stored, const std::string& value) {
  if (!stored.is_string()) {
    stored = value;
    return true;
  }
  auto& held = stored.get_ref<json::string_t&>();
  if (held == value) return false;
  held = value;
  return true;
}
bool assign(json& stored, const std::vector<Step>& steps) {
  return storeList(stored, steps, kStepFields);
}

// Makes `stored` the object `fields` gives for the record, assigning in place
// while its keys are the ones written; an object of other keys is built anew.
// True when it held another value.
template <typename R, typename Fields>
bool storeObject(json& stored, const R& record, Fields fields) {
  bool changed = false;
  if (stored.is_object()) {
    auto& members = stored.get_ref<json::object_t&>();
    auto at = members.begin();
    bool same = true;
    fields(record, [&](const char* key, const auto& value) {
      if (!same) return;
      if (at == members.end() || at->first != key) {
        same = false;
        return;
      }
      changed = assign(at->second, value) || changed;
      ++at;
    });
    if (same && at == members.end()) return changed;
  }
  stored = built(record, fields);
  return true;
}

// Makes `stored` the array of the items' objects. A long tail it drops is
// freed on a worker. True when it held another value; `rows`, when given,
// learns which elements changed, or that elements were added or removed.
template <typename R, typename Fields>
bool storeList(json& stored, const std::vector<R>& items, Fields fields, Built made,
               BlobRows* rows) {
  bool resized = !stored.is_array();
  if (resized) freeInBackground(std::exchange(stored, json(json::value_t::array)));
  auto& list = stored.get_ref<json::array_t&>();
  resized = resized || list.size() != items.size();
  bool changed = resized;
  const std::size_t kept = std::min(list.size(), items.size());
  for (std::size_t i = 0; i < kept; ++i)
    if (storeObject(list[i], items[i], fields)) {
      changed = true;
      if (rows) rows->changed.push_back(i);
    }
  if (rows && resized) rows->resized = true;
  if (list.size() > kept) {
    json dropped(json::value_t::array);
    auto& tail = dropped.get_ref<json::array_t&>();
    tail.assign(std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(kept)),
                std::make_move_iterator(list.end()));
    list.resize(kept);
    freeInBackground(std::move(dropped));
  }
  list.reserve(items.size());
  for (std::size_t i = kept; i < items.size(); ++i)
    if (made.items && i >= made.from && i - made.from < made.items->size())
      list.push_back(std::move((*made.items)[i - made.from]));
    else
      list.push_back(built(items[i], fields));
  return changed;
}

void readDouble(const json& o, const char* key, double& out) {
  const auto it = o.find(key);
  if (it != o.end() && it->is_number()) out = it->get<double>();
}
// Any number; the integral part, held within the int range.
void readInt(const json& o, const char* key, int& out) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return;
  const double v = std::trunc(it->get<double>());
  if (!std::isfinite(v)) return;
  out = static_cast<int>(std::clamp(v, double(std::numeric_limits<int>::min()),
                                    double(std::numeric_limits<int>::max())));
}

Step stepFromJson(const json& o) {
  Step s;
  if (!o.is_object()) return s;
  readString(o, "function", s.function);
  readString(o, "input", s.input);
  readString(o, "value", s.value);
  readInt(o, "delay", s.delay);
  return s;
}

Segment segmentFromJson(const json& o) {
  Segment s;
  if (!o.is_object()) return s;
  readString(o, "id", s.id);
  readString(o, "name", s.name);
  readDouble(o, "duration", s.duration);
  readString(o, "notes", s.notes);
  readString(o, "colour", s.colour);
  readString(o, "input", s.input);
  readString(o, "transition", s.transition);
  readDouble(o, "transitionDuration", s.transitionDuration);
  readInt(o, "overlay", s.overlay);
  readString(o, "overlayInput", s.overlayInput);
  readBool(o, "overlayOut", s.overlayOut);
  readBool(o, "autoAdvance", s.autoAdvance);
  if (const auto origin = o.find("origin"); origin != o.end()) jsonConvert(*origin, s.origin);
  const auto steps = o.find("steps");
  if (steps != o.end() && steps->is_array())
    for (const json& st : *steps) s.steps.push_back(stepFromJson(st));
  return s;
}

// Reads what is held in exactly the form storeInto writes, walking the
// members in the order written; false at the first member that is not (a
// key, a type or a value storeInto would write otherwise). A whole integer
// read from text is held unsigned; it is written as the same number.
struct ExactReader {
  json::object_t::const_iterator at, end;

  const json* next(const char* key) {
    if (at == end || at->first != key) return nullptr;
    return &(at++)->second;
  }
  bool read(const char* key, bool& out) {
    const json* v = next(key);
    if (!v || !v->is_boolean()) return false;
    out = v->get<bool>();
    return true;
  }
  bool read(const char* key, std::string& out) {
    const json* v = next(key);
    if (!v || !v->is_string()) return false;
    out = v->get_ref<const json::string_t&>();
    return true;
  }
  bool read(const char* key, double& out) {
    const json* v = next(key);
    if (!v || v->type() != json::value_t::number_float) return false;
    out = v->get<double>();
    return true;
  }
  bool read(const char* key, int& out) {
    const json* v = next(key);
    if (!v) return false;
    if (v->type() == json::value_t::number_integer) {
      const auto n = v->get<json::number_integer_t>();
      if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return false;
      out = static_cast<int>(n);
      return true;
    }
    if (v->type() == json::value_t::number_unsigned) {
      const auto n = v->get<json::number_unsigned_t>();
      if (n > static_cast<json::number_unsigned_t>(std::numeric_limits<int>::max())) return false;
      out = static_cast<int>(n);
      return true;
    }
    return false;
  }
  bool done() const { return at == end; }
};

bool exactObject(const json& o, ExactReader& r) {
  if (!o.is_object()) return false;
  const auto& members = o.get_ref<const json::object_t&>();
  r = ExactReader{members.begin(), members.end()};
  return true;
}

bool stepFromExact(const json& o, Step& s) {
  ExactReader r;
  return exactObject(o, r) && r.read("delay", s.delay) && r.read("function", s.function) &&
         r.read("input", s.input) && r.read("value", s.value) && r.done();
}

bool segmentFromExact(const json& o, Segment& s) {
  ExactReader r;
  if (!exactObject(o, r) || !r.read("autoAdvance", s.autoAdvance) || !r.read("colour", s.colour) ||
      !r.read("duration", s.duration) || !r.read("id", s.id) || !r.read("input", s.input) ||
      !r.read("name", s.name) || !r.read("notes", s.notes))
    return false;
  // Only a remote caller's origin is written, by its own name.
  if (r.at != r.end && r.at->first == "origin") {
    std::string name;
    if (!r.read("origin", name)) return false;
    s.origin = CallOrigin::fromName(name);
    if (!s.origin.remote() || s.origin.name() != name) return false;
  }
  if (!r.read("overlay", s.overlay) || !r.read("overlayInput", s.overlayInput) ||
      !r.read("overlayOut", s.overlayOut))
    return false;
  const json* steps = r.next("steps");
  if (!steps || !steps->is_array()) return false;
  s.steps.reserve(steps->size());
  for (const json& st : *steps) {
    Step step;
    if (!stepFromExact(st, step)) return false;
    s.steps.push_back(std::move(step));
  }
  return r.read("transition", s.transition) && r.read("transitionDuration", s.transitionDuration) &&
         r.done();
}

}  // namespace

json toJson(const RundownData& data) {
  json o;
  storeInto(o, data);
  return o;
}

void storeInto(json& stored, const RundownData& data) { storeInto(stored, data, {}, 0); }

void storeInto(json& stored, const RundownData& data, json::array_t&& built, std::size_t from,
               BlobRows* rows) {
  if (!stored.is_object()) {
    freeInBackground(std::exchange(stored, json(json::value_t::object)));
    if (rows) rows->resized = true;
  }
  auto& members = stored.get_ref<json::object_t&>();
  for (auto at = members.begin(); at != members.end();)
    if (at->first != "segments" && at->first != "title") {
      freeInBackground(std::move(at->second));
      at = members.erase(at);
    } else {
      ++at;
    }
  storeList(members["segments"], data.segments, kSegmentFields, Built{&built, from}, rows);
  assign(members["title"], data.title);
  // What the list had members for already was written over in place.
  json left(json::value_t::array);
  left.get_ref<json::array_t&>() = std::move(built);
  freeInBackground(std::move(left));
}

namespace {

// True when the two segments have the same stored form, as far as comparing
// the records tells it: equal, with their numbers of the same sign too (a
// zero of the other sign is written otherwise).
bool sameStored(const Segment& a, const Segment& b) {
  return a == b && std::signbit(a.duration) == std::signbit(b.duration) &&
         std::signbit(a.transitionDuration) == std::signbit(b.transitionDuration);
}

}  // namespace

namespace {

// Writes the stored rows `list` holds from `at` on, where the data held
// `was` segments (`before`, when known) and now holds the `now` segments of
// `after` from `at` on: in place over both, and what one has more than the
// other inserted or erased there.
void storeBetween(json::array_t& list, const RundownData& after, std::size_t at, std::size_t was,
                  std::size_t now, const RundownData* before, BlobRows* rows) {
  const std::size_t both = std::min(was, now);
  for (std::size_t i = at; i < at + both; ++i)
    if ((!before || !sameStored(before->segments[i], after.segments[i])) &&
        storeObject(list[i], after.segments[i], kSegmentFields) && rows)
      rows->changed.push_back(i);
  const auto from = list.begin() + static_cast<std::ptrdiff_t>(at + both);
  // One splice is told as such; a second in the same write only as a resize.
  if (rows && now != was) {
    if (rows->splice)
      rows->resized = true;
    else
      rows->splice = BlobRows::Splice{at + both, was - both, now - both};
  }
  if (now > was) {
    json::array_t added;
    added.reserve(now - was);
    for (std::size_t i = at + both; i < at + now; ++i)
      added.push_back(built(after.segments[i], kSegmentFields));
    list.insert(from, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  } else if (was > now) {
    const auto end = from + static_cast<std::ptrdiff_t>(was - now);
    json dropped(json::value_t::array);
    dropped.get_ref<json::array_t&>().assign(std::make_move_iterator(from),
                                             std::make_move_iterator(end));
    list.erase(from, end);
    freeInBackground(std::move(dropped));
  }
}

// The stored rows of a blob of the shape storeInto writes, holding `rows`
// of them; null for any other.
json::array_t* storedRows(json& stored, std::size_t rows) {
  if (!stored.is_object() || stored.size() != 2 || !stored.contains("title")) return nullptr;
  const auto segments = stored.find("segments");
  if (segments == stored.end() || !segments->is_array() || segments->size() != rows) return nullptr;
  return &segments->get_ref<json::array_t&>();
}

}  // namespace

void storeChanges(json& stored, const RundownData& before, const RundownData& after,
                  BlobRows* rows) {
  const std::size_t was = before.segments.size(), now = after.segments.size();
  json::array_t* list = storedRows(stored, was);
  if (!list) {
    storeInto(stored, after, {}, 0, rows);
    return;
  }
  // The rows both hold alike at the start and at the end stay as they lie.
  std::size_t head = 0;
  while (head < was && head < now && sameStored(before.segments[head], after.segments[head]))
    ++head;
  std::size_t tail = 0;
  while (tail < was - head && tail < now - head &&
         sameStored(before.segments[was - 1 - tail], after.segments[now - 1 - tail]))
    ++tail;
  storeBetween(*list, after, head, was - head - tail, now - head - tail, &before, rows);
  assign(stored["title"], after.title);
}

void storeSplice(json& stored, const RundownData& after, std::size_t at, std::size_t removed,
                 std::size_t inserted, BlobRows* rows) {
  const std::size_t now = after.segments.size();
  json::array_t* list =
      at + inserted <= now ? storedRows(stored, now - inserted + removed) : nullptr;
  if (!list) {
    storeInto(stored, after, {}, 0, rows);
    return;
  }
  storeBetween(*list, after, at, removed, inserted, nullptr, rows);
  assign(stored["title"], after.title);
}

json storedSegment(const Segment& segment) { return built(segment, kSegmentFields); }

RundownData rundownFromJsonAsStored(const json& value, bool* storedForm) {
  RundownData data;
  bool exact = value.is_object() && value.size() == 2 && value.contains("title") &&
               value["title"].is_string();
  if (!value.is_object()) {
    if (storedForm) *storedForm = false;
    return data;
  }
  readString(value, "title", data.title);
  const auto segments = value.find("segments");
  exact = exact && segments != value.end() && segments->is_array();
  if (segments != value.end() && segments->is_array()) {
    data.segments.reserve(segments->size());
    for (const json& s : *segments) {
      // Read in order while the rows are in the stored form; a row that is
      // not is read leniently, as are all after it.
      if (exact && storedForm) {
        Segment read;
        if (segmentFromExact(s, read)) {
          data.segments.push_back(std::move(read));
          continue;
        }
        exact = false;
      }
      data.segments.push_back(segmentFromJson(s));
    }
  }
  if (storedForm) *storedForm = exact;
  return data;
}

RundownRead readRundown(const json& value) {
  RundownRead read;
  read.data = rundownFromJsonAsStored(value, &read.storedForm);
  for (Segment& s : read.data.segments)
    if (s.id.empty()) {
      s.id = newId();
      read.storedForm = false;
    }
  return read;
}

RundownData rundownFromJson(const json& value) {
  RundownData data = rundownFromJsonAsStored(value);
  for (Segment& s : data.segments)
    if (s.id.empty()) s.id = newId();
  return data;
}

}  // namespace brv::show
