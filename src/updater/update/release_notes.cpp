/*
 * Turns the JSON changelog into HTML for the update and What's New windows, picks between saved
 * and built-in notes, and decides what a start does about an upgrade. Both HTML builders walk the
 * entries in document order and share items for the bullet list and field for tolerant member
 * access. Text taken from the JSON is HTML-escaped before it is inserted. The code keeps no state;
 * loading, choosing and rendering are separate steps joined by the caller.
 */
#include "updater/update/release_notes.h"
#include "state/json_reader.h"

#include <QFile>
#include <QLocale>

#include "updater/update/version.h"

namespace brv::updater {

namespace {

QString field(const nlohmann::json& entry, const char* key) {
  const auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                              : QString();
}

QString items(const nlohmann::json& entry, const QString& language) {
  auto texts = entry.find(language.toStdString());
  // A missing, non-array or empty list falls back to English. An array holding only non-strings
  // does not, and gives an empty list.
  if (texts == entry.end() || !texts->is_array() || texts->empty()) texts = entry.find("en");
  QString html;
  if (texts == entry.end() || !texts->is_array()) return html;
  for (const auto& t : *texts)
    if (t.is_string())
      html += "<li style='margin-bottom:3px'>" +
              QString::fromStdString(t.get<std::string>()).toHtmlEscaped() + "</li>";
  return html;
}

}  // namespace

QString notesLanguage() { return QLocale::system().language() == QLocale::Russian ? "ru" : "en"; }

QString updateNotesHtml(const nlohmann::json& changelog, const QString& appVersion,
                        const QString& language) {
  QString html;
  if (changelog.is_array())
    for (const auto& entry : changelog) {
      if (!entry.is_object() || !isNewer(field(entry, "version"), appVersion)) continue;
      // The two-argument arg() fills both places in one pass, so a "%2" inside the version text is
      // not replaced. The items are appended afterwards, so percent signs in them stay as written.
      html += QString("<h3 style='margin:10px 0 4px 0'>Brivane %1 <span style='color:#6B6B6B;"
                      "font-weight:400'>%2</span></h3><ul style='margin-top:0'>")
                  .arg(field(entry, "version").toHtmlEscaped(), field(entry, "date").toHtmlEscaped()) +
              items(entry, language) + "</ul>";
    }
  return html.isEmpty() ? QStringLiteral("<p>Bug fixes and improvements.</p>") : html;
}

QString whatsNewHtml(const nlohmann::json& changelog, const QString& appVersion,
                     const QString& language) {
  QString html;
  if (changelog.is_array())
    for (const auto& entry : changelog) {
      if (!entry.is_object()) continue;
      const QString version = field(entry, "version");
      QString badge;
      // An entry that is neither the installed version nor newer gets no badge. The badge goes in
      // unescaped because it is fixed markup.
      if (version == appVersion)
        badge = " <span style='color:#3FD36B'>\u00b7 installed</span>";
      else if (isNewer(version, appVersion))
        badge = " <span style='color:#E0B040'>\u00b7 available</span>";
      html += QString("<h3 style='margin:12px 0 4px 0'>Brivane %1 <span style='color:#6B6B6B;"
                      "font-weight:400'>%2</span>%3</h3><ul style='margin-top:0'>")
                  .arg(version.toHtmlEscaped(), field(entry, "date").toHtmlEscaped(), badge) +
              items(entry, language) + "</ul>";
    }
  return html.isEmpty() ? QStringLiteral(
                              "<p>The list of changes is downloaded from the update server: "
                              "connect to the internet and open this window again.</p>")
                        : html;
}

QString whatsNewHeader(const QString& appVersion, const QString& availableVersion) {
  const QString second =
      availableVersion.isEmpty()
          ? QStringLiteral("What changed in each version")
          : QString::fromUtf8("Version %1 is available: Help \u25b8 Check for Updates")
                .arg(availableVersion.toHtmlEscaped());
  return QString("<span style='font-size:16px;font-weight:700'>Brivane %1</span><br><span "
                 "style='color:#9AA3AD'>%2</span>")
      .arg(appVersion.toHtmlEscaped(), second);
}

QString newestVersion(const nlohmann::json& changelog) {
  // Only the first entry is looked at, so the result is the newest version only if the document
  // lists newest first. A first entry without a string "version" gives an empty string, not "0".
  if (!changelog.is_array() || changelog.empty() || !changelog[0].is_object()) return "0";
  return field(changelog[0], "version");
}

nlohmann::json chooseNotes(const nlohmann::json& saved, const nlohmann::json& builtIn) {
  // On equal versions the saved copy wins. If the saved notes are empty or not an array, both
  // paths end with the built-in ones.
  if (isNewer(newestVersion(builtIn), newestVersion(saved))) return builtIn;
  return saved.is_array() && !saved.empty() ? saved : builtIn;
}

nlohmann::json readNotesFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nlohmann::json::array();
  nlohmann::json doc = brv::readJson(file.readAll().toStdString());
  // Valid JSON of another type is also replaced by an empty array, so the result can be iterated
  // without a check.
  return doc.is_array() ? doc : nlohmann::json::array();
}

MarkerStep upgradeMarkerStep(const QStringList& arguments, const QString& lastVersion,
                             const QString& appVersion) {
  // The default step has both flags false, so such a run neither stores the version nor opens a
  // window.
  for (const QString& a : arguments)
    if (a.startsWith("--eval") || a.startsWith("--snapshot")) return {};
  MarkerStep step;
  // From 1.2 to 1.3 both flags are set. A first start, with no stored version, and a downgrade
  // only write the marker.
  step.write = lastVersion != appVersion;
  step.open = !lastVersion.isEmpty() && isNewer(appVersion, lastVersion);
  return step;
}

}  // namespace brv::updater
