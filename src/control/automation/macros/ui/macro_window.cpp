/*
 * Shows the macros held by the shared store and lets the user edit, record, play, import and
 * export them. Actions change the store directly and then rebuild the list, while a 100 ms timer
 * runs refresh() to pick up changes made elsewhere. refresh() compares the store's dataVersion and
 * revision with the values last seen to decide what to redraw. The selection is kept as an id and
 * looked up again on use, because the macros can be replaced at any time. The loading flag keeps
 * the code's own widget changes from being taken for user edits.
 */
#include "control/automation/macros/ui/macro_window.h"
#include "state/json_reader.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/paths.h"
#include "app/registries/dialog_registry.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "state/defaults.h"
#include "control/automation/automation_common.h"
#include "control/automation/macros/macro_player.h"
#include "control/automation/macros/macro_store.h"
#include "control/automation/ui/click_hooks.h"
#include "state/api_error.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::automation {

namespace {

Macros& store() { return Macros::get(); }

// Macros files are small; anything near this is not one.
constexpr qint64 kMaxMacrosFile = 32LL * 1024 * 1024;

// Gives the ending for a count: empty for exactly 1, "s" otherwise, so 0 reads "0 steps".
QString plural(long long n) { return n == 1 ? QString() : QStringLiteral("s"); }

// Delays are in milliseconds and the result in seconds. Negative delays count as zero: 500, -20
// and 1500 give 2.0.
double totalSeconds(const Macro& m) {
  double total = 0;
  for (const MacroStep& s : m.steps) total += s.delay > 0 ? s.delay : 0;
  return total / 1000.0;
}

// The pointer is borrowed from the store's map and must not be kept past a change to that map.
// Null means there is no runner for this id. A finished runner can still be found here, so callers
// have to check finished themselves.
const Runner* runnerOf(const std::string& id) {
  const auto it = store().runners.find(id);
  return it == store().runners.end() ? nullptr : it->second.get();
}

// Both parts are needed: recordingId can keep its old value after recording has gone false, as it
// does when deleteMacro() ends a recording.
bool recordingInto(const std::string& id) { return store().recording && store().recordingId == id; }

const QString kFilter = QStringLiteral("Brivane Macros (*.json)");

// Turns null by itself when the window is destroyed, by whatever route, so the next
// openMacrosWindow() builds a new one instead of using a dead pointer.
QPointer<Window> gMacroWindow;

}  // namespace

void openMacrosWindow() {
  if (gMacroWindow) {
    gMacroWindow->raise();
    gMacroWindow->activateWindow();
    return;
  }
  auto* host = new Window(QStringLiteral("Macros"), 1080, 620, MainWindow::instance(), true);
  gMacroWindow = host;
  // Not a leak: the constructor passes the window to QObject as parent, so this object is deleted
  // together with it.
  new MacroWindow(host);
  host->show();
}

QObject* macrosWindow() { return gMacroWindow.data(); }

// Deletes at once rather than through the event loop, so macrosWindow() returns null as soon as
// this returns. It must not be called from a handler that goes on using the window.
void closeMacrosWindow() {
  if (gMacroWindow) delete gMacroWindow.data();
}

void registerMacrosWindow() {
  DialogRegistry::add(QStringLiteral("macros"), &openMacrosWindow);
  DialogRegistry::addWindow(QStringLiteral("macros"), &macrosWindow);
  // These strings are also the object names given to the widgets, for instance in the MacroWindow
  // constructor. Change a name in both places.
  registerClickHooks({QStringLiteral("macros.new"), QStringLiteral("macros.duplicate"),
                      QStringLiteral("macros.delete"), QStringLiteral("macros.record"),
                      QStringLiteral("macros.play"), QStringLiteral("macros.stop"),
                      QStringLiteral("macros.stopAll"), QStringLiteral("macros.loop"),
                      QStringLiteral("macros.step.add"), QStringLiteral("macros.step.remove"),
                      QStringLiteral("macros.step.up"), QStringLiteral("macros.step.down"),
                      QStringLiteral("macros.step.run"), QStringLiteral("macros.makeLocal")});
  registerSelectHooks(QStringLiteral("macros.list"), 10);
  registerSelectHooks(QStringLiteral("macros.steps"), 20);
}

