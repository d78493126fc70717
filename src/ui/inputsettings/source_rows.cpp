/*
 * Builds the control groups of media, web page and video delay inputs: each builder creates its
 * widgets, connects them and registers a refresh step on the window. User actions go out as edits
 * of the input's state, playback calls or named functions, and the refresh step carries the
 * resulting state back into the widgets. That way back must not set off the handlers or disturb a
 * control in use, so it relies on comparing before writing, on blocked signals and on skipping a
 * dragged slider or an open speed list. The handlers hold references to the window, engine and
 * playback, which have to outlive the connections.
 */
#include "ui/inputsettings/source_rows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/catalog_slots.h"
#include "engine/engine.h"
#include "state/input_state.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/inputsettings/settings_logic.h"
#include "ui/inputsettings/sync_widgets.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/slider_box.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/toast.h"

namespace brv {

namespace {

QHBoxLayout* addRow(QVBoxLayout* box, const QString& label = QString(), int width = 70) {
  return addSourceRow(box, label, width);
}

// Creates the object on first use and replaces a stored value that is not an object, so callers
// can assign a member by name at once. Call it from edits only: a refresh step gets a const state
// and has to read without creating anything.
json& paramsOf(InputState& s) {
  if (!s.source.params || !s.source.params->is_object()) s.source.params = json::object();
  return *s.source.params;
}

// The list state is optional, and this creates a default one before the first write. Readers test
// `s.list` themselves and show defaults when it is absent.
ListState& listOf(InputState& s) {
  if (!s.list) s.list = ListState{};
  return *s.list;
}

}  // namespace

QHBoxLayout* addSourceRow(QVBoxLayout* box, const QString& label, int width) {
  auto* r = new QHBoxLayout;
  r->setSpacing(6);
  if (!label.isEmpty()) {
    auto* l = new QLabel(label);
    l->setFixedWidth(width);
    r->addWidget(l);
  }
  box->addLayout(r);
  return r;
}

// The toggled signal also fires for changes made by code, and its handlers here write to the input
// or call the engine. Without the block, a refresh that shows new state would send that state out
// again as if the user had clicked.
void checkQuietly(QCheckBox* box, bool on) {
  if (box->isChecked() == on) return;
  const QSignalBlocker block(box);
  box->setChecked(on);
}

// Refresh steps ask this before changing the selection, so that an item does not move while the
// user is choosing from the list.
bool listOpen(QComboBox* combo) { return combo->view() && combo->view()->isVisible(); }

// The strict comparison keeps the earlier of two equally near values. With the delay rates 1,
// 0.75, 0.5, 0.33, 0.25 and 0.1, a `v` of 0.3 gives index 3 (0.03 away, against 0.05 for 0.25),
// and 0.625 gives index 1. Index 0 comes back for a count of 0 too, so callers need at least one
// value.
int nearestIndex(const double* values, int count, double v) {
  int best = 0;
  for (int i = 1; i < count; ++i)
    if (std::abs(values[i] - v) < std::abs(values[best] - v)) best = i;
  return best;
}

// File and list inputs share the transport. The list widgets are created only for `isList`, and
// the refresh step uses the null `items` pointer to tell the two cases apart.
void buildMediaRows(InputSettingsWindow& w, QVBoxLayout* box, bool isList) {
  const std::string key = w.key();
  Engine& engine = w.engine();
  Playback& playback = engine.playback();
  auto* pathRow = addRow(box, isList ? "Item" : "File");
  auto* path = new QLineEdit;
  path->setReadOnly(true);
  pathRow->addWidget(path, 1);
  auto* seekRow = addRow(box);
  auto* slider = new QSlider(Qt::Horizontal);
  // The slider works in ten-thousandths of the duration, so its range does not depend on the
  // length of the media.
  slider->setRange(0, 10000);
  auto* time = new QLabel("00:00:00.00 / 00:00:00.00");
  time->setStyleSheet("font-family:Menlo,Consolas,monospace;");
  seekRow->addWidget(slider, 1);
  seekRow->addWidget(time);
  auto* transport = addRow(box);
  auto* restart = new Btn(QString(), "Restart");
  restart->setIcon(icon("prev", Qt::black, 16));
  auto* play = new Btn(QString(), "Play / Pause");
  auto* loop = new QCheckBox("Loop");
  transport->addWidget(restart);
  transport->addWidget(play);
  transport->addWidget(loop);
  transport->addSpacing(10);
  const std::pair<const char*, const char*> marks[] = {
      {"Mark In", "MarkIn"}, {"Mark Out", "MarkOut"}, {"Reset Marks", "MarkReset"}};
  for (const auto& [text, fn] : marks) {
    auto* b = new QPushButton(text);
    transport->addWidget(b);
    // The click comes long after this loop has ended, so the lambda takes its own copy of the
    // function name.
    const std::string name = fn;
    QObject::connect(b, &QPushButton::clicked, &w,
                     [&engine, key, name] { runForInput(engine, name, key, {}); });
  }
  transport->addStretch(1);
  transport->addWidget(new QLabel("Speed"));
  auto* speed = new QComboBox;
  for (double r : {0.0625, 0.125, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 4.0})
    speed->addItem(QString::number(r, 'g', 6) + "x", r);
  transport->addWidget(speed);
  auto* marksLabel = new QLabel;
  box->addWidget(marksLabel);

  // sliderMoved comes from dragging and not from setValue, so the refresh step can move the slider
  // without seeking. With a duration of 60000, slider position 2500 seeks to 15000. The input is
  // looked up again on each move because it may be gone, and an unknown or zero duration seeks
  // nowhere.
  QObject::connect(slider, &QSlider::sliderMoved, &w, [&w, &playback, key](int p) {
    const InputState* s = w.input();
    if (s && s->duration > 0) playback.seek(key, s->duration * p / 10000.0);
  });
  QObject::connect(restart, &QPushButton::clicked, &w, [&playback, key] { playback.restart(key); });
  QObject::connect(play, &QPushButton::clicked, &w, [&playback, key] { playback.playPause(key); });
  QObject::connect(loop, &QCheckBox::toggled, &w,
                   [&playback, key](bool on) { playback.setLoop(key, on); });
  // The activated signal reports only a choice by the user, so selecting the stored rate during a
  // refresh does not call setRate. The rate is read from the item's data, not parsed from its
  // text.
  QObject::connect(speed, &QComboBox::activated, &w, [&playback, key, speed](int i) {
    playback.setRate(key, speed->itemData(i).toDouble());
  });

  QListWidget* items = nullptr;
  QCheckBox *first = nullptr, *next = nullptr, *shuffle = nullptr;
  if (isList) {
    items = new QListWidget;
    items->setMaximumHeight(140);
    box->addWidget(items);
    auto* r = addRow(box);
    auto* add = new QPushButton("Add");
    auto* remove = new QPushButton("Remove");
    first = new QCheckBox("Auto Play First");
    first->setToolTip("Start from the first item every time the list goes to the Output");
    next = new QCheckBox("Auto Play Next");
    next->setToolTip("Play the next item when one ends (off: cue it and stop)");
    shuffle = new QCheckBox("Shuffle");
    r->addWidget(add);
    r->addWidget(remove);
    r->addStretch(1);
    r->addWidget(first);
    r->addWidget(next);
    r->addWidget(shuffle);
    // The double-clicked row is selected first, so that the play call that follows applies to it.
    QObject::connect(items, &QListWidget::itemDoubleClicked, &w, [&playback, key, items] {
      playback.selectIndex(key, items->currentRow());
      playback.play(key);
    });
    QObject::connect(add, &QPushButton::clicked, &w, [&w] {
      const QStringList files = chooseOpenFiles(&w, "Add", QString(), QString());
      if (files.isEmpty()) return;
      std::vector<std::string> paths;
      for (const QString& f : files) paths.push_back(f.toStdString());
      // The paths are captured by value and appended in the order chosen. listOf creates the list
      // state when the input has none yet.
      w.edit([paths](InputState& s) {
        for (const auto& p : paths) listOf(s).items.push_back(ListItem{p, true, std::nullopt});
      });
    });
    QObject::connect(remove, &QPushButton::clicked, &w, [&w, items] {
      const int row = items->currentRow();
      // The row comes from the widget, but the erase acts on the stored list, so it is checked
      // against that list. With no current row it is -1 and nothing is erased.
      w.edit([row](InputState& s) {
        if (s.list && row >= 0 && row < static_cast<int>(s.list->items.size()))
          s.list->items.erase(s.list->items.begin() + row);
      });
    });
    // One handler serves the three check boxes: the pointer to member says which flag of the list
    // state to write.
    const auto flag = [&w](QCheckBox* b, bool ListState::*field) {
      QObject::connect(b, &QCheckBox::toggled, &w, [&w, field](bool on) {
        w.edit([field, on](InputState& s) { listOf(s).*field = on; });
      });
    };
    flag(first, &ListState::autoPlayFirst);
    flag(next, &ListState::autoPlayNext);
    flag(shuffle, &ListState::shuffle);
  }

  // Play positions are run-time values, which do not refresh the window:
  // a running transport is followed by a timer of its own.
  auto* follow = new QTimer(slider);
  follow->setInterval(250);
  // Four times a second while the window is visible. As a child of the slider, the timer is
  // destroyed with it.
  QObject::connect(follow, &QTimer::timeout, &w, [&w] {
    if (w.isVisible()) w.refresh();
  });
  follow->start();

  // Runs on each refresh, so four times a second here. Texts and icons are compared first and set
  // only when they differ, which spares repaints and layout work.
  w.addRefreshStep([=](const InputState& s) {
    QString p = QString::fromStdString(s.source.path.value_or(""));
    // A valid selected item takes precedence over the source's own path. With an index of -1, or
    // one past the end, the field keeps showing the source path.
    if (s.list && s.selectedIndex >= 0 && s.selectedIndex < static_cast<int>(s.list->items.size()))
      p = QString::fromStdString(s.list->items[s.selectedIndex].path);
    if (path->text() != p) path->setText(p);
    // While the user holds the handle the stored position must not pull it back. A duration of 0
    // puts the slider at the start instead of dividing by zero.
    if (!slider->isSliderDown()) {
      const int v = s.duration > 0 ? static_cast<int>(s.position / s.duration * 10000) : 0;
      if (slider->value() != v) {
        const QSignalBlocker block(slider);
        slider->setValue(v);
      }
    }
    const QString t = formatPlayTime(s.position) + " / " + formatPlayTime(s.duration);
    if (time->text() != t) time->setText(t);
    const QString iconName = s.state == "Running" ? "pause" : "play";
    // Icons cannot be compared by content, so the name of the one shown is kept as a property of
    // the button. It is empty at first, so the first refresh sets an icon.
    if (play->property("brvIcon").toString() != iconName) {
      play->setIcon(icon(iconName, Qt::black, 16));
      play->setProperty("brvIcon", iconName);
    }
    checkQuietly(loop, s.loop);
    // A negative mark means that none is set and shows as "-"; 0 is a real mark at the very start.
    const auto mark = [](double ms) { return ms < 0 ? QString("-") : formatPlayTime(ms); };
    const QString m = QString("Mark In: %1   Mark Out: %2").arg(mark(s.markIn), mark(s.markOut));
    if (marksLabel->text() != m) marksLabel->setText(m);
    if (!listOpen(speed)) {
      const QSignalBlocker block(speed);
      selectStoredValue(speed, s.rate, shortNumber(s.rate) + "x");
    }
    if (items) {
      // Without list state the boxes show the defaults: only Auto Play Next is on.
      checkQuietly(first, s.list ? s.list->autoPlayFirst : false);
      checkQuietly(next, s.list ? s.list->autoPlayNext : true);
      checkQuietly(shuffle, s.list ? s.list->shuffle : false);
      const int n = s.list ? static_cast<int>(s.list->items.size()) : 0;
      if (items->count() != n) {
        items->clear();
        for (int i = 0; i < n; ++i)
          items->addItem(QFileInfo(QString::fromStdString(s.list->items[i].path)).fileName());
      }
      // The green row is the item selected in the input's state. It is separate from the widget's
      // current row, which is the one Remove acts on.
      for (int i = 0; i < items->count(); ++i) {
        const QColor bg = i == s.selectedIndex ? QColor("#C8E6C9") : QColor(Qt::white);
        if (items->item(i)->background().color() != bg) items->item(i)->setBackground(bg);
      }
    }
  });
}

// Navigation runs at once through named functions, while the page size and style sheet wait in
// their fields until Apply writes them together.
void buildBrowserRows(InputSettingsWindow& w, QVBoxLayout* box) {
  Engine& engine = w.engine();
  const std::string key = w.key();
  auto* urlRow = addRow(box, "URL");
  auto* url = new QLineEdit;
  auto* navigate = new QPushButton("Navigate");
  urlRow->addWidget(url, 1);
  urlRow->addWidget(navigate);
  auto* nav = addRow(box);
  // The label width of 70 plus the row spacing of 6, so the buttons start under the address field.
  nav->addSpacing(76);
  const std::pair<const char*, const char*> buttons[] = {
      {"Back", "BrowserBack"}, {"Forward", "BrowserForward"}, {"Reload", "BrowserReload"}};
  for (const auto& [text, fn] : buttons) {
    auto* b = new QPushButton(text);
    nav->addWidget(b);
    const std::string name = fn;
    QObject::connect(b, &QPushButton::clicked, &w,
                     [&engine, key, name] { runForInput(engine, name, key, {}); });
  }
  auto* interact = new QPushButton("Interact");
  interact->setToolTip("Open the page in a window to click / type into it");
  nav->addWidget(interact);
  nav->addStretch(1);
  auto* sizeRow = addRow(box, "Width");
  auto* width = new QSpinBox;
  width->setRange(16, 7680);
  auto* height = new QSpinBox;
  height->setRange(16, 4320);
  sizeRow->addWidget(width);
  sizeRow->addWidget(new QLabel("Height"));
  sizeRow->addWidget(height);
  sizeRow->addStretch(1);
  auto* cssRow = addRow(box, "CSS");
  auto* css = new QPlainTextEdit;
  css->setMaximumHeight(70);
  auto* apply = new QPushButton("Apply");
  cssRow->addWidget(css, 1);
  cssRow->addWidget(apply);
  // Shared by the Navigate button and the Return key, so both trim the address in the same way.
  const auto go = [&engine, key, url] {
    runForInput(engine, "BrowserNavigate", key, url->text().trimmed().toStdString());
  };
  QObject::connect(navigate, &QPushButton::clicked, &w, go);
  QObject::connect(url, &QLineEdit::returnPressed, &w, go);
  QObject::connect(interact, &QPushButton::clicked, &w, [key] {
    // The opener is a registered hook; while none is set the click does nothing.
    if (const auto& open = UiCatalog::openBrowserInteract()) open(key);
  });
  QObject::connect(apply, &QPushButton::clicked, &w, [&w, width, height, css] {
    const int wd = width->value(), ht = height->value();
    const std::string text = css->toPlainText().toStdString();
    // One edit sets all three values, so the input never holds a new width with an old height. The
    // settings are created when the input has none yet.
    w.edit([wd, ht, text](InputState& s) {
      if (!s.source.browser) s.source.browser = BrowserInputSettings{};
      s.source.browser->width = wd;
      s.source.browser->height = ht;
      s.source.browser->css = text;
    });
  });
  // Width, height and style sheet are filled by the first refresh only, since later ones would
  // wipe out changes not yet applied. The flag is shared because the lambda cannot change its own
  // captured copies. The address is synchronised on each refresh instead.
  auto filled = std::make_shared<bool>(false);
  w.addRefreshStep([=](const InputState& s) {
    syncLineEdit(url, QString::fromStdString(s.source.url.value_or("")));
    if (*filled) return;
    *filled = true;
    const BrowserInputSettings b = s.source.browser.value_or(BrowserInputSettings{});
    // The spin boxes clamp to their ranges: a stored width of 10 would show as 16.
    width->setValue(b.width);
    height->setValue(b.height);
    css->setPlainText(QString::fromStdString(b.css));
  });
}

// Changes leave by three routes: source, length and save options are edits of the input, speed
// goes to playback, and recording and saving are named functions.
void buildDelayRows(InputSettingsWindow& w, QVBoxLayout* box) {
  Engine& engine = w.engine();
  const std::string key = w.key();
  auto* srcRow = addRow(box, "Source");
  auto* source = new QComboBox;
  srcRow->addWidget(source);
  srcRow->addStretch(1);
  auto* seconds = new SliderBox("Seconds", 1, 60, 1, 0, std::nullopt, QColor(), 90, 200);
  box->addWidget(seconds);
  auto* recRow = addRow(box);
  auto* record =
      new QCheckBox("Record (update the delay; off = replay the stored seconds in a loop)");
  recRow->addWidget(record);
  recRow->addStretch(1);
  auto* speedRow = addRow(box, "Speed");
  auto* speed = new QComboBox;
  // The refresh step uses positions in this array as combo box indexes, so items must be added in
  // the same order, and the count of 6 passed to nearestIndex must follow the array's length.
  // Percentages are rounded, so 0.33 reads 33%.
  static const double rates[] = {1.0, 0.75, 0.5, 0.33, 0.25, 0.1};
  for (double r : rates) speed->addItem(QString("%1%").arg(std::lround(r * 100)), r);
  speedRow->addWidget(speed);
  speedRow->addSpacing(16);
  speedRow->addWidget(new QLabel("Save Seconds"));
  auto* saveSeconds = new QSpinBox;
  saveSeconds->setRange(1, 60);
  saveSeconds->setSuffix(" s");
  saveSeconds->setFixedWidth(70);
  speedRow->addWidget(saveSeconds);
  speedRow->addWidget(new QLabel("Save Location"));
  auto* location = new QComboBox;
  location->addItems({"List", "Folder"});
  speedRow->addWidget(location);
  auto* save = new QPushButton("Save");
  save->setObjectName("delaySave");
  save->setFixedWidth(80);
  speedRow->addWidget(save);
  speedRow->addStretch(1);

  QObject::connect(source, &QComboBox::activated, &w, [&w, source](int i) {
    // The item for the output carries empty data but is stored by name. The refresh step reverses
    // this when it selects the item.
    QString v = source->itemData(i).toString();
    if (v.isEmpty()) v = "Output";
    const std::string value = v.toStdString();
    w.edit([value](InputState& s) { s.source.delaySource = value; });
  });
  seconds->onChange = [&w](double v) { w.edit([v](InputState& s) { s.source.delaySeconds = v; }); };
  QObject::connect(record, &QCheckBox::toggled, &w, [&engine, key](bool on) {
    runForInput(engine, on ? "VideoDelayStartRecording" : "VideoDelayStopRecording", key, {});
  });
  QObject::connect(speed, &QComboBox::activated, &w, [&engine, key, speed](int i) {
    engine.playback().setRate(key, speed->itemData(i).toDouble());
  });
  QObject::connect(saveSeconds, &QSpinBox::valueChanged, &w, [&w](int v) {
    w.edit([v](InputState& s) { paramsOf(s)["delaySaveSeconds"] = v; });
  });
  QObject::connect(location, &QComboBox::activated, &w, [&w, location](int i) {
    const std::string v = location->itemText(i).toStdString();
    w.edit([v](InputState& s) { paramsOf(s)["delaySaveLocation"] = v; });
  });
  // Calls tryExecute directly instead of runForInput, because the user should see why a save was
  // refused.
  QObject::connect(save, &QPushButton::clicked, &w, [&engine, key] {
    std::string error;
    if (!engine.functions().tryExecute(makeCall("SaveVideoDelay", key, {}), &error))
      showError(QString::fromStdString(error), "Brivane");
  });

  // A save starts with a change of the input but may end without one: while
  // the button reads "Saving…" a timer looks again.
  auto* savingPoll = new QTimer(save);
  savingPoll->setInterval(250);
  // Called by each refresh and by the timer. The button's text serves as the remembered state:
  // enabling and colour change only together with it, and the button stays disabled during a save
  // so that a second one cannot be started from it.
  const auto showSaving = [save, savingPoll, key] {
    const auto& savingNow = Catalog::videoDelaySaving();
    const bool saving = savingNow && savingNow(key);
    const QString text = saving ? QString("Saving…") : QString("Save");
    if (save->text() != text) {
      save->setText(text);
      save->setEnabled(!saving);
      save->setStyleSheet(saving ? "background:#8B0000;color:#fff;border-color:#D01818;" : "");
    }
    // Starting a running timer would begin its interval again, so it is started only when idle.
    // The first call that finds the save finished stops it.
    if (saving && !savingPoll->isActive()) savingPoll->start();
    if (!saving) savingPoll->stop();
  };
  QObject::connect(savingPoll, &QTimer::timeout, save, showSaving);

  w.addRefreshStep([=](const InputState& s) {
    // `p` may refer to this object, so it has to live as long as the lambda's body.
    const json empty = json::object();
    const json& p = s.source.params && s.source.params->is_object() ? *s.source.params : empty;
    const auto rec = p.find("delayRecording");
    // Recording counts as on unless a stored boolean says false; a missing value or one of another
    // type leaves the box checked.
    checkQuietly(record, rec == p.end() || !rec->is_boolean() || rec->get<bool>());
    if (!listOpen(speed)) {
      // The rate may be one that the list lacks: 0.3 shows as 33%. Only the display is rounded;
      // the stored rate stays as it is.
      const int i = nearestIndex(rates, 6, s.rate);
      if (i != speed->currentIndex()) {
        const QSignalBlocker block(speed);
        speed->setCurrentIndex(i);
      }
    }
    // A focused field may hold a half-typed number, so it is left alone. A missing or non-numeric
    // value shows 10, and the range limits the rest: 90 would show as 60.
    if (!saveSeconds->hasFocus()) {
      const auto it = p.find("delaySaveSeconds");
      const int v = it != p.end() && it->is_number() ? it->get<int>() : 10;
      const QSignalBlocker block(saveSeconds);
      saveSeconds->setValue(v);
    }
    const auto loc = p.find("delaySaveLocation");
    syncCombo(location, loc != p.end() && loc->is_string()
                            ? QString::fromStdString(loc->get<std::string>())
                            : QString("List"));
    showSaving();
    // The list is refilled before the selection, as the stored source can only be selected once
    // its item is there.
    refillInputList(source, s.key, "Output");
    const std::string delaySource = s.source.delaySource.value_or("Output");
    // "Output" is the first item, whose data is empty.
    syncInputCombo(source,
                   delaySource == "Output" ? QString() : QString::fromStdString(delaySource));
    seconds->setValue(s.source.delaySeconds.value_or(2));
  });
}

}  // namespace brv
