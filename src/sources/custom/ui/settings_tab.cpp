/*
 * Builds the settings page of one Custom input and keeps it in step with the stored params and the
 * Hub. User actions are written with patch() or passed to other windows, and the handlers leave
 * the widgets alone; refreshTab later reads the stored state back into them. The widgets are
 * shared through one Tab, which the connections hold. The page must be filled once before the
 * signals take over, and each Hub signal is checked against the input's key.
 */
#include "sources/custom/ui/settings_tab.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "app/module_ext.h"
#include "app/store.h"
#include "sources/custom/control_model.h"
#include "sources/custom/custom_source.h"
#include "sources/custom/python_env.h"
#include "sources/custom/status_hub.h"
#include "sources/custom/ui/control_panel.h"
#include "sources/custom/ui/controls_editor.h"
#include "sources/custom/ui/port_editor.h"
#include "sources/custom/ui/python_setup_window.h"
#include "sources/custom/ui/script_files.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/window.h"

namespace brv::custom {

namespace {

using nlohmann::json;

// The pointers own nothing: the widgets belong to the page through Qt's parents, so a Tab must not
// be used once the page is gone.
struct Tab {
  std::string key;
  QWidget* widget = nullptr;
  QLineEdit* script = nullptr;
  QComboBox* size = nullptr;
  QComboBox* rate = nullptr;
  QLabel* status = nullptr;
  QLabel* controls = nullptr;
  QPlainTextEdit* log = nullptr;
  PortState ports;
};

// A missing key and a value that is not a text both give an empty string, so callers need no type
// checks of their own.
QString textOf(const json& params, const char* key) {
  const auto it = params.find(key);
  return it != params.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                               : QString();
}

// A stored value the list does not know is added and shown.
void select(QComboBox* list, const QString& value) {
  // The list is being set from the stored value here, so its signals stay off and the change is
  // not taken for a new choice.
  const QSignalBlocker block(list);
  selectStoredValue(list, value);
}

// Reads everything again from the params and the Hub instead of tracking what changed, so it may
// be called at any time and any number of times.
void refreshTab(Tab& tab) {
  const json params = paramsOf(tab.key);
  const QString script = textOf(params, "script");
  // "example:blur.py" is shown as "Example: blur.py". The field is for display only; editScript
  // takes the reference from the params, not from this text.
  tab.script->setText(script.startsWith(kExample)
                          ? QStringLiteral("Example: ") + script.mid(kExample.size())
                          : script);
  const QString size = textOf(params, "size"), rate = textOf(params, "rate");
  // The default applies only when the key is missing. A size that is present goes to the list as
  // it is stored.
  select(tab.size, params.contains("size") ? size : QStringLiteral("Half"));
  select(tab.rate, params.contains("rate") ? rate : QStringLiteral("Full"));
  const Status status = Hub::get().status(tab.key);
  tab.status->setText(statusText(status));
  tab.status->setStyleSheet(status.state == "error" ? QStringLiteral("color:#FF6B6B;")
                                                    : QStringLiteral("color:#3CC83C;"));
  // With five controls of which three are declared, the line reads "5 controls (3 from the script,
  // 2 added here)".
  const std::vector<ControlDef> controls = controlsOf(tab.key);
  int declared = 0;
  for (const ControlDef& c : controls) declared += c.declared ? 1 : 0;
  tab.controls->setText(QStringLiteral("%1 controls (%2 from the script, %3 added here)")
                            .arg(controls.size())
                            .arg(declared)
                            .arg(int(controls.size()) - declared));
  syncPorts(tab.ports);
}

void refreshLog(Tab& tab) {
  const QString text = Hub::get().log(tab.key).join(QLatin1Char('\n'));
  // Setting the same text again would lose the user's selection and scroll position, so an
  // unchanged log is left alone.
  if (text == tab.log->toPlainText()) return;
  tab.log->setPlainText(text);
  // Moves the view to the last line after the text has been replaced.
  tab.log->moveCursor(QTextCursor::End);
}

// Makes an editable copy of the example, switches the input to it and
// opens it.
void editCopy(const std::string& key, const QString& example) {
  // makeEditableCopy has already shown its error when it returns an empty text, so the input
  // simply keeps its present script.
  const QString copy = makeEditableCopy(example);
  if (copy.isEmpty()) return;
  patch(key, json{{"script", copy.toStdString()}}, true);
  openScript(copy);
}

// "Use" stores the prefix and the bare file name, while "Copy" needs the full path to read the
// file. The lambdas capture by value because the loop variables end with each round.
void examplesMenu(const std::string& key, QPushButton* button) {
  QMenu menu(button);
  const QStringList examples = exampleScripts();
  for (const QString& path : examples) {
    const QString name = QFileInfo(path).fileName();
    QObject::connect(menu.addAction(QStringLiteral("Use ") + name), &QAction::triggered, button,
                     [key, name] {
                       patch(key, json{{"script", (kExample + name).toStdString()}}, true);
                     });
  }
  menu.addSeparator();
  for (const QString& path : examples) {
    const QString name = QFileInfo(path).fileName();
    QObject::connect(menu.addAction(QStringLiteral("Copy ") + name + QStringLiteral(" to edit…")),
                     &QAction::triggered, button, [key, path] { editCopy(key, path); });
  }
  // The point (0, height) is the button's lower left corner, so the menu opens directly beneath
  // it.
  runMenu(menu, button->mapToGlobal(QPoint(0, button->height())));
}

// An example is not opened in place: it goes through editCopy, which also switches the input to
// the copy. Any other reference is taken as a path and opened directly. An empty reference, or an
// example without a file, does nothing.
void editScript(const std::string& key) {
  const QString reference = textOf(paramsOf(key), "script");
  if (reference.isEmpty()) return;
  if (reference.startsWith(kExample)) {
    const QString file = scriptFile(reference);
    if (!file.isEmpty()) editCopy(key, file);
    return;
  }
  openScript(reference);
}

// The row is already part of the page's layout when this is called, so addWidget also gives the
// new button its parent.
QPushButton* button(const QString& text, QHBoxLayout* row) {
  auto* b = new QPushButton(text);
  row->addWidget(b);
  return b;
}

// The row joins the page's layout before it is filled; the widgets added later get their parent
// through it.
QHBoxLayout* spacedRow(QVBoxLayout* layout) {
  auto* r = new QHBoxLayout;
  r->setSpacing(6);
  layout->addLayout(r);
  return r;
}

}  // namespace

// Cancelling leaves the setting untouched. An empty or blank path removes the key instead of
// storing an empty text, and that is how "automatic" is kept.
void editInterpreter(QWidget* parent) {
  QInputDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Python Interpreter"));
  dialog.setLabelText(QStringLiteral(
      "Path of the Python that runs Custom scripts (empty = automatic: Brivane's own environment, "
      "else the system's):"));
  dialog.setTextValue(pythonPath());
  if (runModal(dialog) != QDialog::Accepted) return;
  json blob = settingsExt("custom");
  // Both erase by key and access by key throw on JSON that is not an object, for example on an
  // array. The other keys of a proper object are kept, since the whole blob is written back.
  if (!blob.is_object()) blob = json::object();
  const QString path = dialog.textValue().trimmed();
  if (path.isEmpty())
    blob.erase("python");
  else
    blob["python"] = path.toStdString();
  setSettingsExt("custom", blob);
  // The interpreter in use follows the setting at once.
  rememberPythonSetting(path);
  // Emitted last, so that a listener already finds the new path both stored and remembered.
  Q_EMIT Hub::get().pythonChanged();
}

// The scroll area is returned without a parent, so the caller has to place it somewhere that owns
// it.
QWidget* settingsTab(const std::string& key) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget;
  page->setProperty("light", true);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  // The lambdas below share this Tab. They are connected with the page as context, so destroying
  // the page drops the connections and with them the last references. Tab holds plain pointers
  // only to the widgets, so no ownership cycle arises there.
  auto tab = std::make_shared<Tab>();
  tab->key = key;
  tab->widget = page;