// Builds the widgets first, then connects them, and fills the list last, because reloadList() also
// loads the steps and so needs the step widgets from buildSteps() to exist.
MacroWindow::MacroWindow(Window* w) : QObject(w), host(w) {
  host->setSizeGripEnabled(true);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  host->bodyLayout->addLayout(row, 1);

  auto* left = new QVBoxLayout;
  left->setSpacing(6);
  auto* caption = new QLabel(QStringLiteral("Macros"));
  caption->setStyleSheet(QStringLiteral("font-weight:600;"));
  left->addWidget(caption);
  macroList = new QListWidget;
  macroList->setObjectName(QStringLiteral("macros.list"));
  macroList->setFixedWidth(250);
  macroList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  left->addWidget(macroList, 1);
  auto* grid = new QGridLayout;
  grid->setSpacing(4);
  const auto button = [](const QString& text, const char* name, const QString& tip = QString()) {
    auto* b = new Btn(text, tip);
    b->setObjectName(QLatin1String(name));
    return b;
  };
  Btn* newButton = button(QStringLiteral("New"), "macros.new");
  Btn* duplicateButton = button(QStringLiteral("Duplicate"), "macros.duplicate");
  Btn* renameButton =
      button(QStringLiteral("Rename"), "macros.rename", QStringLiteral("Rename (or double-click the name)"));
  Btn* deleteButton = button(QStringLiteral("Delete"), "macros.delete");
  Btn* importButton =
      button(QStringLiteral("Import\u2026"), "macros.import", QStringLiteral("Import macros from a JSON file"));
  Btn* exportButton =
      button(QStringLiteral("Export\u2026"), "macros.export", QStringLiteral("Export all macros to a JSON file"));
  grid->addWidget(newButton, 0, 0);
  grid->addWidget(duplicateButton, 0, 1);
  grid->addWidget(renameButton, 0, 2);
  grid->addWidget(deleteButton, 1, 0);
  grid->addWidget(importButton, 1, 1);
  grid->addWidget(exportButton, 1, 2);
  makeLocalButton =
      button(QStringLiteral("Make Local"), "macros.makeLocal",
             QStringLiteral("The steps marked \u26A0 came from a remote caller and run as "
                            "that caller's calls would. Make Local lets them run as "
                            "yours."));
  // Hidden until refresh() finds that the selected macro has a remote origin.
  makeLocalButton->hide();
  grid->addWidget(makeLocalButton, 2, 0, 1, 3);
  left->addLayout(grid);
  row->addLayout(left);

  auto* right = new QVBoxLayout;
  right->setSpacing(6);
  auto* transport = new QHBoxLayout;
  transport->setSpacing(6);
  recordButton = button(QStringLiteral("\u25CF Record"), "macros.record",
                        QStringLiteral("Record every function you run (shortcuts, API, controllers) with its "
                                       "timing, until Stop"));
  playButton = button(QStringLiteral("\u25B6 Play"), "macros.play");
  stopButton = button(QStringLiteral("\u25A0 Stop"), "macros.stop");
  for (Btn* b : {recordButton, playButton, stopButton}) {
    b->setMinimumSize(86, 28);
    transport->addWidget(b);
  }
  Btn* stopAllButton = button(QStringLiteral("Stop All"), "macros.stopAll");
  transport->addWidget(stopAllButton);
  transport->addSpacing(8);
  loopBox = new QCheckBox(QStringLiteral("Loop"));
  loopBox->setObjectName(QStringLiteral("macros.loop"));
  transport->addWidget(loopBox);
  transport->addSpacing(8);
  statusLabel = new QLabel;
  statusLabel->setStyleSheet(QStringLiteral("color:#AEB4BA;"));
  // The recording's line ("… then Stop.") takes a second line beside the
  // buttons rather than being cut at the window's width.
  statusLabel->setWordWrap(true);
  transport->addWidget(statusLabel, 1);
  right->addLayout(transport);
  right->addWidget(buildSteps(), 1);
  auto* hint = new QLabel(QStringLiteral(
      "Double-click a cell to edit. Delay is the wait before the step. Input accepts a title, number or "
      "key; Other Parameters are Name=Value pairs joined with & (e.g. Duration=1000&Mix=1)."));
  hint->setWordWrap(true);
  hint->setStyleSheet(QStringLiteral("color:#8A949E;font-size:10px;"));
  right->addWidget(hint);
  row->addLayout(right, 1);

  Btn* close = host->addFooterButton(QStringLiteral("Close"), true, false);
  connect(close, &QPushButton::clicked, host, &QWidget::close);

  connect(newButton, &QPushButton::clicked, this, [this] { newMacro(); });
  connect(duplicateButton, &QPushButton::clicked, this, [this] { duplicateMacro(); });
  // This just opens the inline editor. The new name is stored by the itemChanged handler below,
  // the same path a double-click takes.
  connect(renameButton, &QPushButton::clicked, this, [this] {
    if (QListWidgetItem* item = macroList->currentItem()) macroList->editItem(item);
  });
  connect(deleteButton, &QPushButton::clicked, this, [this] { deleteMacro(); });
  connect(importButton, &QPushButton::clicked, this, [this] { importMacros(); });
  connect(exportButton, &QPushButton::clicked, this, [this] { exportMacros(); });
  connect(recordButton, &QPushButton::clicked, this, [this] { record(); });
  connect(playButton, &QPushButton::clicked, this, [this] { play(); });
  connect(stopButton, &QPushButton::clicked, this, [this] { stop(); });
  connect(stopAllButton, &QPushButton::clicked, this, [this] { stopAll(); });
  connect(makeLocalButton, &QPushButton::clicked, this, [this] { makeLocal(); });
  connect(loopBox, &QCheckBox::toggled, this, [this](bool on) {
    Macro* m = selected();
    if (!m) return;
    m->loop = on;
    store().save();
    // Taking over the version after the save keeps refresh() from treating this change as someone
    // else's and reloading the steps.
    versionSeen = store().dataVersion;
  });
  // itemChanged fires for colour, font and tooltip changes as well as for text, which is why
  // decorateList() sets loading while it works. The macro is found by the id stored in the item,
  // not by row. An empty name is not stored, and the reload then puts the old name back.
  connect(macroList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (loading) return;
    const std::string id = item->data(Qt::UserRole).toString().toStdString();
    auto found = std::find_if(store().macros.begin(), store().macros.end(),
                              [&](const Macro& m) { return m.id == id; });
    if (found == store().macros.end()) return;
    const std::string name = item->text().trimmed().toStdString();
    if (name == found->name) return;
    if (!name.empty()) {
      found->name = store().uniqueName(name, id);
      store().save();
    }
    versionSeen = store().dataVersion;
    // Deferred to the next turn of the event loop: reloadList() clears the list and would delete
    // the item whose signal is still being delivered. With this as context, the call is dropped if
    // the window goes first.
    QTimer::singleShot(0, this, [this, id] { reloadList(id); });
  });
  // List rows and store().macros share the same order, so the row serves as index. Row -1, meaning
  // no current row, clears the selection.
  connect(macroList, &QListWidget::currentRowChanged, this, [this](int r) {
    if (loading) return;
    const auto& list = store().macros;
    selectedId = r >= 0 && r < static_cast<int>(list.size()) ? list[r].id : std::string();
    reloadSteps();
  });
  // This updates the store and not the widgets, which follow through refresh(). Passing this as
  // context ends the connection with the window.
  connect(&Store::get(), &Store::settingsChanged, this, [] { store().reloadIfChanged(); });
  auto* timer = new QTimer(this);
  timer->setInterval(100);
  connect(timer, &QTimer::timeout, this, [this] { refresh(); });
  timer->start();
  reloadList(store().macros.empty() ? std::string() : store().macros.front().id);
}

