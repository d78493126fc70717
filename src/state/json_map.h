// The JSON mapping rules shared by every state record.
//
// Records are plain value types. Each has `to_json(json&, const R&)` and
// `from_json(const json&, R&)` overloads in namespace brv; readers use
// `jsonGet` for every member so that a missing, null or mistyped value keeps
// the member's default and reading never throws because of content.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace brv {

using json = nlohmann::json;

// A list of slots, each empty or holding a text (written as null or string).
using SlotList = std::vector<std::optional<std::string>>;

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
}  // namespace detail

// A record is a class type with a from_json overload found by argument
// dependent lookup (brv::from_json for brv records).
template <class T>
concept JsonRecord =
    std::is_class_v<T> && !std::is_same_v<T, std::string> && !std::is_same_v<T, json> &&
    !detail::IsOptional<T>::value && !detail::IsVector<T>::value && !detail::IsMap<T>::value &&
    requires(const json& j, T& t) {
  from_json(j, t);
};

// ---------------------------------------------------------------------------
// Conversions of one value. Each returns true and sets `out` when `v`
// converts; on false `out` is unchanged unless said otherwise. They may throw
// the JSON library's exceptions when a record reader does; jsonGet catches
// those.

bool jsonConvert(const json& v, std::string& out);  // strings only
// Integers: integral numbers in range, fractions truncated toward zero,
// booleans as 0/1. A value outside the type's range, NaN or infinity does not
// convert, so the member keeps its value (never a wrapped or undefined cast).
bool jsonConvert(const json& v, int& out);
bool jsonConvert(const json& v, std::int64_t& out);
bool jsonConvert(const json& v, bool& out);    // booleans only
bool jsonConvert(const json& v, double& out);  // numbers only
bool jsonConvert(const json& v, json& out);    // any non-null value

// Slot lists: a string gives a filled slot, anything else an empty slot.
bool jsonConvert(const json& v, SlotList& out);

// Fixed triples: elements converted in turn; a short array or a non-number
// stops the read (returning false), keeping the elements stored before it.
bool jsonConvert(const json& v, std::array<double, 3>& out);

// Records: an object is read over the record's current members; any other
// value leaves it unchanged.
template <JsonRecord R>
bool jsonConvert(const json& v, R& out);

// Lists of text or numbers: one element that does not convert abandons the
// whole list. Lists of records: each element starts from the element type's
// defaults; a non-object element yields a record with all defaults.
template <class T>
bool jsonConvert(const json& v, std::vector<T>& out);

// Keyed records: one entry per member, each read over fresh defaults. Maps of
// plain values: every member must convert, or the map is left unchanged.
template <class T>
bool jsonConvert(const json& v, std::map<std::string, T>& out);

template <JsonRecord R>
bool jsonConvert(const json& v, R& out) {
  if (!v.is_object()) return false;
  from_json(v, out);
  return true;
}

template <class T>
bool jsonConvert(const json& v, std::vector<T>& out) {
  if (!v.is_array()) return false;
  std::vector<T> list;
  list.reserve(v.size());
  for (const auto& e : v) {
    T item{};
    if constexpr (JsonRecord<T>) {
      if (e.is_object()) from_json(e, item);
    } else {
      if (!jsonConvert(e, item)) return false;
    }
    list.push_back(std::move(item));
  }
  out = std::move(list);
  return true;
}

template <class T>
bool jsonConvert(const json& v, std::map<std::string, T>& out) {
  if (!v.is_object()) return false;
  std::map<std::string, T> map;
  for (auto it = v.begin(); it != v.end(); ++it) {
    T item{};
    if constexpr (JsonRecord<T>) {
      if (it.value().is_object()) from_json(it.value(), item);
    } else {
      if (!jsonConvert(it.value(), item)) return false;
    }
    map.emplace_hint(map.end(), it.key(), std::move(item));
  }
  out = std::move(map);
  return true;
}

// ---------------------------------------------------------------------------
// Member access.

// Returns the member `key` of `j`, or null when `j` is not an object, lacks
// the key or holds null there.
const json* jsonMember(const json& j, const char* key);

// The lenient read of one member. A missing or null key, a value of the
// wrong type and any error the JSON library raises while converting leave a
// plain member as it was (a record read over its current values keeps what
// was read before the error). Optionals become empty in all those cases; an
// optional record is rebuilt from its defaults and read from any non-null
// value. Exceptions other than the library's (memory exhaustion) propagate.
template <class T>
void jsonGet(const json& j, const char* key, T& out) {
  const json* v = jsonMember(j, key);
  if constexpr (detail::IsOptional<T>::value) {
    using V = typename T::value_type;
    if (!v) {
      out.reset();
      return;
    }
    try {
      V value{};
      if constexpr (JsonRecord<V>) {
        if (v->is_object()) from_json(*v, value);
        out = std::move(value);
      } else {
        if (jsonConvert(*v, value))
          out = std::move(value);
        else
          out.reset();
      }
    } catch (const json::exception&) {
      out.reset();
    }
  } else {
    if (!v) return;
    try {
      jsonConvert(*v, out);
    } catch (const json::exception&) {
    }
  }
}

// Writes one member. Empty optionals are left out; slot lists become arrays
// of strings and nulls; everything else is assigned through the JSON library
// (records through their to_json).
template <class T>
void jsonPut(json& j, const char* key, const T& value) {
  if constexpr (detail::IsOptional<T>::value) {
    if (value) jsonPut(j, key, *value);
  } else if constexpr (std::is_same_v<T, SlotList>) {
    json& list = j[key] = json::array();
    for (const auto& slot : value) {
      if (slot)
        list.push_back(*slot);
      else
        list.push_back(nullptr);
    }
  } else {
    j[key] = value;
  }
}

// Writes a text member only when it is not empty, for members that older
// documents did not have and that most records leave empty.
inline void jsonPutIfSet(json& j, const char* key, const std::string& value) {
  if (!value.empty()) j[key] = value;
}

// ---------------------------------------------------------------------------
// Documents.

// Text of a document: keys in ascending byte order (the library's ordered
// objects), `indent` spaces per level (-1 for compact), UTF-8 unescaped.
// Text that is not valid UTF-8 is written with U+FFFD in its place, so a
// single bad title can never make a save fail. Never throws for content.
std::string dumpJson(const json& j, int indent);

// Parses a document. Refuses texts nested deeper than `maxDepth` levels (a
// defence against hostile files) and anything that is not valid JSON.
// Returns false with a message in *error when the text cannot be used.
bool parseJson(const std::string& text, json& out, std::string* error = nullptr,
               int maxDepth = 256);

}  // namespace brv
