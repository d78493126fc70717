/*
 * Builds the play list editor and keeps it in step with the store. A control's signal calls
 * editList, which changes the selected play list inside Store::update; the store's changed signal
 * then calls refresh, which writes the stored state back into the controls. refresh blocks a
 * control's signals while it sets a value, or the value shown would be stored again as an edit.
 * Start, stop and stepping leave as named functions on the runner's engine, and their result comes
 * back through outputStatus.
 */
#include "show/playlist/ui/playlist_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <map>

#include "app/store.h"
#include "engine/engine.h"
#include "show/playlist/playlist_runner.h"
#include "state/vocab/picture_tables.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/list_rows.h"
#include "ui/kit/modal.h"
#include "ui/kit/number_spin_box.h"
#include "ui/kit/row_anchor.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/time_spin_box.h"
#include "ui/kit/toast.h"
#include "ui/main_window.h"

namespace brv::playlist {

namespace {

// A QPointer turns null by itself when its window is destroyed, so after a close the next
// openPlayList builds a new one.
QPointer<PlayListWindow>& openWindow() {
  static QPointer<PlayListWindow> window;
  return window;
}

// Clamps the stored selection: with three play lists a stored 7 gives 2 and a stored -4 gives 0.
// -1 means there is no play list, and callers must test for it before indexing.
int selectedIndex() {
  const ProductionState& p = Store::get().production;
  if (p.playLists.empty()) return -1;
  return std::clamp(p.selectedPlayList, 0, static_cast<int>(p.playLists.size()) - 1);
}

// Drops the part of a second, so 65900 ms reads 00:01:05. Hours do not wrap at a day: 90000000 ms
// reads 25:00:00.
QString hms(double ms) {
  const auto s = static_cast<long long>(ms / 1000.0);
  const auto two = [](long long v) {
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
  };
  return QStringLiteral("%1:%2:%3").arg(two(s / 3600), two((s / 60) % 60), two(s % 60));
}

// The engine the module runs the play list on; null while it is stopped.
Engine* engine() { return PlayListRunner::get().engine(); }

}  // namespace

PlayListWindow* playListWindow() { return openWindow().data(); }

// An open window is brought to the front instead of a second one. An empty production first gets a
// blank play list, because refresh returns early without one and would leave the controls
// unfilled.
void openPlayList() {
  if (PlayListWindow* w = openWindow()) {
    w->raise();
    w->activateWindow();
    return;
  }
  if (Store::get().production.playLists.empty())
    Store::get().update(
        [](ProductionState& p) {
          p.playLists.push_back(PlayList{});
          p.selectedPlayList = 0;
        },
        true);
  auto* w = new PlayListWindow();
  openWindow() = w;
  w->show();
}

QString PlayListWindow::durationText(const PlayListItem& item, const InputState* input) {
  if (item.duration > 0) return hms(item.duration);
  if (input && input->duration > 0) return "Auto " + hms(input->duration);
  return "Auto";
}

PlayListWindow::PlayListWindow() : Window("PlayList", 720, 520, MainWindow::instance(), true) {
  setAttribute(Qt::WA_DeleteOnClose);
  setSizeGripEnabled(true);

  auto* top = new QHBoxLayout;
  auto* newBtn = new QPushButton("New PlayList");
  auto* deleteBtn = new QPushButton("Delete PlayList");
  selector = new QComboBox;
  selector->setFixedWidth(200);
  top->addWidget(newBtn);
  top->addWidget(deleteBtn);
  top->addStretch();
  top->addWidget(selector);
  bodyLayout->addLayout(top);

  auto* lists = new QHBoxLayout;
  auto* c1 = new QVBoxLayout;
  c1->addWidget(new QLabel("Available Inputs"));
  inputs = new QListWidget;
  // A long name (a web page's address) keeps its number and its end in
  // sight; the whole name is the item's tooltip.
  keepRowsToWidth(inputs, Qt::ElideMiddle);
  c1->addWidget(inputs, 1);
  auto* c2 = new QVBoxLayout;
  addBtn = new QPushButton(">");
  addBtn->setToolTip("Add to PlayList");
  addBtn->setFixedWidth(32);
  removeBtn = new QPushButton("<");
  removeBtn->setToolTip("Remove from PlayList");
  removeBtn->setFixedWidth(32);
  c2->addStretch();
  c2->addWidget(addBtn);
  c2->addWidget(removeBtn);
  c2->addStretch();
  auto* c3 = new QVBoxLayout;
  c3->addWidget(new QLabel("Playlist"));
  entries = new QListWidget;
  // An entry's duration ends its row: it stays in sight however long the
  // name before it.
  keepRowsToWidth(entries, Qt::ElideMiddle);
  c3->addWidget(entries, 1);
  auto* c4 = new QVBoxLayout;
  upBtn = new Btn("", "Move up");
  upBtn->setIcon(icon("up", QColor("#D8DADD"), 16));
  downBtn = new Btn("", "Move down");
  downBtn->setIcon(icon("down", QColor("#D8DADD"), 16));
  c4->addStretch();
  c4->addWidget(upBtn);
  c4->addWidget(downBtn);
  c4->addStretch();
  lists->addLayout(c1, 1);
  lists->addLayout(c2);
  lists->addLayout(c3, 1);
  lists->addLayout(c4);
  bodyLayout->addLayout(lists, 1);

  auto* durationRow = new QHBoxLayout;
  durationLabel = new QLabel("Duration");
  duration = new TimeSpinBox;
  duration->setRange(0, 86400);
  duration->setSingleStep(0.5);
  duration->setDecimals(2);
  duration->setFixedWidth(80);
  hint = new QLabel;
  hint->setStyleSheet("color:#AEB4BA;");
  durationRow->addWidget(durationLabel);
  durationRow->addWidget(duration);
  durationRow->addWidget(hint);
  // Why a typed duration was not taken, until the field or the row changes.
  durationWhy = new QLabel;
  durationWhy->setObjectName("durationWhy");
  durationWhy->setStyleSheet("color:#FF8A80;");
  durationWhy->setWordWrap(true);
  durationWhy->hide();
  durationRow->addWidget(durationWhy, 1);
  durationRow->addStretch();
  bodyLayout->addLayout(durationRow);

  auto* options = new QHBoxLayout;
  loop = new QCheckBox("Loop");
  beginFromSelected = new QCheckBox("Begin from selected item");
  clearOverlays = new QCheckBox("Clear Overlays");
  manual = new QCheckBox("Manual Mode");
  transition = new QComboBox;
  // Each row's data is the value stored in PlayList::transition, and "Transition 1" stores an
  // empty string. Cut is placed second by hand and skipped in the loop below, so it does not
  // appear twice.
  transition->addItem("Transition 1", QString());
  transition->addItem("Cut", QStringLiteral("Cut"));
  for (const std::string& effect : kTransitionEffects)
    if (effect != "Cut")
      transition->addItem(QString::fromStdString(effect), QString::fromStdString(effect));
  transition->setToolTip(
      "Transition between the items: Transition 1 of the main window, or one of the PlayList's "
      "own");
  transition->setMaxVisibleItems(12);
  transitionMs = new NumberSpinBox;
  transitionMs->setRange(0, 10000);
  transitionMs->setSingleStep(100);
  transitionMs->setSuffix(" ms");
  transitionMs->setFixedWidth(84);
  transitionMs->setToolTip("Duration of the transition (0 = the duration of Transition 1)");
  for (QWidget* w : std::initializer_list<QWidget*>{loop, beginFromSelected, clearOverlays, manual})
    options->addWidget(w);
  options->addStretch();
  options->addWidget(new QLabel("Transition"));
  options->addWidget(transition);
  options->addWidget(transitionMs);
  bodyLayout->addLayout(options);

  startBtn = addFooterButton("Start", false, true);
  previousBtn = addFooterButton("Previous", false, true);
  nextBtn = addFooterButton("Next", false, true);
  Btn* close = addFooterButton("Close", true);

  connect(addBtn, &QPushButton::clicked, this, [this] { addSelected(); });
  // addSelected refreshes the window and may refill a list while the view is still handling the
  // double click. The zero timer lets that handling end first, and is dropped if the window is
  // destroyed before it fires.
  connect(inputs, &QListWidget::itemDoubleClicked, this,
          [this] { QTimer::singleShot(0, this, [this] { addSelected(); }); });
  connect(inputs, &QListWidget::currentRowChanged, this,
          [this] { addBtn->setEnabled(inputs->currentItem() != nullptr); });
  connect(removeBtn, &QPushButton::clicked, this, [this] { removeSelected(); });
  connect(entries, &QListWidget::currentRowChanged, this, [this] {
    durationWhy->hide();
    refresh();
  });
  connect(upBtn, &QPushButton::clicked, this, [this] { move(-1); });
  connect(downBtn, &QPushButton::clicked, this, [this] { move(1); });
  connect(duration, &TimeSpinBox::refused, this, [this](const QString& reason) {
    durationWhy->setText(reason);
    durationWhy->show();
  });
  connect(duration, &TimeSpinBox::typed, this, [this](const QString& text) {
    if (duration->refusal(text).isEmpty()) durationWhy->hide();
  });
  // Stores whole milliseconds: 12.5 becomes 12500, and rounding removes the remainders of binary
  // fractions. The row is tested inside the edit, as it is -1 without a selection and the stored
  // list may be shorter than the one shown.
  connect(duration, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double seconds) {
    const int row = entries->currentRow();
    const double ms = std::round(seconds * 1000.0);
    editList([&](PlayList& l) {
      if (row >= 0 && row < static_cast<int>(l.items.size())) l.items[row].duration = ms;
    });
  });
  const auto flag = [this](QCheckBox* box, bool PlayList::*field) {
    connect(box, &QCheckBox::toggled, this,
            [this, field](bool on) { editList([&](PlayList& l) { l.*field = on; }); });
  };
  flag(loop, &PlayList::loop);
  flag(beginFromSelected, &PlayList::beginFromSelected);
  flag(clearOverlays, &PlayList::clearOverlays);
  flag(manual, &PlayList::manual);
  // activated is sent for a choice by the user and not for an index set in code, so filling the
  // box stores nothing.
  connect(transition, qOverload<int>(&QComboBox::activated), this, [this](int) {
    const std::string effect = transition->currentData().toString().toStdString();
    editList([&](PlayList& l) { l.transition = effect; });
  });
  connect(transitionMs, &NumberSpinBox::refused, this,
          [this](const QString& reason) { showFieldToast(reason, 3000, transitionMs); });
  connect(transitionMs, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int ms) { editList([&](PlayList& l) { l.transitionDuration = ms; }); });
  connect(selector, qOverload<int>(&QComboBox::activated), this, [](int index) {
    Store::get().update([index](ProductionState& p) { p.selectedPlayList = index; }, true);
  });
  connect(newBtn, &QPushButton::clicked, this, [this] { newPlayList(); });
  connect(deleteBtn, &QPushButton::clicked, this, [this] { deletePlayList(); });
  connect(startBtn, &QPushButton::clicked, this, [this] {
    // Reads the status at the moment of the click, not the button's text, so a run that has just
    // ended is started anew.
    run(Store::get().production.outputStatus.playList ? "StopPlayList" : "StartPlayList");
  });
  connect(previousBtn, &QPushButton::clicked, this, [this] { run("PreviousPlayListEntry"); });
  connect(nextBtn, &QPushButton::clicked, this, [this] { run("NextPlayListEntry"); });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
    if (!change.runTimeOnly()) refresh();
  });
  refresh();
  // The row of options is wider than the window was drawn for in this
  // style: the window never gets narrower than its content.
  setMinimumWidth(layout()->minimumSize().width());
  if (width() < minimumWidth()) resize(minimumWidth(), height());
}