// The pointer leads into the store's macros and may dangle once a macro is added or erased or the
// list is replaced. Fetch it again after such a call, or after anything that runs the event loop,
// such as a dialog.
Macro* MacroWindow::selected() {
  if (selectedId.empty()) return nullptr;
  for (Macro& m : store().macros)
    if (m.id == selectedId) return &m;
  return nullptr;
}

// Rebuilds the rows and selects id. An unknown or empty id falls back to the first macro, and an
// empty store leaves row -1 and an empty selectedId.
void MacroWindow::reloadList(const std::string& id) {
  // The old value is restored rather than set to false, so that nested use works: decorateList()
  // is called below and must not lift the guard of its caller.
  const bool was = loading;
  loading = true;
  macroList->clear();
  const auto& list = store().macros;
  int target = -1;
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    auto* item = new QListWidgetItem(QString::fromStdString(list[i].name), macroList);
    item->setData(Qt::UserRole, QString::fromStdString(list[i].id));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (list[i].id == id && target < 0) target = i;
  }
  if (target < 0 && !list.empty()) target = 0;
  macroList->setCurrentRow(target);
  selectedId = target >= 0 ? list[target].id : std::string();
  decorateList();
  loading = was;
  // Called directly because the currentRowChanged handler, which would otherwise load the steps,
  // returned early while loading was set.
  reloadSteps();
}

