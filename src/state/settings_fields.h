// One field list per record (the settings and the production records)
// drives both its writer and its reader, so the two can never disagree on a
// key.
//
// A field list is a generic callable `fields(record, visit)` that calls
// `visit(key, member)` once per stored member, in the record's declared
// order. It is called with a const record when writing and a mutable one when
// reading.
#pragma once

#include "state/json_map.h"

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
  fields(r, [&j](const char* key, auto& member) { jsonGet(j, key, member); });
}

}  // namespace brv::settings_detail
