// The footer of the Settings window: OK, Default, Show Advanced, Import and
// Export.
#include <QCheckBox>
#include <QFileInfo>
#include <QSignalBlocker>
#include <algorithm>
#include "state/json_reader.h"

#include "app/atomic_file.h"
#include "app/paths.h"
#include "app/registries/settings_formats.h"
#include "app/registries/settings_tabs.h"
#include "app/safe_path.h"
#include "app/settings_file.h"
#include "app/settings_secrets.h"
#include "app/store.h"
#include "app/web_entries.h"
#include "state/normalise.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/settings/settings_completion.h"
#include "ui/settings/settings_refusals.h"
#include "ui/settings/settings_window.h"

namespace brv {

namespace {

const QString kJsonFilter = "JSON (*.json)";

QString formatFilters() {
  QString filter = kJsonFilter;
  for (const SettingsFormat& format : SettingsFormatRegistry::list())
    filter += ";;" + format.label;
  return filter;
}

// The settings with every secret emptied, as the settings file holds them.
AppSettings withoutSecrets(AppSettings settings) {
  forEachSettingsSecret(settings, [](const std::string&, std::string& value) { value.clear(); });
  return settings;
}

// What OK puts in the store: the window's sections and what an import holds
// for the lists and sections the window does not own.
template <typename Pending>
void putInStore(const AppSettings& sections, const Pending& pending, AppSettings& settings) {
  copyWindowSections(sections, settings);
  if (pending.shortcuts) settings.shortcuts = *pending.shortcuts;
  if (pending.activators) settings.activators = *pending.activators;
  if (pending.scripts) settings.scripts = *pending.scripts;
  if (pending.streaming) settings.streaming = *pending.streaming;
  if (pending.ziredAvazoz) settings.ziredAvazoz = *pending.ziredAvazoz;
  if (pending.ext) settings.ext = *pending.ext;
}

}  // namespace

void SettingsWindow::ok() {
  AppSettings stored = working;
  const AppSettings& store = Store::get().settings;
  for (ExternalOutput& out : stored.external.outputs) {
    if (out.videoStreaming && out.useStreaming) {
      out.frameRate = stored.display.frameRate;
      // The profile in use: the stored position clamped to the list.
      const int count = static_cast<int>(store.streaming.profiles.size());
      if (count > 0) {
        const int profile = std::clamp(store.streaming.selectedProfile, 0, count - 1);
        const auto& quality = store.streaming.profiles[static_cast<std::size_t>(profile)].quality;
        out.size = std::to_string(quality.width) + "x" + std::to_string(quality.height);
      }
    } else if (out.renderer && out.useDisplay) {
      out.size = stored.display.outputSize;
      out.frameRate = stored.display.frameRate;
    }
  }
  // A setting its use would refuse is refused here, beside its field: the
  // window's own, then those of the pages features add.
  std::optional<SettingRefusal> refused = settingRefusal(stored, store);
  for (const SettingsTab& tab : SettingsTabRegistry::list()) {
    if (refused || !tab.refusal) continue;
    if (auto [text, field] = tab.refusal(); !text.isEmpty())
      refused = SettingRefusal{tab.title, field, text};
  }
  if (refused) {
    select(refused->page);
    auto* field = findChild<QWidget*>(refused->field);
    if (field && field->isVisible()) {
      field->setFocus();
      showFieldToast(refused->text, 6000, field);
    } else {
      showError(refused->text, "Brivane");
    }
    return;
  }
  const PendingImport pending = pendingImport;
  Store::get().updateSettings(
      [&stored, &pending](AppSettings& settings) { putInStore(stored, pending, settings); });
  pendingImport = {};
  for (const SettingsTab& tab : SettingsTabRegistry::list())
    if (tab.onApply) tab.onApply();
  accepted = true;
  accept();
}

void SettingsWindow::doDefault() {
  if (!askYesNo("Reset the settings of these tabs to their default values?\n\nShortcuts, "
                "Activators, Scripts, Streaming, ZiredAvazoz and module settings are kept.",
                "Brivane"))
    return;
  AppSettings defaults;
  normalise(defaults, Paths::documents().toStdString());
  copyWindowSections(defaults, working);
  completeSettings(working);
  refreshAll();
}

void SettingsWindow::setAdvanced(bool on) {
  if (on && !askYesNo("Advanced settings should not be changed unless instructed by support, do "
                      "you wish to continue?",
                      "Brivane Advanced Settings")) {
    const QSignalBlocker blocker(advancedBox);
    advancedBox->setChecked(false);
    return;
  }
  working.showAdvanced = on;
  refreshAll();
}

namespace {

// The "python" member of the fly-through worker's settings blob, or "".
std::string flyPython(const json& ext) {
  if (!ext.is_object() || !ext.contains("freezefly") || !ext["freezefly"].is_object()) return {};
  const json& blob = ext["freezefly"];
  return blob.contains("python") && blob["python"].is_string() ? blob["python"].get<std::string>()
                                                               : std::string();
}

void setFlyPython(json& ext, const std::string& python) {
  if (!ext.is_object() || !ext.contains("freezefly") || !ext["freezefly"].is_object()) return;
  if (python.empty())
    ext["freezefly"].erase("python");
  else
    ext["freezefly"]["python"] = python;
}

}  // namespace

bool SettingsWindow::importFile(const QString& path, QString* message) {
  auto fail = [message](const QString& reason) {
    if (message) *message = "Unable to import file: " + reason;
    return false;
  };
  const std::string documents = Paths::documents().toStdString();
  AppSettings result;
  PendingImport pending = pendingImport;
  if (const SettingsFormat* format = SettingsFormatRegistry::forPath(path)) {
    AppSettings copy = Store::get().settings;
    copyWindowSections(working, copy);
    try {
      if (!format->importer) throw std::runtime_error("the format cannot be read");
      format->importer(path, copy);
    } catch (const std::exception& e) {
      return fail(QString::fromUtf8(e.what()));
    }
    result = copy;
    pending.shortcuts = copy.shortcuts;
    pending.activators = copy.activators;
    pending.scripts = copy.scripts;
    pending.streaming = copy.streaming;
    pending.ziredAvazoz = copy.ziredAvazoz;
    pending.ext = copy.ext;
  } else {
    QString reason;
    const auto bytes = readRegularFile(path, kMaxSettingsBytes, &reason);
    if (!bytes) return fail(reason);
    json doc;
    std::string error;
    if (!brv::readJson(bytes->toStdString(), doc, &error)) return fail(QString::fromStdString(error));
    if (!doc.is_object()) return fail("the file does not hold a settings object");
    result = working;
    from_json(doc, result);
    for (const char* key : {"shortcuts", "activators", "scripts"}) {
      const auto it = doc.find(key);
      if (it == doc.end() || !it->is_array()) continue;
      const std::string name = key;
      if (name == "shortcuts") pending.shortcuts = result.shortcuts;
      if (name == "activators") pending.activators = result.activators;
      if (name == "scripts") pending.scripts = result.scripts;
    }
  }
  // An interpreter for the fly-through worker is a program the application
  // will run: an import that changes it asks first, and keeps the current
  // one on No.
  if (pending.ext) {
    const std::string python = flyPython(Store::get().settings.ext);
    const std::string imported = flyPython(*pending.ext);
    if (!imported.empty() && imported != python &&
        !askYesNo(QString("The imported settings run %1 as the Python interpreter of the "
                          "fly-through worker. Use it?")
                      .arg(QString::fromStdString(imported)),
                  "Import Settings"))
      setFlyPython(*pending.ext, python);
  }
  // An imported file holds "" where its secrets were (an exported file
  // always does): those keep the secrets the settings had.
  keepBlankSecrets(result, working);
  // What the file holds for the lists of what remote callers may open is
  // taken only where it names folders and addresses; the rest of the file
  // is imported, and the answer says what was left out.
  const QStringList leftOut = leaveOutRefusedWebEntries(result.web);
  normalise(result, documents);
  // Measured as OK would write it: what the file brings for a part OK does
  // not take (a JSON file's module settings) is no part of it.
  AppSettings sections = working;
  copyWindowSections(result, sections);
  completeSettings(sections);
  AppSettings would = Store::get().settings;
  putInStore(sections, pending, would);
  if (const std::optional<std::string> refusal = settingsSizeRefusal(would))
    return fail(QString::fromStdString(*refusal));
  working = std::move(sections);
  pendingImport = std::move(pending);
  refreshAll();
  for (const QString& said : leftOut)
    qWarning("Import Settings %s: %s", qPrintable(path), qPrintable(said));
  if (message) *message = leftOut.join('\n');
  return true;
}

bool SettingsWindow::exportFile(const QString& chosen, const QString& selectedFilter,
                                QString* message) {
  AppSettings settings = Store::get().settings;
  copyWindowSections(working, settings);
  settings = withoutSecrets(std::move(settings));

  const SettingsFormat* format = nullptr;
  for (const SettingsFormat& f : SettingsFormatRegistry::list())
    if (f.label == selectedFilter) format = &f;
  if (!format) format = SettingsFormatRegistry::forPath(chosen);
  if (format) {
    QString path = chosen;
    if (path.endsWith(".json", Qt::CaseInsensitive)) path.chop(5);
    if (!path.endsWith("." + format->extension, Qt::CaseInsensitive))
      path += "." + format->extension;
    try {
      if (!format->exporter) throw std::runtime_error("the format cannot be written");
      format->exporter(path, settings);
    } catch (const std::exception& e) {
      if (message) *message = "Export failed: " + QString::fromUtf8(e.what());
      return false;
    }
    return true;
  }

  const PathCheck check = checkPathForWriting(chosen, PathCaller::Local);
  if (!check.ok()) {
    if (message) *message = "Export failed: " + check.refusal;
    return false;
  }
  json doc;
  to_json(doc, settings);
  QString reason;
  if (writeFileAtomically(check.path, QByteArray::fromStdString(dumpJson(doc, 2)),
                          AtomicWriteOptions{.ownerOnly = true},
                          &reason) != AtomicWriteResult::Written) {
    if (message) *message = "Export failed: " + reason;
    return false;
  }
  return true;
}

namespace {

// A refused import or export is told over the Settings window, which stays
// in front of the main window when the message closes.
void refuseOver(QWidget* window, const QString& message) {
  qWarning("%s", qPrintable(message));
  showMessage(QMessageBox::Warning, "Brivane", message, QMessageBox::Ok, window);
}

}  // namespace

void SettingsWindow::doImport() {
  const QString path = chooseOpenFile(this, "Import Settings", Paths::documents(), formatFilters());
  if (path.isEmpty()) return;
  QString message;
  if (!importFile(path, &message)) {
    refuseOver(this, message);
    return;
  }
  if (!message.isEmpty()) {
    showMessage(QMessageBox::Warning, "Brivane",
                "Settings imported. Click OK to apply.\n\n" + message, QMessageBox::Ok, this);
    return;
  }
  showToast("Settings imported. Click OK to apply.", 2500);
}

void SettingsWindow::doExport() {
  QString selected = kJsonFilter;
  const QString path = chooseSaveFile(this, "Export Settings", Paths::documents() + "/settings.json",
                                      formatFilters(), &selected);
  if (path.isEmpty()) return;
  QString message;
  if (!exportFile(path, selected, &message)) {
    refuseOver(this, message);
    return;
  }
  showToast("Exported", 2500);
}

}  // namespace brv