void MacroWindow::decorateList() {
  const bool was = loading;
  loading = true;
  const auto& list = store().macros;
  // The smaller of the two counts keeps the index valid in both the widget and the store, even if
  // they differ for a moment.
  const int n = std::min(macroList->count(), static_cast<int>(list.size()));
  for (int i = 0; i < n; ++i) {
    QListWidgetItem* item = macroList->item(i);
    const Macro& m = list[i];
    QColor colour(0, 0, 0);
    if (recordingInto(m.id)) colour = QColor(0xC0, 0x00, 0x00);
    else if (isMacroPlaying(m.id)) colour = QColor(0x00, 0x64, 0x00);
    const QBrush current = item->foreground();
    // A new item has no brush, which is read as black. An idle row therefore already matches and
    // is left untouched.
    const QColor shown = current.style() == Qt::NoBrush ? QColor(0, 0, 0) : current.color();
    // This runs on every timer tick, so colour and font are set when they differ and not ten times
    // a second.
    if (shown != colour) {
      item->setForeground(colour);
      QFont font = item->font();
      font.setWeight(colour == QColor(0, 0, 0) ? QFont::Normal : QFont::Bold);
      item->setFont(font);
    }
    const CallOrigin origin = macroOrigin(m);
    const QString from =
        origin.remote()
            ? QStringLiteral("\u26A0 Steps %1. ").arg(QString::fromStdString(origin.label()))
            : QString();
    // Three steps with delays adding up to 2500 ms in a looping macro give "3 steps, 2.5 s,
    // loops". A remote origin puts its warning in front.
    const QString tip = QStringLiteral("%1%2 step%3, %4 s%5")
                            .arg(from)
                            .arg(m.steps.size())
                            .arg(plural(static_cast<long long>(m.steps.size())))
                            .arg(totalSeconds(m), 0, 'f', 1)
                            .arg(m.loop ? QStringLiteral(", loops") : QString());
    if (item->toolTip() != tip) item->setToolTip(tip);
  }
  loading = was;
}