// The runner outlives the window and would otherwise keep the row of a list that is no longer
// shown.
PlayListWindow::~PlayListWindow() { PlayListRunner::get().selectedRow = -1; }

// Does nothing while the runner has no engine. The outcome of tryExecute is not looked at: the
// buttons change when outputStatus does.
void PlayListWindow::run(const char* function) {
  if (Engine* e = engine()) e->functions().tryExecute(FunctionCall(function));
}

// Finds the selected list at the time of the edit, so handlers hold no reference into the store.
// The index is tested again inside the update; with no play list, change is not called.
void PlayListWindow::editList(const std::function<void(PlayList&)>& change) {
  const int index = selectedIndex();
  if (index < 0) return;
  Store::get().update(
      [&](ProductionState& p) {
        if (index < static_cast<int>(p.playLists.size())) change(p.playLists[index]);
      },
      true);
}

void PlayListWindow::refresh() {
  Store& store = Store::get();
  const ProductionState& p = store.production;
  const int sel = selectedIndex();
  if (sel < 0) return;
  const PlayList& list = p.playLists[sel];
  const bool on = p.outputStatus.playList;

  {
    // The former blocking state is restored rather than set to false, so a caller that had already
    // blocked the box finds it still blocked.
    const bool blocked = selector->blockSignals(true);
    selector->clear();
    for (const PlayList& l : p.playLists) selector->addItem(QString::fromStdString(l.name));
    selector->setCurrentIndex(sel);
    // The on-air mark below applies playListIndex to the selected list, so choosing another list
    // during a run would mark the wrong entry.
    selector->setEnabled(!on);
    selector->blockSignals(blocked);
  }

  QStringList labels;
  QStringList keys;
  for (const InputState& in : std::as_const(p.inputs)) {
    labels << QStringLiteral("%1 %2").arg(in.number).arg(QString::fromStdString(in.title));
    keys << QString::fromStdString(in.key);
  }
  // Keys are compared too: an input replaced by one of the same number and title looks equal, but
  // addSelected needs the new key from UserRole. The chosen input is found again by key, so it
  // stays chosen when its title or place changes.
  if (labels != inputLabels_ || keys != inputKeys_) {
    const QString current =
        inputs->currentItem() ? inputs->currentItem()->data(Qt::UserRole).toString() : QString();
    const bool blocked = inputs->blockSignals(true);
    inputs->clear();
    for (int i = 0; i < labels.size(); ++i) {
      auto* item = new QListWidgetItem(labels[i], inputs);
      item->setToolTip(labels[i]);
      item->setData(Qt::UserRole, keys[i]);
      if (keys[i] == current) inputs->setCurrentItem(item);
    }
    inputs->blockSignals(blocked);
    inputLabels_ = labels;
    inputKeys_ = keys;
  }

  QStringList entryLabels;
  QStringList entryKeys;
  std::map<std::string, int> seen;
  int onAirRow = -1;
  Engine* e = engine();
  for (int i = 0; i < static_cast<int>(list.items.size()); ++i) {
    const PlayListItem& item = list.items[i];
    // Numbers the repeats of an input: entries of A, B, A get A#0, B#0, A#1. Taking B out leaves
    // the other two keys as they were, where row numbers would shift.
    entryKeys << QString::fromStdString(item.input) + QLatin1Char('#') +
                     QString::number(seen[item.input]++);
    const InputState* input = e ? e->resolve(item.input, false) : nullptr;
    const bool onAir = on && i == p.outputStatus.playListIndex;
    if (onAir) onAirRow = i;
    entryLabels << QStringLiteral("%1%2 (%3)")
                       .arg(onAir ? QStringLiteral("\u25B6 ") : QString(),
                            input ? QString::fromStdString(input->title)
                                  : missingInputText(QString::fromStdString(item.input)),
                            durationText(item, input));
  }
  // The labels hold the on-air mark and the duration, so a step or a new time also lands here;
  // equal labels leave the rows untouched.
  if (entryLabels != entryLabels_) {
    const bool blocked = entries->blockSignals(true);
    int row = entries->currentRow();
    if (entries->count() != entryLabels.size()) {
      // Entries a remote caller adds or removes around the ones in sight
      // leave those under the operator's pointer, and the chosen entry
      // chosen.
      const QStringList* keys = &entryKeys_;
      // The lambda reads through the pointer keys: it answers with the old keys until the pointer
      // is moved after the refill, and with the new ones when anchor.keep is called.
      RowAnchor anchor(entries,
                       [&keys](int r) { return r < keys->size() ? keys->at(r) : QString(); });
      // Read from the old keys before they are replaced. With C chosen at row 2 of A, B, C, an
      // entry added in front moves C#0 to row 3, and row 3 is chosen. If the key is gone, the old
      // row number is used while it is within the list.
      const QString chosen = row >= 0 && row < entryKeys_.size() ? entryKeys_.at(row) : QString();
      entries->clear();
      entries->addItems(entryLabels);
      keys = &entryKeys;
      if (const qsizetype at = chosen.isEmpty() ? -1 : entryKeys.indexOf(chosen); at >= 0)
        row = static_cast<int>(at);
      if (row >= 0 && row < entries->count()) entries->setCurrentRow(row);
      anchor.keep();
    } else {
      for (int i = 0; i < entryLabels.size(); ++i) entries->item(i)->setText(entryLabels[i]);
    }
    // Goes over all rows, since the bold weight has to leave the former on-air row as well as
    // reach the new one.
    for (int i = 0; i < entries->count(); ++i) {
      entries->item(i)->setToolTip(entries->item(i)->text());
      QFont f = entries->item(i)->font();
      f.setWeight(i == onAirRow ? QFont::Bold : QFont::Normal);
      entries->item(i)->setFont(f);
    }
    if (row >= 0 && row < entries->count()) entries->setCurrentRow(row);
    entries->blockSignals(blocked);
    // Stored last, as the rebuild above still needs the keys of the rows it replaces.
    entryLabels_ = entryLabels;
    entryKeys_ = entryKeys;
  }

  const int y = entries->currentRow();
  // Passes on rows set above as well, which currentRowChanged could not report while the list's
  // signals were blocked.
  PlayListRunner::get().selectedRow = y;
  const int n = static_cast<int>(list.items.size());
  const bool selected = y >= 0 && y < n;
  durationLabel->setVisible(selected);
  duration->setVisible(selected);
  if (!selected) durationWhy->hide();
  hint->setText(selected ? "seconds (0 = automatic, uses the input duration)"
                         : "Select a PlayList item to edit its duration");
  // A field with the focus may hold a half-typed time, which a store change from elsewhere must
  // not replace. Otherwise the stored milliseconds are shown as seconds, 12500 as 12.5.
  if (selected && !duration->hasFocus()) {
    const bool blocked = duration->blockSignals(true);
    duration->setValue(list.items[y].duration / 1000.0);
    duration->blockSignals(blocked);
  }
  const auto check = [](QCheckBox* box, bool value) {
    const bool blocked = box->blockSignals(true);
    box->setChecked(value);
    box->blockSignals(blocked);
  };
  check(loop, list.loop);
  check(beginFromSelected, list.beginFromSelected);
  check(clearOverlays, list.clearOverlays);
  check(manual, list.manual);
  // While its popup is open the box is left alone, so the choice does not jump under the pointer.
  if (!transition->view()->isVisible()) {
    const bool blocked = transition->blockSignals(true);
    selectStoredValue(transition, QString::fromStdString(list.transition));
    transition->blockSignals(blocked);
  }
  transitionMs->setEnabled(!list.transition.empty() && list.transition != "Cut");
  if (!transitionMs->hasFocus()) {
    const bool blocked = transitionMs->blockSignals(true);
    transitionMs->setValue(static_cast<int>(list.transitionDuration));
    transitionMs->blockSignals(blocked);
  }
  startBtn->setText(on ? "Stop" : "Start");
  startBtn->setLive(on);
  // Stop has to stay available when the list is emptied during a run; Start needs at least one
  // entry.
  startBtn->setEnabled(on || n > 0);
  previousBtn->setEnabled(on);
  nextBtn->setEnabled(on);
  upBtn->setEnabled(selected && y >= 1);
  downBtn->setEnabled(selected && y < n - 1);
  removeBtn->setEnabled(selected);
  addBtn->setEnabled(inputs->currentItem() != nullptr);
}

