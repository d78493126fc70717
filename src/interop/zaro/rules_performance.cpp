// Rules for performance, decoders, recording, the multiview, the alerts
// and the shortcuts.
#include <QStringList>
#include <cmath>

#include "interop/zaro/conversions.h"
#include "interop/zaro/rule_kit.h"
#include "interop/zaro/shortcut_arrays.h"
#include "interop/zaro/xml_tree.h"

namespace brv::zaro {

namespace {

using namespace kit;

// Both sides are kept as text and compared as text, so a stored " 32" or "032" would not match the
// row "32".
struct PriorityRow {
  const char* zaro;
  const char* name;
};

// The table is searched in both directions, so a value may stand only once on each side; of two
// equal entries the first would win. The numbers are the Windows priority class constants in
// decimal, for example 0x4000 for BelowNormal.
const PriorityRow kPriorities[] = {{"32", "Normal"},         {"128", "High"},
                                   {"256", "Realtime"},      {"16384", "BelowNormal"},
                                   {"32768", "AboveNormal"}, {"64", "Idle"}};

// The members of a rule are, in order, the setting's name, the function that turns settings into
// text, the one that reads text into settings, and an optional merge with the existing text, left
// empty here.
Rule priorityRule() {
  return {"ProcessPriority",
          [](const AppSettings& s) {
            for (const PriorityRow& row : kPriorities)
              if (s.performance.priority == row.name) return QString::fromLatin1(row.zaro);
            // A priority name that is not in the table is exported as Normal.
            return QStringLiteral("32");
          },
          [](AppSettings& s, const QString& text, const SettingMap&) {
            // A number that is not in the table leaves the present priority as it was.
            for (const PriorityRow& row : kPriorities)
              if (text == QLatin1String(row.zaro)) {
                s.performance.priority = row.name;
                return;
              }
          },
          {}};
}

// The settings keep the types in one comma-separated string, zAro one per line. Empty pieces are
// dropped both ways: "a,,b" is exported as two lines and comes back as "a,b".
Rule extensionsRule() {
  return {"FFMpegExtensions",
          [](const AppSettings& s) {
            return QString::fromStdString(s.decoders.ffmpegTypes)
                .split(QLatin1Char(','), Qt::SkipEmptyParts)
                .join(QLatin1Char('\n'));
          },
          [](AppSettings& s, const QString& text, const SettingMap&) {
            const QStringList pieces = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // Text with no entries keeps the present types, so importing an empty list does not
            // clear them. The blocked filters below behave the other way.
            if (!pieces.isEmpty())
              s.decoders.ffmpegTypes = pieces.join(QLatin1Char(',')).toStdString();
          },
          {}};
}

Rule blockedRule() {
  return {"BlockedFilters",
          [](const AppSettings& s) {
            QStringList lines;
            for (const std::string& entry : s.decoders.blocked)
              lines << QString::fromStdString(entry);
            return lines.join(QLatin1Char('\n'));
          },
          [](AppSettings& s, const QString& text, const SettingMap&) {
            // The list is cleared before reading, so empty text means that nothing is blocked.
            s.decoders.blocked.clear();
            for (const QString& piece : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
              s.decoders.blocked.push_back(piece.toStdString());
          },
          {}};
}

// Only the first multiview takes part; presets of further ones are neither exported nor changed.
Rule multiViewRule() {
  return {"MultiViewLayout",
          [](const AppSettings& s) {
            return s.outputs.multiView.empty()
                       ? QStringLiteral("0")
                       : QString::number(s.outputs.multiView.front().preset);
          },
          [](AppSettings& s, const QString& text, const SettingMap&) {
            // Without a multiview there is nothing to hold the preset, and front() on an empty
            // list would be undefined behaviour. The import does not create one.
            if (s.outputs.multiView.empty()) return;
            bool ok = false;
            const int preset = text.toInt(&ok);
            // Unreadable text selects preset 0 and does not keep the old one, which matches the
            // "0" exported when there is no multiview.
            s.outputs.multiView.front().preset = ok ? preset : 0;
          },
          {}};
}

QString bit(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// The file holds the level as an amplitude, the settings hold decibels. Text that is no number
// counts as amplitude 0.1.
double levelDb(const QString& text) { return dbFromAmp(toDouble(text, 0.1), -100); }

QString exportAlerts(const AppSettings& s) {
  XNode run;
  run.setChildText(QStringLiteral("VolumeEnabled"), bit(s.alerts.volume));
  run.setChildText(QStringLiteral("VolumeLevel"), netFloat(ampFromDb(s.alerts.volumeDb)));
  run.setChildText(QStringLiteral("VolumeSeconds"), netFloat(s.alerts.volumeSeconds));
  run.setChildText(QStringLiteral("FTBEnabled"), bit(s.alerts.ftb));
  run.setChildText(QStringLiteral("RecordingEnabled"), bit(s.alerts.noRecording));
  return writeFlat(run);
}

// Text that does not parse leaves the alerts untouched, but in text that does parse a missing
// element takes its default: switches off, level from amplitude 0.1, 5 seconds.
void importAlerts(AppSettings& s, const QString& text, const SettingMap&) {
  XNode run;
  if (!parseFlat(text, run)) return;
  s.alerts.volume = toBool(run.childText(QStringLiteral("VolumeEnabled")), false);
  // The conversion from amplitude rarely gives a round figure, so the result is rounded to two
  // decimals: -19.996 becomes -20.
  s.alerts.volumeDb = std::round(levelDb(run.childText(QStringLiteral("VolumeLevel"))) * 100) / 100;
  s.alerts.volumeSeconds = toDouble(run.childText(QStringLiteral("VolumeSeconds")), 5);
  s.alerts.ftb = toBool(run.childText(QStringLiteral("FTBEnabled")), false);
  s.alerts.noRecording = toBool(run.childText(QStringLiteral("RecordingEnabled")), false);
}

// Works on the elements already in the file, so children that the alerts do not name survive,
// which the fresh tree of exportAlerts could not offer.
QString mergeAlerts(const AppSettings& s, const QString& existing) {
  XNode run;
  // Starts again from an empty node, so nothing that a failed parse put into run is carried over.
  if (!parseFlat(existing, run)) run = XNode();
  putText(run, QStringLiteral("VolumeEnabled"), bit(s.alerts.volume));
  // Levels are compared in decibels, not as text. The rounding at import shifts a level by at most
  // 0.005, for example from -19.996 to -20, so the limit of 0.01 keeps the file's own amplitude
  // text until the level is really changed.
  if (std::fabs(levelDb(run.childText(QStringLiteral("VolumeLevel"))) - s.alerts.volumeDb) > 0.01)
    run.setChildText(QStringLiteral("VolumeLevel"), netFloat(ampFromDb(s.alerts.volumeDb)));
  putTextF(run, QStringLiteral("VolumeSeconds"), s.alerts.volumeSeconds);
  putText(run, QStringLiteral("FTBEnabled"), bit(s.alerts.ftb));
  putText(run, QStringLiteral("RecordingEnabled"), bit(s.alerts.noRecording));
  for (XNode& c : run.children) c.selfClosing = false;
  return writeFlat(run);
}

// Returns copies, which lets exportShortcuts overwrite the IDs without touching the settings.
std::vector<Shortcut> nonLocal(const AppSettings& s) {
  std::vector<Shortcut> out;
  for (const Shortcut& sc : s.shortcuts)
    if (!sc.local) out.push_back(sc);
  return out;
}

XNode newShortcutArray() {
  XNode array;
  array.name = QStringLiteral("ArrayOfShortcut");
  array.attributes = {{QStringLiteral("xmlns:xsd"), XSD}, {QStringLiteral("xmlns:xsi"), XSI}};
  return array;
}

// What the settings make of the list, compared with what the file's own
// list makes (the list itself is written by mergeShortcuts). IDs are left
// out of the comparison: a shortcut the file holds without one is given a
// fresh random ID at every import, so no two imports would agree and an
// unchanged list would be written out again.
QString exportShortcuts(const AppSettings& s) {
  std::vector<Shortcut> list = nonLocal(s);
  for (Shortcut& sc : list) sc.id = "00000000-0000-0000-0000-000000000000";
  XNode array = newShortcutArray();
  // The array is new, so each shortcut is built from the default element. With an empty number map
  // inputToNode writes Number 0, which keeps the result independent of the order of the inputs.
  writeShortcutArray(array, list, {}, {});
  return writeNested(array);
}

// Replaces the shortcuts that are not local and keeps the local ones, which move behind those read
// from the file. The swap comes last, as the loop still reads the old list.
void importShortcutList(AppSettings& s, const QString& text, const SettingMap&) {
  XNode root;
  // Text that does not parse leaves the whole list as it was.
  if (!parseNested(text, root)) return;
  std::vector<Shortcut> read;
  readShortcutArray(root, read, {}, false);
  for (const Shortcut& sc : s.shortcuts)
    if (sc.local) read.push_back(sc);
  s.shortcuts = std::move(read);
}

QString mergeShortcuts(const AppSettings& s, const QString& existing) {
  XNode root;
  // With no usable list in the file, the shortcuts go into a new root element.
  if (!parseNested(existing, root)) root = newShortcutArray();
  writeShortcutArray(root, nonLocal(s), {}, {});
  return writeNested(root);
}

}  // namespace

// Most entries need only a name and a field. The last two hold a whole XML document in one setting
// and therefore bring their own merge, which edits the existing text and keeps elements unknown to
// the settings.
std::vector<Rule> performanceRules() {
  return {
      switchRule("CaptureLowLatency", BRV_FIELD(performance.lowLatencyCapture)),
      switchRule("NDIThumbnails", BRV_FIELD(performance.ndiThumbnails)),
      switchRule("DisableWindowsUpdate", BRV_FIELD(performance.disableUpdates)),
      switchRule("PerformanceAlertsUI", BRV_FIELD(performance.gpuAlerts)),
      switchRule("MemoryLock", BRV_FIELD(performance.memoryLock)),
      switchRule("OptimusCompatibility", BRV_FIELD(performance.optimus)),
      switchRule("HighPerformanceMode", BRV_FIELD(performance.highInputPerformance)),
      switchRule("HighPerformanceOutput", BRV_FIELD(performance.highOutputPerformance)),
      wholeRule("PreviewSkip", BRV_FIELD(performance.previewSkip)),
      switchRule("YUVExpand", BRV_FIELD(performance.convertYuvRange)),
      switchRule("DisableInputEffects", BRV_FIELD(performance.disableEffectsOnPreviews)),
      switchRule("GTSurfaceLock", BRV_FIELD(performance.lockGt)),
      priorityRule(),
      textRule("MpegVideoDecoder", BRV_FIELD(decoders.mpeg2)),
      textRule("MpegAudioDecoder", BRV_FIELD(decoders.mpegAudio)),
      textRule("H264VideoDecoder", BRV_FIELD(decoders.x264)),
      switchRule("MPEGDeinterlace", BRV_FIELD(decoders.zaroDeint)),
      extensionsRule(),
      blockedRule(),
      textRule("RecordingFilenameFormat", BRV_FIELD(recording.filenameFormat)),
      wholeRule("RecordingMemoryBuffer", BRV_FIELD(recording.memoryBuffer)),
      multiViewRule(),
      {"AlertsXML", &exportAlerts, &importAlerts, &mergeAlerts},
      {"ShortcutsXML", &exportShortcuts, &importShortcutList, &mergeShortcuts},
  };
}

}  // namespace brv::zaro