  layout->addWidget(sectionTitle(QStringLiteral("Script")));
  QHBoxLayout* scriptRow = spacedRow(layout);
  tab->script = new QLineEdit;
  tab->script->setObjectName(QStringLiteral("customScript"));
  tab->script->setReadOnly(true);
  scriptRow->addWidget(tab->script, 1);
  QPushButton* browse = button(QStringLiteral("Browse…"), scriptRow);
  QPushButton* examples = button(QStringLiteral("Examples ▾"), scriptRow);
  QPushButton* edit = button(QStringLiteral("Edit"), scriptRow);
  QPushButton* reloadButton = button(QStringLiteral("Reload"), scriptRow);

  tab->status = new QLabel;
  tab->status->setObjectName(QStringLiteral("customStatus"));
  tab->status->setWordWrap(true);
  tab->status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(tab->status);

  QHBoxLayout* sizeRow = spacedRow(layout);
  sizeRow->addWidget(new QLabel(QStringLiteral("Processing size")));
  tab->size = new QComboBox;
  tab->size->setObjectName(QStringLiteral("customSize"));
  fillSizes(*tab->size);
  sizeRow->addWidget(tab->size);
  sizeRow->addSpacing(10);
  sizeRow->addWidget(new QLabel(QStringLiteral("Runs")));
  tab->rate = new QComboBox;
  tab->rate->setObjectName(QStringLiteral("customRate"));
  // The second argument is the stored name: "Half" as a rate means every second frame and has
  // nothing to do with the processing size.
  tab->rate->addItem(QStringLiteral("Every frame"), QStringLiteral("Full"));
  tab->rate->addItem(QStringLiteral("Every second frame"), QStringLiteral("Half"));
  sizeRow->addWidget(tab->rate);
  sizeRow->addStretch(1);
  QPushButton* interpreter = button(QStringLiteral("Interpreter…"), sizeRow);
  QPushButton* setup = button(QStringLiteral("Set up Python…"), sizeRow);