void PlayListWindow::addSelected() {
  QListWidgetItem* current = inputs->currentItem();
  const int index = selectedIndex();
  if (!current || index < 0) return;
  const std::string key = current->data(Qt::UserRole).toString().toStdString();
  const InputState* input = std::as_const(Store::get()).input(key);
  // 0 leaves the time to the input's own length; an input without one, or a key that is not found,
  // gets 5 seconds.
  const double ms = input && input->duration > 0 ? 0 : 5000;
  const int count = static_cast<int>(Store::get().production.playLists[index].items.size());
  const int row = entries->currentRow();
  // With four entries and row 1 selected the new one goes to 2; with no row selected it goes to 4,
  // the end. Inputs added one after another so keep their order.
  const int at = std::min(row >= 0 ? row + 1 : count, count);
  editList([&](PlayList& l) {
    l.items.insert(l.items.begin() + std::min(at, static_cast<int>(l.items.size())),
                   PlayListItem{key, ms});
  });
  // The new row has to exist in the widget before it can be selected.
  refresh();
  entries->setCurrentRow(at);
}

// A row of -1 changes nothing. Taking B out of A, B, C leaves row 1 chosen, now C, because refresh
// no longer finds B's key and falls back to the row number.
void PlayListWindow::removeSelected() {
  const int row = entries->currentRow();
  editList([&](PlayList& l) {
    if (row >= 0 && row < static_cast<int>(l.items.size())) l.items.erase(l.items.begin() + row);
  });
}

