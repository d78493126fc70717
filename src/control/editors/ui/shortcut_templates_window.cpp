/*
 * Shows the shortcut templates in a list beside a drawn picture of the selected one, and applies,
 * imports, exports or saves it. openShortcutTemplates builds the window, fills the list, connects
 * the signals and runs it modally; a TemplatesWindow on its stack holds the state the handlers
 * share. A change of row or of the display kind ends in drawSelectedTemplate, which builds the
 * shortcuts anew and keeps the image for saving. Applying goes through a question, a trial on a
 * copy of the settings and then one settings change.
 */
#include "control/editors/ui/shortcut_templates_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/atomic_file.h"
#include "app/registries/settings_formats.h"
#include "app/settings_file.h"
#include "app/store.h"
#include "control/editors/shortcut_files.h"
#include "control/editors/shortcut_templates.h"
#include "control/editors/template_drawing.h"
#include "control/editors/ui/editor_parent.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"

namespace brv {

namespace {

constexpr int kToastMs = 2500;

// State of one open window. The widgets belong to the window, so these raw pointers hold just as
// long as it does.
struct TemplatesWindow {
  Window* window = nullptr;
  // Row i of the list shows templates[i]; fillTemplateList replaces both together.
  std::vector<ShortcutTemplate> templates;
  QListWidget* list = nullptr;
  QComboBox* displayAs = nullptr;
  QLabel* count = nullptr;
  QLabel* pictureLabel = nullptr;
  QScrollArea* scroll = nullptr;
  // Set by openShortcutTemplates, not by build(), and needed before the first fillTemplateList.
  QPushButton* apply = nullptr;
  // The result of the last draw, null when it failed; saveTemplateGraphic writes this image
  // instead of drawing again.
  QImage picture;

  // With no current row, currentRow() is -1 and the clamp picks row 0. There must be at least one
  // template, and the reference ends with the next fillTemplateList.
  const ShortcutTemplate& selected() const {
    const int last = static_cast<int>(templates.size()) - 1;
    return templates[static_cast<std::size_t>(std::clamp(list->currentRow(), 0, last))];
  }