// Brings the window in line with the store, on each tick and after makeLocal(). A new dataVersion
// reloads steps or list, while a new revision just marks the running step again. The reload comes
// first, since it can change the selection that the rest reads.
void MacroWindow::refresh() {
  Macros& s = store();
  if (s.dataVersion != versionSeen) {
    // If ids and names still match row by row, the list is left alone and just the steps are
    // reloaded, which spares the current row and an open name editor. The count is compared first,
    // so the index is valid in s.macros.
    bool same = macroList->count() == static_cast<int>(s.macros.size());
    for (int i = 0; same && i < macroList->count(); ++i)
      same = macroList->item(i)->data(Qt::UserRole).toString().toStdString() == s.macros[i].id &&
             macroList->item(i)->text().toStdString() == s.macros[i].name;
    if (same) reloadSteps();
    else reloadList(selected() ? selectedId : s.recordingId);
    // Keeps the newest step in view while recording into the selected macro.
    if (Macro* m = selected(); m && recordingInto(m->id) && !m->steps.empty()) stepTable->scrollToBottom();
  }
  // Redraws the steps when the inputs signature changes, which can happen without any change to
  // the macros themselves.
  if (const std::string sig = inputsSignature(); sig != inputsSeen) {
    inputsSeen = sig;
    if (Macro* m = selected())
      for (int r = 0; r < static_cast<int>(m->steps.size()); ++r) renderStep(r);
  }
  decorateList();

  Macro* m = selected();
  const Runner* runner = m ? runnerOf(m->id) : nullptr;
  const bool playing = runner && !runner->finished;
  // The label follows any recording, not just one into the selected macro, because record() stops
  // whichever is running.
  recordButton->setText(s.recording ? QStringLiteral("\u25A0 Stop Rec") : QStringLiteral("\u25CF Record"));
  recordButton->setLive(s.recording);
  playButton->setEnabled(m && !m->steps.empty());
  playButton->setOn(playing);
  stopButton->setEnabled(m && (recordingInto(m->id) || playing));
  makeLocalButton->setVisible(m && macroOrigin(*m).remote());

  // Here -1 means no step is running. The revision is compared too, so the mark is set again after
  // a change that leaves the row number the same.
  const int running = playing ? runner->index : -1;
  if (running != markedRow || s.revision != revisionSeen) {
    markRunningStep(running);
    markedRow = running;
    revisionSeen = s.revision;
  }

  QString text;
  // The first matching case wins: recording here, recording elsewhere, playing, finished with an
  // error, finished with a count, nothing selected. An idle macro that matches none leaves the
  // text empty.
  if (m && recordingInto(m->id)) {
    text = QStringLiteral("\u25CF Recording \u2014 %1 step%2, %3 s. Run functions (shortcuts, API, "
                          "controllers), then Stop.")
               .arg(m->steps.size())
               .arg(plural(static_cast<long long>(m->steps.size())))
               .arg((nowMs() - s.recordStartMs) / 1000.0, 0, 'f', 1);
  } else if (s.recording) {
    QString name = QStringLiteral("?");
    for (const Macro& other : s.macros)
      if (other.id == s.recordingId) name = QString::fromStdString(other.name);
    text = QStringLiteral("\u25CF Recording into %1").arg(name);
  } else if (playing) {
    const int total = static_cast<int>(runner->macro.steps.size());
    // Index and passes count from 0 and are shown from 1: index 2 of 5 steps with passes 1 in a
    // looping macro reads "Playing step 3 of 5 · loop 2". The minimum keeps an index past the last
    // step from showing "6 of 5".
    text = QStringLiteral("Playing step %1 of %2%3")
               .arg(std::min(runner->index + 1, total))
               .arg(total)
               .arg(runner->macro.loop ? QStringLiteral(" \u00B7 loop %1").arg(runner->passes + 1) : QString());
    // A step refused or failed shows while the macro plays on.
    if (!runner->error.isEmpty()) text += QStringLiteral("   \u00B7   ") + runner->error;
  } else if (runner && runner->finished && !runner->error.isEmpty()) {
    text = runner->error;
  } else if (runner && runner->finished && runner->executed >= 1) {
    text = QStringLiteral("Finished (%1 step%2 run)").arg(runner->executed).arg(plural(runner->executed));
  } else if (!m) {
    text = QStringLiteral("Click New or Record to create a macro");
  }
  // A message replaces the status for five seconds, but gives way to a recording or to playback of
  // the selected macro.
  if (!message.isEmpty() && nowMs() - messageMs < 5000 && !s.recording && !playing) text = message;
  int others = 0;
  for (const auto& [id, r] : s.runners) others += r && !r->finished ? 1 : 0;
  // The loop also counted the selected macro's runner. With three unfinished runners, the selected
  // one among them, the text says "2 other macros running".
  if (playing) --others;
  if (others > 0)
    text += QStringLiteral("%1%2 other macro%3 running")
                .arg(text.isEmpty() ? QString() : QStringLiteral("   \u00B7   "))
                .arg(others)
                .arg(plural(others));
  if (statusLabel->text() != text) statusLabel->setText(text);
  const QString summary = stepSummary();
  if (stepInfo->text() != summary) stepInfo->setText(summary);
}

