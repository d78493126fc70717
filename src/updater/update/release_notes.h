// The release notes as the update and What's New windows show them, and
// the choice between the built-in notes and the copy the last check saved.
#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace brv::updater {

// "ru" under a Russian system locale, else "en".
QString notesLanguage();
// The notes of every entry newer than `appVersion` (the update window).
QString updateNotesHtml(const nlohmann::json& changelog, const QString& appVersion,
                        const QString& language);
// Every entry with its "installed" / "available" badge (What's New).
QString whatsNewHtml(const nlohmann::json& changelog, const QString& appVersion,
                     const QString& language);
QString whatsNewHeader(const QString& appVersion, const QString& availableVersion);
// The newest version of a notes document ("0" when empty).
QString newestVersion(const nlohmann::json& changelog);
// The built-in notes when they are newer than the saved ones, else the
// saved ones unless empty.
nlohmann::json chooseNotes(const nlohmann::json& saved, const nlohmann::json& builtIn);
// A JSON array read from a file; an empty array when unreadable.
nlohmann::json readNotesFile(const QString& path);

// What a start does with the upgrade marker.
struct MarkerStep {
  bool write = false;  // store the running version
  bool open = false;   // open What's New after an upgrade
};
// Test runs (an argument beginning with "--eval" or "--snapshot") leave it
// alone.
MarkerStep upgradeMarkerStep(const QStringList& arguments, const QString& lastVersion,
                             const QString& appVersion);

}  // namespace brv::updater
