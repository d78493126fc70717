// One field list per record (the settings and the production records)
// drives both its writer and its reader, so the two can never disagree on a
// key.
//
// A field list is a generic callable `fields(record, visit)` that calls
// `visit(key, member)` once per stored member, in the record's declared
// order. It is called with a const record when writing and a mutable one when
// reading.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "state/json_map.h"

namespace brv {

// Field-list wrappers for members whose key is written in a way of its own.

// A text member written only when it is not empty (members that older
// documents did not have and that most records leave empty, such as secret
// references), read like any other text.
template <class S>
struct OmittedWhenEmpty {
  S& value;
};
inline OmittedWhenEmpty<std::string> omittedWhenEmpty(std::string& s) { return {s}; }
inline OmittedWhenEmpty<const std::string> omittedWhenEmpty(const std::string& s) { return {s}; }

inline void jsonPut(json& j, const char* key, const OmittedWhenEmpty<const std::string>& member) {
  jsonPutIfSet(j, key, member.value);
}
inline bool jsonConvert(const json& v, OmittedWhenEmpty<std::string>& out) {
  return jsonConvert(v, out.value);
}

// A fixed array of records written as an object whose keys are the
// letters of `letters`, in order ("A" for the first element, ...). Reading
// reads each letter's entry over the element's current values and ignores
// other keys.
template <class A>
struct LetterKeyed {
  A& values;
  std::string_view letters;
};
template <class A>
LetterKeyed<A> letterKeyed(A& values, std::string_view letters) {
  return {values, letters};
}

template <class A>
void jsonPut(json& j, const char* key, const LetterKeyed<A>& member) {
  json object = json::object();
  for (std::size_t i = 0; i < member.values.size() && i < member.letters.size(); ++i)
    object[std::string(1, member.letters[i])] = member.values[i];
  j[key] = std::move(object);
}
template <class A>
bool jsonConvert(const json& v, LetterKeyed<A>& out) {
  if (!v.is_object()) return false;
  for (std::size_t i = 0; i < out.values.size() && i < out.letters.size(); ++i) {
    const char letter[2] = {out.letters[i], '\0'};
    jsonGet(v, letter, out.values[i]);
  }
  return true;
}

}  // namespace brv

namespace brv::settings_detail {

// Replaces `j` with an object holding every field of `r`; empty optionals are
// left out (jsonPut).
template <class R, class Fields>
void writeFields(json& j, const R& r, const Fields& fields) {
  j = json::object();
  fields(r, [&j](const char* key, const auto& member) { jsonPut(j, key, member); });
}

// Reads `j` over `r` field by field in declared order. A value that is not an
// object leaves `r` unchanged; each field is read leniently (jsonGet), so bad
// content only loses the field it sits in.
template <class R, class Fields>
void readFields(const json& j, R& r, const Fields& fields) {
  if (!j.is_object()) return;
  // `auto&&`: a wrapper (omittedWhenEmpty, letterKeyed) comes as a temporary.
  fields(r, [&j](const char* key, auto&& member) { jsonGet(j, key, member); });
}

}  // namespace brv::settings_detail
