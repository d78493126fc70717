// Rules for the output, the display, the interface language, the recording
// folder and the two control APIs.
#include <QDir>

#include "state/vocab/picture_tables.h"
#include "interop/zaro/conversions.h"
#include "interop/zaro/rule_kit.h"

namespace brv::zaro {

namespace {

using namespace kit;

// Pairs the code stored in the file with the name the application settings hold.
struct LanguageRow {
  const char* code;
  const char* name;
};

// Both directions of the language rule search this table, so a new language needs only a row here.
// The names are compared byte by byte with the settings, so their spelling must match exactly.
const LanguageRow kLanguages[] = {{"en", "English"}, {"ru", "Русский"}};

// The application holds one frame rate value where the file has two settings, the ticks and the
// interlaced flag. This rule writes the ticks; interlacedRule writes the flag.
Rule frameRateRule() {
  return {"FrameRate",
          [](const AppSettings& s) { return ticksFromRate(s.display.frameRate, nullptr); },
          [](AppSettings& s, const QString& text, const SettingMap& map) {
            // The flag is looked up in the whole map, so the result does not depend on which of
            // the two settings comes first in the file. False is the fallback when it is absent.
            const bool interlaced =
                toBool(settingValue(map, QStringLiteral("FrameRateInterlaced")), false);
            s.display.frameRate = rateFromTicks(text, interlaced);
          },
          {}};
}

// The flag has no field of its own: export derives it from the frame rate, and import works out
// the rate again from both settings. When both are present, this rule and frameRateRule pass the
// same pair to the same conversion.
Rule interlacedRule() {
  return {"FrameRateInterlaced",
          [](const AppSettings& s) {
            bool interlaced = false;
            ticksFromRate(s.display.frameRate, &interlaced);
            return netBool(interlaced);
          },
          [](AppSettings& s, const QString& text, const SettingMap& map) {
            // A flag without ticks says nothing about the rate, and going on would convert an
            // empty text over the present one.
            if (!map.count(QStringLiteral("FrameRate"))) return;
            s.display.frameRate =
                rateFromTicks(settingValue(map, QStringLiteral("FrameRate")), toBool(text, false));
          },
          {}};
}

Rule storageRule() {
  return {"StoragePath",
          [](const AppSettings& s) {
            return QDir::toNativeSeparators(QString::fromStdString(s.recording.folder));
          },
          [](AppSettings& s, const QString& text, const SettingMap&) {
            // Windows paths keep the present folder: "D:\Rec" is caught by its backslash and
            // "D:/Rec" by the colon in second place. Empty text also keeps it.
            if (text.isEmpty() || text.contains(QLatin1Char('\\')) ||
                (text.size() >= 2 && text[1] == QLatin1Char(':')))
              return;
            s.recording.folder = QDir::fromNativeSeparators(text).toStdString();
          },
          {}};
}

// The file stores a code and the settings a name, so "ru" and "Русский" stand for each other.
Rule languageRule() {
  return {"Language",
          [](const AppSettings& s) {
            for (const LanguageRow& row : kLanguages)
              if (s.options.language == row.name) return QString::fromLatin1(row.code);
            // A language that is not in the table goes out as English.
            return QStringLiteral("en");
          },
          [](AppSettings& s, const QString& text, const SettingMap&) {
            // Set first and replaced only on a match, so an unknown code such as "de" changes the
            // language to English and does not keep the present one.
            s.options.language = "English";
            for (const LanguageRow& row : kLanguages)
              if (text == QLatin1String(row.code)) s.options.language = row.name;
          },
          {}};
}

// Export puts the colour in upper case, so "#ff8800" is written as "#FF8800"; the field itself is
// not changed.
template <class Field>
Rule colourRule(const char* name, Field field) {
  return {
      name,
      [field](const AppSettings& s) { return QString::fromStdString(fieldOf(field, s)).toUpper(); },
      [field](AppSettings& s, const QString& text, const SettingMap&) {
        // Empty text keeps the present colour; other text goes through the HTML colour conversion
        // first.
        if (!text.isEmpty()) field(s) = hexFromHtml(text).toStdString();
      },
      {}};
}

// The file holds a position in kAspectRatios, counted from 0, so the order of that list is part of
// the file format. Moving an entry would change the meaning of stored files.
Rule aspectRule() {
  return {"AspectRatio",
          [](const AppSettings& s) {
            const auto& list = kAspectRatios.list();
            for (std::size_t i = 0; i < list.size(); ++i)
              if (list[i] == s.display.aspect) return QString::number(i);
            // Written when the aspect held is not in the list.
            return QStringLiteral("1");
          },
          [](AppSettings& s, const QString& text, const SettingMap&) {
            bool ok = false;
            int index = text.toInt(&ok);
            // Text that is no number selects the first entry, while a number outside the list
            // keeps the present aspect.
            if (!ok) index = 0;
            // The test must come before the cast below, which would turn a negative index into a
            // huge one.
            if (index < 0 || index >= static_cast<int>(kAspectRatios.size())) return;
            s.display.aspect = kAspectRatios[static_cast<std::size_t>(index)];
          },
          {}};
}

// A port outside 1-65535 names no port: the import keeps the present one
// (the reader notes it).
Rule portRule() {
  return {"WebServerPort",
          [](const AppSettings& s) { return QString::number(s.web.port); },
          [](AppSettings& s, const QString& text, const SettingMap&) {
            bool ok = false;
            const int port = text.toInt(&ok);
            // Both ends are included. "0" and "70000" are valid numbers and are still passed over.
            if (ok && port >= 1 && port <= 65535) s.web.port = port;
          },
          {}};
}

}  // namespace

// The web password never goes into a settings file in clear, and the format
// has no way to name a stored secret: it is written empty. So an empty value
// read back keeps the password the settings hold; a file that brings one
// sets it.
Rule passwordRule() {
  return {"WebServerPassword", [](const AppSettings&) { return QString(); },
          [](AppSettings& s, const QString& text, const SettingMap&) {
            // It follows that an import can replace a password but cannot clear one.
            if (!text.isEmpty()) s.web.password = text.toStdString();
          },
          {}};
}

// The order here is the order in which the settings are read and written. The two frame rate rules
// stand together but do not rely on it, as each looks up the other's value in the map.
std::vector<Rule> displayWebRules() {
  return {
      textRule("OutputSize", BRV_FIELD(display.outputSize)),
      frameRateRule(),
      interlacedRule(),
      storageRule(),
      textRule("Theme", BRV_FIELD(display.theme)),
      languageRule(),
      textRule("InputSize", BRV_FIELD(display.inputSize)),
      colourRule("PreviewColour", BRV_FIELD(display.previewColour)),
      colourRule("ActiveColour", BRV_FIELD(display.outputColour)),
      aspectRule(),
      portRule(),
      switchRule("WebServerEnabled", BRV_FIELD(web.enabled)),
      textRule("WebServerUsername", BRV_FIELD(web.username)),
      passwordRule(),
      switchRule("WebServerLANOnly", BRV_FIELD(web.lanOnly)),
      switchRule("WebServerLocalhostAccess", BRV_FIELD(web.allowLocal)),
      switchRule("APISecurityEnabled", BRV_FIELD(web.enhancedSecurity)),
      switchRule("TCPAPI", BRV_FIELD(web.tcpEnabled)),
      switchRule("TCPLANOnly", BRV_FIELD(web.tcpLanOnly)),
  };
}

}  // namespace brv::zaro