  void build();
  void fillTemplateList(const QString& selectName);
  void selectionChanged(int row);
  void drawSelectedTemplate();
  void applyTemplate();
  void saveTemplateGraphic();
  void importFile();
  void exportFile();
};

// The widgets are created without a parent and get one when the finished layout is added to the
// window's at the end.
void TemplatesWindow::build() {
  window->setSizeGripEnabled(true);
  window->bodyLayout->setContentsMargins(8, 8, 8, 8);
  auto* body = new QHBoxLayout;
  list = new QListWidget;
  list->setObjectName("templateList");
  list->setFixedWidth(230);
  body->addWidget(list, 0);
  auto* column = new QVBoxLayout;
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(new QLabel("Display as"));
  displayAs = new QComboBox;
  displayAs->setObjectName("displayAs");
  displayAs->addItems(templateDisplayKinds());
  displayAs->setFixedWidth(200);
  top->addWidget(displayAs);
  top->addStretch(1);
  count = new QLabel;
  count->setObjectName("templateCount");
  count->setStyleSheet("color:#AEB4BA;");
  top->addWidget(count);
  column->addLayout(top);
  scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet("QScrollArea{background:#fff;border:1px solid #7A7A7A;}");
  pictureLabel = new QLabel;
  pictureLabel->setObjectName("templatePicture");
  pictureLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  pictureLabel->setStyleSheet("background:#fff;");
  scroll->setWidget(pictureLabel);
  column->addWidget(scroll, 1);
  body->addLayout(column, 1);
  window->bodyLayout->addLayout(body, 1);
}

// Reads the templates again and selects the one named selectName, or row 0 when the name is not
// found. It does not draw by itself: callers do that afterwards.
void TemplatesWindow::fillTemplateList(const QString& selectName) {
  templates = shortcutTemplates();
  int row = 0;
  {
    // clear() and setCurrentRow() would otherwise call selectionChanged while the list is half
    // built, and draw for each change.
    const QSignalBlocker blocker(list);
    list->clear();
    for (std::size_t i = 0; i < templates.size(); ++i) {
      auto* item = new QListWidgetItem(templates[i].name, list);
      if (i == 0) {
        item->setForeground(QColor("#2DBE2D"));
        QFont bold = item->font();
        bold.setWeight(QFont::Bold);
        item->setFont(bold);
      }
      // Testing row == 0 keeps a match already found further down: with the name in rows 3 and 5,
      // row 3 is selected.
      if (templates[i].name == selectName && row == 0) row = static_cast<int>(i);
    }
    list->setCurrentRow(row);
  }
  apply->setEnabled(selected().name != "Current");
  // Not blocked, so once connected this draws if the kind changes. A kind the box does not offer
  // leaves its choice as it was.
  displayAs->setCurrentText(selected().display);
}

void TemplatesWindow::selectionChanged(int row) {
  if (row >= 0 && row < static_cast<int>(templates.size())) {
    // Without the blocker a template of another kind would be drawn twice, once by the box's
    // signal and once below.
    const QSignalBlocker blocker(displayAs);
    displayAs->setCurrentText(templates[static_cast<std::size_t>(row)].display);
  }
  apply->setEnabled(selected().name != "Current");
  drawSelectedTemplate();
}

void TemplatesWindow::drawSelectedTemplate() {
  const std::vector<Shortcut> shortcuts = selected().build();
  count->setText(QString("%1 shortcuts").arg(shortcuts.size()));
  const int w = scroll->viewport()->width();
  // The width follows the viewport but stays at 560 or more: a viewport of 800 gives 782, one of
  // 578 or less gives 560.
  picture = drawTemplate(shortcuts, displayAs->currentText(), w > 578 ? w - 18 : 560);
  if (picture.isNull()) {
    pictureLabel->setPixmap(QPixmap());
    pictureLabel->setText("Unable to draw template");
    return;
  }
  pictureLabel->setPixmap(QPixmap::fromImage(picture));
}

void TemplatesWindow::applyTemplate() {
  // A copy, so that the name and records stay those chosen while the question below runs its own
  // event loop.
  const ShortcutTemplate chosen = selected();
  // A double click in the list gets here even while the Apply button is disabled.
  if (chosen.name == "Current") return;
  std::vector<Shortcut> shortcuts = chosen.build();
  const auto risky = std::count_if(shortcuts.begin(), shortcuts.end(), runsScriptOrKeys);
  bool replace = false;
  // With no shortcuts to lose and none that run scripts or send keys, the template is applied
  // without asking; replace stays false, as appending to an empty list gives the same result.
  if (!Store::get().settings.shortcuts.empty() || risky > 0) {
    QMessageBox box(
        QMessageBox::Question, "Shortcut Templates",
        QString("Apply the \"%1\" template (%2 shortcuts)?").arg(chosen.name).arg(shortcuts.size()),
        QMessageBox::NoButton, window);
    QString info =
        "Replace removes all existing shortcuts first. Append adds the template to the existing "
        "shortcuts.";
    if (risky > 0)
      info += QString("\n%1 of them run scripts or send keys: they are added disabled.").arg(risky);
    box.setInformativeText(info);
    QPushButton* replaceButton = box.addButton("Replace", QMessageBox::AcceptRole);
    QPushButton* appendButton = box.addButton("Append", QMessageBox::AcceptRole);
    box.addButton("Cancel", QMessageBox::RejectRole);
    runModal(box);
    // Compares with both accepting buttons, so Cancel and closing the box leave the settings
    // untouched.
    if (box.clickedButton() != replaceButton && box.clickedButton() != appendButton) return;
    replace = box.clickedButton() == replaceButton;
  }
  // Done before the size check, so that the records measured are the very ones stored.
  for (Shortcut& s : shortcuts)
    if (runsScriptOrKeys(s)) s.disabled = true;
  // Settings the settings file could not hold would be lost at the next
  // start: refused with the reason, nothing applied.
  AppSettings would = Store::get().settings;
  // The same edit as in updateSettings below; the two must stay alike, or the check would judge
  // other settings than those written.
  if (replace) would.shortcuts.clear();
  would.shortcuts.insert(would.shortcuts.end(), shortcuts.begin(), shortcuts.end());
  if (const std::optional<std::string> refusal = settingsSizeRefusal(would)) {
    showError("Unable to apply the template: " + QString::fromStdString(*refusal),
              "Shortcut Templates");
    return;
  }
  Store::get().updateSettings([&shortcuts, replace](AppSettings& settings) {
    if (replace) settings.shortcuts.clear();
    settings.shortcuts.insert(settings.shortcuts.end(), shortcuts.begin(), shortcuts.end());
  });
  showToast(chosen.name + " applied", kToastMs);
}

void TemplatesWindow::saveTemplateGraphic() {
  const QString path =
      chooseSaveFile(window, "Save Graphic", selected().name + ".png", "PNG Image (*.png)");
  if (path.isEmpty()) return;
  if (!picture.isNull() && picture.save(path, "PNG")) showToast("Graphic saved", kToastMs);
}

void TemplatesWindow::importFile() {
  const QString path =
      chooseOpenFile(window, "Import Shortcuts", QString(),
                     shortcutFileFilter("Brivane Shortcuts (*.json *.brvpshortcuts)"));
  if (path.isEmpty()) return;
  try {
    QStringList refused;
    // An exception here skips the refill, so the list and picture stay as they were. Records left
    // out are no exception: they are collected in refused and reported once the rest is shown.
    const QString name = importShortcutFile(path, &refused);
    fillTemplateList(name);
    // Needed although fillTemplateList may have drawn: when the new template has the same display
    // kind, the box sends no signal.
    drawSelectedTemplate();
    if (!refused.isEmpty())
      showError("Shortcuts left out of " + name + ":\n" + refused.join('\n'), "Import");
  } catch (const std::exception& e) {
    showError("Unable to import shortcuts: " + QString::fromUtf8(e.what()), "Import");
  }
}

void TemplatesWindow::exportFile() {
  const ShortcutTemplate chosen = selected();
  const QString path = chooseSaveFile(window, "Export Shortcuts", chosen.name + ".json",
                                      "Brivane Shortcuts (*.json)");
  if (path.isEmpty()) return;
  // "Current" marks the entry that cannot be applied, so that name is not written into the file's
  // text; the suggested file name is still Current.json.
  const QString name = chosen.name == "Current" ? QString("Exported Shortcuts") : chosen.name;
  QString error;
  // Writes the kind chosen in the box, which may differ from the template's own.
  if (writeFileAtomically(path, shortcutFileText(name, displayAs->currentText(), chosen.build()),
                          {}, &error) != AtomicWriteResult::Written) {
    showError("Unable to export shortcuts: " + error, "Export");
    return;
  }
  showToast("Shortcuts exported", kToastMs);
}

}  // namespace

void openShortcutTemplates() {
  // Declared before the window and so destroyed after it: the handlers connected below hold a
  // reference to t.
  TemplatesWindow t;
  Window window("Shortcut Templates", 1060, 680, editorParent(), false);
  t.window = &window;
  t.build();
  Btn* import = window.addFooterButton("Import", false, true);
  Btn* exportButton = window.addFooterButton("Export", false, true);
  Btn* save = window.addFooterButton("Save Graphic", false, true);
  t.apply = window.addFooterButton("Apply");
  Btn* close = window.addFooterButton("Close", true);
  // Comes after t.apply is set, which it uses, and before the connections, so that this first fill
  // draws nothing.
  t.fillTemplateList("Current");
  QObject::connect(t.list, &QListWidget::currentRowChanged, &window,
                   [&t](int row) { t.selectionChanged(row); });
  QObject::connect(t.list, &QListWidget::itemDoubleClicked, &window, [&t] { t.applyTemplate(); });
  QObject::connect(t.displayAs, &QComboBox::currentTextChanged, &window,
                   [&t] { t.drawSelectedTemplate(); });
  QObject::connect(t.apply, &QPushButton::clicked, &window, [&t] { t.applyTemplate(); });
  QObject::connect(save, &QPushButton::clicked, &window, [&t] { t.saveTemplateGraphic(); });
  QObject::connect(import, &QPushButton::clicked, &window, [&t] { t.importFile(); });
  QObject::connect(exportButton, &QPushButton::clicked, &window, [&t] { t.exportFile(); });
  QObject::connect(close, &QPushButton::clicked, &window, &QDialog::accept);
  // The Store outlives this window; naming the window as context ends the connection with it. Only
  // "Current" is drawn again when the settings change.
  QObject::connect(&Store::get(), &Store::settingsChanged, &window, [&t] {
    if (t.selected().name == "Current") t.drawSelectedTemplate();
  });
  // Runs once the modal event loop turns, when the layout has given the viewport the width that
  // the drawing reads.
  QTimer::singleShot(0, &window, [&t] { t.drawSelectedTemplate(); });
  runModal(window);
}

}  // namespace brv