  layout->addWidget(sectionTitle(QStringLiteral("Inputs of the script")));
  // This state has to be complete before refreshTab runs below, because syncPorts works on it.
  tab->ports.key = key;
  tab->ports.context = page;
  tab->ports.container = new QWidget;
  tab->ports.container->setObjectName(QStringLiteral("customPorts"));
  tab->ports.grid = new QGridLayout(tab->ports.container);
  tab->ports.grid->setContentsMargins(0, 0, 0, 0);
  tab->ports.grid->setHorizontalSpacing(8);
  tab->ports.grid->setVerticalSpacing(5);
  layout->addWidget(tab->ports.container);
  QHBoxLayout* portRow = spacedRow(layout);
  QPushButton* addPicture = button(QStringLiteral("Add Picture Input…"), portRow);
  QPushButton* addSound = button(QStringLiteral("Add Sound Input…"), portRow);
  portRow->addStretch(1);

  layout->addWidget(sectionTitle(QStringLiteral("Controls")));
  QHBoxLayout* controlRow = spacedRow(layout);
  QPushButton* panel = button(QStringLiteral("Open Control Panel"), controlRow);
  QPushButton* editControlsButton = button(QStringLiteral("Edit Controls…"), controlRow);
  tab->controls = new QLabel;
  tab->controls->setObjectName(QStringLiteral("customControlsSummary"));
  controlRow->addWidget(tab->controls, 1);
  auto* hint = new QLabel(QStringLiteral(
      "Shortcuts, triggers, scripts and the API: CustomSet (Value = name=value, name+=0.1), "
      "CustomTrigger (Value = button or toggle name), CustomReload."));
  hint->setWordWrap(true);
  layout->addWidget(hint);

  layout->addWidget(sectionTitle(QStringLiteral("Log")));
  tab->log = new QPlainTextEdit;
  tab->log->setObjectName(QStringLiteral("customLog"));
  tab->log->setReadOnly(true);
  tab->log->setMinimumHeight(130);
  tab->log->setStyleSheet(QStringLiteral(
      "QPlainTextEdit{background:#0A0F14;color:#C8D0D8;font-family:Menlo,Consolas,monospace;"
      "font-size:11px;}"));
  layout->addWidget(tab->log, 1);
  scroll->setWidget(page);

  // Fills the page once by hand, since the signals connected below report later changes only.
  refreshTab(*tab);
  refreshLog(*tab);
  QObject::connect(&Store::get(), &Store::changed, page, [tab](const StoreChange& change) {
    // Changes that concern the run time alone are skipped, as the full refresh would read all
    // params and controls again for nothing.
    if (!change.runTimeOnly()) refreshTab(*tab);
  });
  QObject::connect(&Hub::get(), &Hub::changed, page, [tab](const QString& k) {
    // The Hub reports for all Custom inputs through one signal, so the key has to be compared.
    if (k.toStdString() == tab->key) refreshTab(*tab);
  });
  QObject::connect(&Hub::get(), &Hub::logged, page, [tab](const QString& k) {
    if (k.toStdString() == tab->key) refreshLog(*tab);
  });
  // Once a second only the status text is renewed; its colour is set in refreshTab. As a child of
  // the page the timer ends with it.
  auto* timer = new QTimer(page);
  QObject::connect(timer, &QTimer::timeout, page,
                   [tab] { tab->status->setText(statusText(Hub::get().status(tab->key))); });
  timer->start(1000);

  QObject::connect(browse, &QPushButton::clicked, page, [key, page] {
    const QString path = browseScript(page);
    // A cancelled dialog gives an empty path, which must not replace the stored script.
    if (!path.isEmpty()) patch(key, json{{"script", path.toStdString()}}, true);
  });
  QObject::connect(examples, &QPushButton::clicked, page,
                   [key, examples] { examplesMenu(key, examples); });
  QObject::connect(edit, &QPushButton::clicked, page, [key] { editScript(key); });
  QObject::connect(reloadButton, &QPushButton::clicked, page, [key] { reload(key); });
  // QComboBox emits activated only for a choice by the user, so a value set by refreshTab does not
  // come back as a patch. The item's data is stored, not its visible label.
  QObject::connect(tab->size, &QComboBox::activated, page, [key, tab] {
    patch(key, json{{"size", tab->size->currentData().toString().toStdString()}}, true);
  });
  QObject::connect(tab->rate, &QComboBox::activated, page, [key, tab] {
    patch(key, json{{"rate", tab->rate->currentData().toString().toStdString()}}, true);
  });
  // window() is asked at the click, because the page has not yet been placed in its final window
  // while it is being built.
  QObject::connect(setup, &QPushButton::clicked, page,
                   [page] { openPythonSetup(QString(), page->window()); });
  QObject::connect(interpreter, &QPushButton::clicked, page, [page] { editInterpreter(page); });
  QObject::connect(panel, &QPushButton::clicked, page, [key] { openControlPanel(key); });
  QObject::connect(editControlsButton, &QPushButton::clicked, page,
                   [key, page] { editControls(key, page->window()); });
  QObject::connect(addPicture, &QPushButton::clicked, page,
                   [key, page] { addPort(key, page, "video"); });
  QObject::connect(addSound, &QPushButton::clicked, page,
                   [key, page] { addPort(key, page, "audio"); });
  return scroll;
}

}  // namespace brv::custom