// Swaps the entry with its neighbour, d being -1 for up and 1 for down. refresh keeps the row
// number when the count is unchanged, so t is selected afterwards to keep the selection on the
// moved entry.
void PlayListWindow::move(int d) {
  const int r = entries->currentRow();
  const int t = r + d;
  editList([&](PlayList& l) {
    if (r >= 0 && t >= 0 && t < static_cast<int>(l.items.size())) std::swap(l.items[r], l.items[t]);
  });
  refresh();
  entries->setCurrentRow(t);
}

void PlayListWindow::newPlayList() {
  QInputDialog dialog(this);
  dialog.setWindowTitle("New PlayList");
  dialog.setLabelText("Name");
  dialog.setTextValue(
      QStringLiteral("PlayList %1").arg(Store::get().production.playLists.size() + 1));
  if (runModal(dialog) != QDialog::Accepted) return;
  const QString name = dialog.textValue().trimmed();
  if (name.isEmpty()) return;
  Store::get().update(
      [&](ProductionState& p) {
        PlayList l;
        l.name = name.toStdString();
        p.playLists.push_back(l);
        // Counted after the push, so the new list becomes the selected one.
        p.selectedPlayList = static_cast<int>(p.playLists.size()) - 1;
      },
      true);
}

void PlayListWindow::deletePlayList() {
  ProductionState& p = Store::get().production;
  if (p.playLists.size() < 2) {
    showError("At least one PlayList is required.", "Brivane");
    return;
  }
  const int index = selectedIndex();
  // A copy, not a reference: the vector may change while the question is open, and the whole value
  // is compared afterwards.
  const PlayList named = p.playLists[index];
  // The question closes once no play list of that name is left.
  const auto stands = [name = named.name] {
    for (const PlayList& l : std::as_const(Store::get()).production.playLists)
      if (l.name == name) return true;
    return false;
  };
  if (!askYesNoAbout(
          QStringLiteral("Delete PlayList %1?").arg(QString::fromStdString(named.name)), "Brivane",
          stands,
          QStringLiteral("PlayList %1 is gone already").arg(QString::fromStdString(named.name))))
    return;
  // The show goes on while the question is open: another show may have
  // been put in place, or a remote caller changed the play lists. The play
  // list the question named goes, wherever it now stands, and no other.
  const std::vector<PlayList>& lists = std::as_const(Store::get()).production.playLists;
  // Tries the old place first, so that of two equal lists the one asked about goes. The whole
  // PlayList is compared, not just its name; if none equals the copy, nothing is deleted.
  int at = index < static_cast<int>(lists.size()) && lists[index] == named ? index : -1;
  for (int i = 0; at < 0 && i < static_cast<int>(lists.size()); ++i)
    if (lists[i] == named) at = i;
  // The count is tested again, as lists may have gone during the question and one must remain.
  if (at < 0 || lists.size() < 2) return;
  Store::get().update(
      [at](ProductionState& s) {
        s.playLists.erase(s.playLists.begin() + at);
        // Selects the list before the deleted one: deleting 3 selects 2, deleting 0 or 1 selects
        // 0.
        s.selectedPlayList = at <= 1 ? 0 : at - 1;
      },
      true);
}

}  // namespace brv::playlist