// If the store throws, the error is shown and the list stays as it was.
void MacroWindow::newMacro() {
  try {
    reloadList(store().create(std::string()).id);
  } catch (const std::exception& e) {
    showError(QString::fromUtf8(e.what()), QStringLiteral("Brivane"));
  }
}

void MacroWindow::makeLocal() {
  Macro* m = selected();
  if (!m || !store().makeLocal(m->id)) return;
  // Forces the reload branch in refresh(), so the steps are redrawn now and not left as they were.
  versionSeen = -1;
  refresh();
}

void MacroWindow::duplicateMacro() {
  Macro* m = selected();
  if (!m) return;
  // Copied before add(), because m points into the very list that add() extends. The copy needs an
  // id of its own, as selection, runners and recording all go by id.
  Macro copy = *m;
  copy.id = uid();
  copy.name = store().uniqueName(m->name + " copy", std::string());
  store().add(copy);
  store().save();
  reloadList(copy.id);
}

void MacroWindow::deleteMacro() {
  Macro* m = selected();
  if (!m) return;
  // A remote caller's import may replace the macros while the question is
  // open: it closes once the macro is gone.
  const std::string asked = m->id;
  const QString name = QString::fromStdString(m->name);
  if (!m->steps.empty() &&
      !askYesNoAbout(
          QStringLiteral("Delete macro %1?").arg(name), QStringLiteral("Brivane"),
          [asked] {
            return std::any_of(store().macros.begin(), store().macros.end(),
                               [&](const Macro& x) { return x.id == asked; });
          },
          QStringLiteral("Macro %1 is gone already").arg(name)))
    return;
  // The timer keeps running behind the dialog and may have moved the selection, for instance
  // because the macro vanished. Without this check another macro would be deleted than the one
  // asked about.
  if (selectedId != asked) return;
  Macros& s = store();
  const int row = macroList->currentRow();
  const std::string id = selectedId;
  if (auto it = s.runners.find(id); it != s.runners.end()) {
    // Ownership leaves the map before retire() takes the runner, so from here on no lookup by this
    // id finds it.
    std::unique_ptr<Runner> runner = std::move(it->second);
    s.runners.erase(it);
    if (runner) ++s.revision;
    // A runner that is running the step which deleted its macro goes
    // once that step returned.
    Macros::retire(std::move(runner));
  }
  // Ended before the macro is erased, so that no recording points at a macro that is gone.
  if (recordingInto(id)) s.recording = false;
  s.macros.erase(std::remove_if(s.macros.begin(), s.macros.end(), [&](const Macro& x) { return x.id == id; }),
                 s.macros.end());
  s.save();
  ++s.revision;
  if (s.macros.empty()) {
    reloadList(std::string());
    return;
  }
  // Selects the macro that moved into the freed row, or the new last one: deleting row 3 of 0 to 3
  // selects row 2, deleting row 1 keeps row 1.
  const int at = row < 0 ? 0 : std::min(row, static_cast<int>(s.macros.size()) - 1);
  reloadList(s.macros[at].id);
}

