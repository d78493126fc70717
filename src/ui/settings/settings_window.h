// The Settings window: one page per settings area, each built the first time
// it is shown. Every control edits the window's private working copy of the
// application settings; OK stores the window's sections into the store in
// one change, Cancel drops them. The binders below tie one control to one
// field of the working copy: a change writes the field and refreshes every
// control; a refresh sets each control from the working copy with its
// signals blocked.
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/app_settings.h"
#include "ui/kit/window.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;

namespace brv {

class FreshCombo;

// The open window's working copy, or null while no Settings window exists.
// The Output Settings and Customise Layout dialogs edit it when it is set.
extern AppSettings* openSettingsCopy;
// The open window's refreshAll; empty while no window exists.
extern std::function<void()> settingsRefreshHook;
// Set each time the levels editor previews levels in the store.
extern bool levelsPreviewed;

// One screen as the Display page sees it.
struct ScreenInfo {
  QString name;
  QRect geometry;
  bool primary = false;
};

// What the pages list of the machine; tests put their own in place.
struct SettingsEnvironment {
  std::function<std::vector<ScreenInfo>()> screens;
  // Playback devices as (stored value, label) pairs.
  std::function<std::vector<std::pair<QString, QString>>()> playbackDevices;
  // Renderer devices of the External outputs as (id, label) pairs.
  std::function<std::vector<std::pair<QString, QString>>()> rendererDevices;
  static SettingsEnvironment& get();
};

using Choices = std::vector<std::pair<QString, QString>>;
using StringField = std::function<std::string&(AppSettings&)>;
using BoolField = std::function<bool&(AppSettings&)>;
using IntField = std::function<int&(AppSettings&)>;
using DoubleField = std::function<double&(AppSettings&)>;
using LevelsField = std::function<std::array<int*, 2>(AppSettings&)>;
using SettingsTest = std::function<bool(const AppSettings&)>;
// Shown only while the advanced settings are (AppSettings::showAdvanced).
inline const SettingsTest kAdvancedShown = [](const AppSettings& s) { return s.showAdvanced; };

// Copies the sections the window owns (display ... alerts, ffmpegPath,
// showAdvanced) from one settings value to another.
void copyWindowSections(const AppSettings& from, AppSettings& to);

class SettingsWindow : public TabbedWindow {
  Q_OBJECT
 public:
  SettingsWindow();
  ~SettingsWindow() override;

  AppSettings working;
  std::vector<std::function<void()>> refreshers;
  QCheckBox* advancedBox = nullptr;
  bool accepted = false;
  struct SavedLevels {
    std::vector<std::pair<int, int>> fullscreen, external, slots;
  } savedLevels;

  void page(const QString& title, std::function<QWidget*()> build, const QString& icon);
  void refreshAll();
  void revertLevels();

  // Binders: one control bound to one field of `working`.
  QComboBox* cmb(const QList<QString>& items, StringField field, int width);
  FreshCombo* cmbData(std::function<Choices()> choices, StringField field, int width,
                      std::function<void(const std::string&, const std::string&)> onChange = {},
                      const QString& missingSuffix = QString());
  QComboBox* cmbInt(const QList<int>& items, IntField field, int width);
  QLineEdit* line(StringField field, int width, bool password = false,
                  const QString& placeholder = QString());
  QCheckBox* chk(const QString& text, BoolField field);
  QSpinBox* spin(int min, int max, IntField field, int width);
  QDoubleSpinBox* dspin(double min, double max, double step, int decimals, DoubleField field,
                        int width);
  void enable(QWidget* widget, SettingsTest test);
  void showIf(QWidget* widget, SettingsTest test);
  QPushButton* swatch(StringField field);
  QPushButton* tog(BoolField field, const QString& toolTip, const QString& fixedLabel, int width);
  QWidget* levels(LevelsField field, const char* key, int labelWidth, const QString& what);
  // The picture chooser of an output row.
  FreshCombo* sourceBox(StringField field);

  // Pages.
  QWidget* buildDisplay();
  QWidget* buildOutputs();
  QWidget* buildOptions();
  QWidget* buildPerformance();
  QWidget* buildDecoders();
  QWidget* buildRecording();
  QWidget* buildExternal();
  QWidget* buildAudio();
  QWidget* buildAudioOutputs();
  void addVirtualAudioRow(QVBoxLayout* page);
  QWidget* buildWeb();
  QWidget* buildTally();
  QWidget* buildShortcuts();
  QWidget* buildActivators();
  QWidget* buildScripting();
  QWidget* buildAlerts();
  QWidget* buildAbout();

  // Footer.
  void ok();
  void doImport();
  void doExport();
  void doDefault();
  void setAdvanced(bool on);
  // The work of Import and Export on a chosen file; false with the message
  // to show on failure. An import that left entries out is true with a
  // line for each in the message, which is empty otherwise.
  bool importFile(const QString& path, QString* message);
  bool exportFile(const QString& path, const QString& selectedFilter, QString* message);

  // What an import holds for the store until OK: lists and sections the
  // window does not own. Dropped with the window on Cancel.
  struct PendingImport {
    std::optional<std::vector<Shortcut>> shortcuts;
    std::optional<std::vector<Activator>> activators;
    std::optional<std::vector<Script>> scripts;
    std::optional<StreamingSettings> streaming;
    std::optional<ZiredAvazozSettings> ziredAvazoz;
    std::optional<json> ext;
  } pendingImport;

  // The lists the Shortcuts, Activators and Scripting pages show: an
  // import's until OK, else the store's.
  const std::vector<Shortcut>& shownShortcuts() const;
  const std::vector<Activator>& shownActivators() const;
  const std::vector<Script>& shownScripts() const;
  // Changes one of those lists: the pending import's, else straight in the
  // store.
  void editShortcuts(const std::function<void(std::vector<Shortcut>&)>& change);
  void editActivators(const std::function<void(std::vector<Activator>&)>& change);
  void editScripts(const std::function<void(std::vector<Script>&)>& change);
  // Why the settings could not be kept with `change` made to the lists
  // shown (a settings file larger than its reader accepts), or nullopt.
  // A list import asks it before it adds anything.
  std::optional<std::string> listsRefusal(const std::function<void(AppSettings&)>& change) const;

 private:
  void addFooter();
};

// Opens the window (or raises the open one) and selects a page by id or
// title; an empty id keeps the page.
void openSettingsWindow(const QString& pageId);
// The window openSettingsWindow made, while it exists.
SettingsWindow* settingsWindow();
// The title of a page id, or the id itself when it is not one.
QString settingsPageTitle(const QString& pageId);

}  // namespace brv
