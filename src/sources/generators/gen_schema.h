// The declared settings of a generator: one Field per key, with its caption,
// editor kind, default, range and group. One list drives the settings form,
// the params of a new input and the completion of stored params.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sources/generators/gen_params.h"

namespace brv::gen {

enum class Kind {
  Combo,
  Check,
  Integer,
  Decimal,
  Slider,
  Colour,
  Text,
  MultiText,
  Font,
  File,
  Time,
  Duration,
  DateTime,
};

struct Field {
  std::string key;
  QString label;
  Kind kind = Kind::Text;
  json def;
  QStringList options{};
  double min = 0;
  double max = 100;
  double step = 1;
  int decimals = 0;
  QString suffix{};
  QString group;
  std::function<bool(const Params&)> visible{};
  std::function<std::vector<std::pair<QString, std::string>>()> optionsFn{};
  QString placeholder{};
};

Field field(Kind kind, std::string key, QString label, json def, QString group);
Field combo(std::string key, QString label, QStringList options, QString def, QString group);
Field check(std::string key, QString label, bool def, QString group);
Field number(std::string key, QString label, double def, double min, double max, double step,
             int decimals, QString suffix, QString group);
Field slider(std::string key, QString label, double def, double min, double max, double step,
             int decimals, QString group);
Field colour(std::string key, QString label, QString def, QString group);
Field text(std::string key, QString label, QString def, QString group, QStringList suggestions,
           QString placeholder);

// Every field's key set to its default (a later field of a key wins).
json defaults(const std::vector<Field>& fields);
// A copy of the params object (or {}) with each absent or null key set to
// its field's default; other keys stay as they are.
json withDefaults(const std::vector<Field>& fields, const json& params);

}  // namespace brv::gen
