// Building blocks of the settings rules: the switch, number, whole-number
// and text conversions over one field of the settings. A field is given as
// a function from the settings to a reference to it.
#pragma once

#include <climits>

#include "interop/zaro/net_text.h"
#include "interop/zaro/rules.h"

namespace brv::zaro::kit {

template <class Field>
auto& fieldOf(Field field, const AppSettings& s) {
  // Export only reads the field.
  return field(const_cast<AppSettings&>(s));
}

template <class Field>
Rule switchRule(const char* name, Field field) {
  return {name,
          [field](const AppSettings& s) { return netBool(fieldOf(field, s)); },
          [field](AppSettings& s, const QString& text, const SettingMap&) {
            bool& f = field(s);
            f = toBool(text, f);
          },
          {}};
}

template <class Field>
Rule numberRule(const char* name, Field field) {
  return {name,
          [field](const AppSettings& s) { return netFloat(fieldOf(field, s)); },
          [field](AppSettings& s, const QString& text, const SettingMap&) {
            double& f = field(s);
            f = toDouble(text, f);
          },
          {}};
}

template <class Field>
Rule wholeRule(const char* name, Field field) {
  return {name,
          [field](const AppSettings& s) { return QString::number(fieldOf(field, s)); },
          [field](AppSettings& s, const QString& text, const SettingMap&) {
            bool ok = false;
            const int value = text.toInt(&ok);
            if (ok) field(s) = value;
          },
          {}};
}

template <class Field>
Rule textRule(const char* name, Field field) {
  return {name,
          [field](const AppSettings& s) { return QString::fromStdString(fieldOf(field, s)); },
          [field](AppSettings& s, const QString& text, const SettingMap&) {
            field(s) = text.toStdString();
          },
          {}};
}

// The leading number of a text: white space skipped, one optional sign,
// decimal digits up to the first other character; 0 without digits. Held
// in 64 bits and kept within them.
long long leadingNumber(const std::string& text);

}  // namespace brv::zaro::kit

#define BRV_FIELD(path) \
  [](AppSettings & s) -> auto& { return s.path; }
