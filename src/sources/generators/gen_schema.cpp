/*
 * Builds the Field records that describe a generator's settings and derives complete params
 * objects from a list of them. The typed builders go through field() and then add what their
 * editor kind needs, such as a range or a list of options.
 */
#include "sources/generators/gen_schema.h"

namespace brv::gen {

namespace {

// Zero decimals store a JSON integer, so the value prints as "5" and not "5.0". The cast drops a
// fraction: 2.9 becomes 2.
json integerOr(double value, int decimals) {
  if (decimals == 0) return json(static_cast<long long>(value));
  return json(value);
}

}  // namespace

Field field(Kind kind, std::string key, QString label, json def, QString group) {
  Field f;
  f.key = std::move(key);
  f.label = std::move(label);
  f.kind = kind;
  f.def = std::move(def);
  f.group = std::move(group);
  return f;
}

Field combo(std::string key, QString label, QStringList options, QString def, QString group) {
  Field f = field(Kind::Combo, std::move(key), std::move(label), def.toStdString(),
                  std::move(group));
  f.options = std::move(options);
  return f;
}

Field check(std::string key, QString label, bool def, QString group) {
  return field(Kind::Check, std::move(key), std::move(label), def, std::move(group));
}

Field number(std::string key, QString label, double def, double min, double max, double step,
             int decimals, QString suffix, QString group) {
  // The decimals choose the editor kind as well as the type of the stored default, so the two
  // agree.
  Field f = field(decimals == 0 ? Kind::Integer : Kind::Decimal, std::move(key), std::move(label),
                  integerOr(def, decimals), std::move(group));
  f.min = min;
  f.max = max;
  f.step = step;
  f.decimals = decimals;
  f.suffix = std::move(suffix);
  return f;
}

Field slider(std::string key, QString label, double def, double min, double max, double step,
             int decimals, QString group) {
  // A slider stays a Slider whatever its decimals; they decide the default's type here.
  Field f = field(Kind::Slider, std::move(key), std::move(label), integerOr(def, decimals),
                  std::move(group));
  f.min = min;
  f.max = max;
  f.step = step;
  f.decimals = decimals;
  return f;
}

Field colour(std::string key, QString label, QString def, QString group) {
  return field(Kind::Colour, std::move(key), std::move(label), def.toStdString(),
               std::move(group));
}

Field text(std::string key, QString label, QString def, QString group, QStringList suggestions,
           QString placeholder) {
  Field f = field(Kind::Text, std::move(key), std::move(label), def.toStdString(),
                  std::move(group));
  // Suggestions share `options` with the combo's choices; the kind tells them apart.
  f.options = std::move(suggestions);
  f.placeholder = std::move(placeholder);
  return f;
}

json defaults(const std::vector<Field>& fields) {
  json out = json::object();
  for (const Field& f : fields) out[f.key] = f.def;
  return out;
}

// Values already present are kept without a check against the field's range or type. When a key is
// declared twice, the first non-null default wins here, because the key is then no longer absent;
// in defaults() the last one wins.
json withDefaults(const std::vector<Field>& fields, const json& params) {
  json out = params.is_object() ? params : json::object();
  for (const Field& f : fields) {
    const auto it = out.find(f.key);
    // Null counts as absent, in line with the getters of Params, which also fall back on it.
    if (it == out.end() || it->is_null()) out[f.key] = f.def;
  }
  return out;
}

}  // namespace brv::gen