// Works as a toggle. A selected macro without steps is recorded into directly. In the other cases
// startMacroRecording() picks the target, and the reload at the end selects it through
// recordingId.
void MacroWindow::record() {
  Macros& s = store();
  if (s.recording) {
    stopMacroRecording();
    return;
  }
  if (Macro* m = selected(); m && m->steps.empty()) {
    stopMacro(m->id);
    m->steps.clear();
    s.save();
    s.recordingId = m->id;
    // Drops the caller left from an earlier recording, as this one was started from the window.
    s.recordingCaller.clear();
    s.recording = true;
    s.lastStepMs = s.recordStartMs = nowMs();
    ++s.revision;
  } else {
    startMacroRecording(std::string());
  }
  reloadList(s.recordingId);
}

void MacroWindow::play() {
  if (!selectedId.empty()) playMacro(selectedId);
}

// Recording into the selected macro takes precedence over playback. Other macros are not touched,
// which is what stopAll() is for.
void MacroWindow::stop() {
  if (recordingInto(selectedId)) stopMacroRecording();
  else if (!selectedId.empty()) stopMacro(selectedId);
}

void MacroWindow::stopAll() {
  // Ends a recording into any macro, not just the selected one.
  if (store().recording) stopMacroRecording();
  stopAllMacros();
}

void MacroWindow::importMacros() {
  const QString path = chooseOpenFile(host, QStringLiteral("Import Macros"), Paths::documents(), kFilter);
  if (!path.isEmpty()) importFile(path);
}

void MacroWindow::importFile(const QString& path) {
  QString reason;
  // Only a regular file is opened: a FIFO or a device would block the
  // window or never end.
  const std::optional<QByteArray> bytes = readRegularFile(path, kMaxMacrosFile, &reason);
  if (!bytes) {
    // The detailed reason goes to the log, while the dialog names just the path.
    if (!reason.isEmpty()) qWarning("macros import of %s refused: %s", qPrintable(path), qPrintable(reason));
    showError(QStringLiteral("Unable to read ") + path, QStringLiteral("Brivane"));
    return;
  }
  try {
    nlohmann::json doc;
    std::string error;
    // readJson() reports failure by its return value. Turning that into an exception sends a parse
    // error and an error thrown by macrosImport() through the same dialog.
    if (!brv::readJson(std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())), doc, &error))
      throw std::runtime_error(QFileInfo(path).fileName().toStdString() +
                               " is not a macros file. " + error);
    // A file the operator opened: its steps keep the origins it carries.
    const int n = macrosImport(doc, false, CallOrigin::Local);
    showToast(QStringLiteral("Imported %1 macro%2").arg(n).arg(plural(n)), 2500);
  } catch (const std::exception& e) {
    showError(QStringLiteral("Import failed: %1").arg(QString::fromUtf8(e.what())), QStringLiteral("Brivane"));
  }
  // Runs after a failed import too. The selection stays if its macro still exists, otherwise the
  // first one is taken.
  reloadList(selectedId);
}

void MacroWindow::exportMacros() {
  const QString path = chooseSaveFile(host, QStringLiteral("Export Macros"),
                                      Paths::documents() + QStringLiteral("/Brivane Macros.json"), kFilter);
  if (!path.isEmpty()) exportFile(path);
}

bool MacroWindow::exportFile(const QString& path) {
  // With the replace handler, invalid UTF-8 in a name or parameter is written as the replacement
  // character. The default handler would throw, and nothing here catches that.
  const std::string text = macrosExport().dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  // QSaveFile writes to a temporary file and renames it on commit(), so a failed export leaves an
  // existing file at this path unchanged.
  QSaveFile file(path);
  bool ok = file.open(QIODevice::WriteOnly);
  // A short write counts as failure, not just a negative result.
  if (ok) ok = file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
  // The file takes its place only when every byte reached the disk.
  if (ok) ok = file.commit();
  else file.cancelWriting();
  if (!ok) showError(QStringLiteral("Unable to write ") + path, QStringLiteral("Brivane"));
  return ok;
}

}  // namespace brv::automation
