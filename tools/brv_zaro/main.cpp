// brv-zaro: zAro presets on the command line, for tests and reviewers.
//
//   brv-zaro import FILE [--no-cache]        the import report as JSON, with
//                                            the inputs' types and titles
//   brv-zaro roundtrip IN OUT [--no-embed]   opens IN and saves it as OUT
//   brv-zaro sample OUT CODE[=TITLE]...      a preset of default inputs of
//                                            those zAro type codes
//
// Exit code 0 on success, 1 with a message on standard error otherwise.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

#include "state/defaults.h"
#include "state/json_map.h"
#include "interop/zaro/input_types.h"
#include "interop/zaro/preset_file.h"
#include "interop/zaro/preset_template.h"
#include "interop/zaro/xml_tree.h"

namespace {

using namespace brv;
using namespace brv::zaro;

// Runs one of three preset commands chosen by the first argument. Import and roundtrip both
// convert a preset file into a production state, then print a report or write the state back as a
// preset. Sample converts nothing: it inserts input nodes into the built-in template's XML tree
// and writes that. The commands signal failure by throwing, which main turns into a message and
// exit code 1, while a command line that fits no command gets the usage text and 2.
int usage() {
  std::fputs(
      "usage: brv-zaro import FILE [--no-cache]\n"
      "       brv-zaro roundtrip IN OUT [--no-embed]\n"
      "       brv-zaro sample OUT CODE[=TITLE]...\n",
      stderr);
  return 2;
}

// Starts from an explicit array so that an empty list prints as [] and not as null.
json list(const QStringList& entries) {
  json out = json::array();
  for (const QString& e : entries) out.push_back(e.toStdString());
  return out;
}

// Adds one default-made streaming profile if the defaults have none, so the conversion is handed
// at least one.
AppSettings toolSettings() {
  AppSettings settings = defaultSettings({});
  if (settings.streaming.profiles.empty()) settings.streaming.profiles.resize(1);
  return settings;
}

int importCommand(const QString& path, bool cache) {
  Report report;
  AppSettings settings = toolSettings();
  const ProductionState p =
      convertPreset(readText(path), QFileInfo(path).absoluteFilePath(), report, settings, cache);
  // Filled in step: entry n of both arrays describes the same input.
  json types = json::array();
  json titles = json::array();
  for (const InputState& input : p.inputs) {
    types.push_back(input.type);
    titles.push_back(input.title);
  }
  const json out = {{"inputs", report.inputs},
                    {"missing", list(report.missing)},
                    {"found", list(report.found)},
                    {"notes", list(report.notes)},
                    {"fromCache", report.fromCache},
                    {"types", types},
                    {"titles", titles}};
  // dump throws on text that is not valid UTF-8, and main then reports that as an error.
  std::printf("%s\n", out.dump(2).c_str());
  return 0;
}

int roundtripCommand(const QString& in, const QString& out, bool embed) {
  Report report;
  AppSettings settings = toolSettings();
  const ProductionState p =
      convertPreset(readText(in), QFileInfo(in).absoluteFilePath(), report, settings, true);
  writePresetFile(out, presetXml(p, embed, settings).toUtf8(), holdsSecrets(p));
  return 0;
}

// The file is written after the last entry has been handled, so a bad code leaves no partly built
// preset behind.
int sampleCommand(const QString& out, const QStringList& entries) {
  XNode root;
  if (!parseXml(joinTemplate(PRESET_TEMPLATE), root)) throw std::runtime_error("no template");
  // Index of the first State node, or the end if there is none. Inputs go in here and the index
  // moves on with each, which keeps their order: with State at 1, two inputs land at 1 and 2 and
  // State moves to 3.
  std::size_t at = 0;
  while (at < root.children.size() && root.children[at].name != QStringLiteral("State")) ++at;
  int n = 0;
  for (const QString& entry : entries) {
    ++n;
    // Without an equals sign this is -1, for which left() returns the whole entry. "7=News" gives
    // code 7 and title News; a plain "7" as second entry is titled "Input 2".
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    bool ok = false;
    const int code = entry.left(eq).toInt(&ok);
    if (!ok) throw std::runtime_error("not a type code: " + entry.toStdString());
    XNode input = inputTemplate(code);
    // The running number fills the last 12 digits, so keys are unique within the file and the same
    // on every run.
    input.setAttr(QStringLiteral("Key"),
                  QStringLiteral("5e1f0000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
    input.setAttr(QStringLiteral("OriginalTitle"),
                  eq < 0 ? QStringLiteral("Input %1").arg(n) : entry.mid(eq + 1));
    root.children.insert(root.children.begin() + static_cast<std::ptrdiff_t>(at++), input);
  }
  writePresetFile(out, writeXml(root, XmlStyle{}).toUtf8(), false);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  // Flags are taken out wherever they stand, so the argument counts below see just the command's
  // own arguments.
  const bool noCache = args.removeAll(QStringLiteral("--no-cache")) > 0;
  const bool noEmbed = args.removeAll(QStringLiteral("--no-embed")) > 0;
  // takeFirst() needs a list that is not empty.
  if (args.isEmpty()) return usage();
  const QString command = args.takeFirst();
  try {
    if (command == QStringLiteral("import") && args.size() == 1)
      return importCommand(args[0], !noCache);
    if (command == QStringLiteral("roundtrip") && args.size() == 2)
      return roundtripCommand(args[0], args[1], !noEmbed);
    if (command == QStringLiteral("sample") && args.size() >= 1)
      return sampleCommand(args[0], args.mid(1));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brv-zaro: %s\n", e.what());
    return 1;
  }
  return usage();
}
