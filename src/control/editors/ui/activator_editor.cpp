/*
 * Edits one activator in a modal dialog whose widgets are views of a working record. User input
 * goes from a widget's handler into the record, and where other widgets depend on the change,
 * refresh() runs fill() to write the record back to the widgets. MIDI learn takes a second path: a
 * capture callback placed in the Shortcuts service under its mutex queues the received message
 * back to the editor. Only save() writes the record to the store, so Cancel simply drops it. The
 * widgets must be built before the first fill, and the capture is removed once the dialog has
 * closed.
 */
#include "control/editors/ui/activator_editor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <functional>
#include <mutex>

#include "app/queued_call.h"
#include "app/store.h"
#include "control/editors/activator_draft.h"
#include "control/editors/ui/editor_parent.h"
#include "control/shortcuts/shortcuts.h"
#include "engine/catalog/control_vocabulary.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/window.h"

namespace brv {

namespace {

// Picks a value of the kind's palette; the chosen value, or -1.
int selectValue(QWidget* parent, const QString& kind, int current) {
  // The palette's shape decides the layout: a scrolling palette gets a fixed height of 520, any
  // other is sized to its content further down.
  const std::vector<ActivatorValue> entries = paletteEntries(kind);
  const PaletteShape shape = paletteShape(kind, static_cast<int>(entries.size()));
  Window window("Select Value", shape.width, shape.scrolls ? 520 : 0, parent, false);
  auto* content = new QWidget;
  content->setObjectName("paletteContent");
  content->setStyleSheet("background:#000;");
  auto* grid = new QGridLayout(content);
  grid->setSpacing(4);
  grid->setContentsMargins(8, 8, 8, 8);
  if (shape.scrolls) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setWidget(content);
    window.bodyLayout->addWidget(area, 1);
  } else {
    window.bodyLayout->addWidget(content);
  }
  // Starting from the current value means OK without a click returns it unchanged, even when no
  // button of the palette carries it.
  int chosen = current;
  std::vector<QPushButton*> buttons;
  // Walks entries and buttons by the same index, so it may run only after every entry has its
  // button. All buttons are restyled each time, which also removes the border from the previous
  // choice.
  auto restyle = [&] {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const QColor& c = entries[i].colour;
      // The caption turns black above a lightness of 0.55 to stay readable: white (1.0) gets black
      // text, pure red (0.5) gets white.
      buttons[i]->setStyleSheet(
          QString("QPushButton{background:%1;color:%2;border:%3;font-size:10px;}")
              .arg(c.name(QColor::HexRgb))
              .arg(QColor(c.lightnessF() > 0.55 ? Qt::black : Qt::white).name(QColor::HexRgb))
              .arg(entries[i].value == chosen ? "2px solid #0087FF" : "1px solid #333"));
    }
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ActivatorValue& entry = entries[i];
    auto* button = new QPushButton(paletteText(entry, shape.named));
    button->setFixedHeight(shape.named ? 34 : 28);
    button->setToolTip(QString("%1 %2").arg(entry.value).arg(entry.name));
    const int index = static_cast<int>(i);
    // Fills row by row: with 8 columns, index 9 lands in row 1, column 1.
    grid->addWidget(button, index / shape.columns, index % shape.columns);
    buttons.push_back(button);
    const int value = entry.value;
    // The value is copied because the loop variable is gone by the time of a click. The two
    // references hold because runModal returns before these locals end.
    QObject::connect(button, &QPushButton::clicked, &window, [&chosen, &restyle, value] {
      chosen = value;
      restyle();
    });
  }
  restyle();
  Btn* ok = window.addFooterButton("OK", true);
  Btn* cancel = window.addFooterButton("Cancel");
  QObject::connect(ok, &QPushButton::clicked, &window, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &window, &QDialog::reject);
  // Done after the grid and footer are filled, since the size hint depends on them.
  if (!shape.scrolls) window.resize(shape.width, window.sizeHint().height());
  return runModal(window) == QDialog::Accepted ? chosen : -1;
}

// The state of one open dialog, living on the stack of openActivatorEditor. The widget pointers do
// not own anything: the widgets belong to the window through its layouts and go with it.
struct ActivatorEditor {
  Activator record;
  // Empty when idle, otherwise "all", "from" or "to" for the learn button that is waiting; fill()
  // derives the button captions from it.
  QString learnTarget;
  Store& store;
  // Must be set before build(), which adds its layouts to this window and uses it as the context
  // of the connections.
  Window* window = nullptr;

  QComboBox* control = nullptr;
  QPushButton* find = nullptr;
  QComboBox* channel = nullptr;
  QLabel* numberLabel = nullptr;
  QSpinBox* from = nullptr;
  QPushButton* learnFrom = nullptr;
  QSpinBox* to = nullptr;
  QPushButton* learnTo = nullptr;
  QComboBox* event = nullptr;
  QComboBox* input = nullptr;
  QComboBox* type = nullptr;
  QFrame* valueBox = nullptr;
  QCheckBox* custom = nullptr;
  QLabel* swatch = nullptr;
  QLabel* valueText = nullptr;
  QPushButton* pick = nullptr;
  QCheckBox* local = nullptr;

  // refresh() does nothing until an entry is added here.
  std::vector<std::function<void()>> refreshers;

  explicit ActivatorEditor(Store& s) : store(s) {}
  void refresh() {
    for (const auto& r : refreshers) r();
  }
  void build();
  void fill();
  void learn(const QString& target);
  void save();
};

// Creates the widgets first and connects them last, so the ranges and items set up on the way
// reach no handler. The stored values are not shown yet; that is left to fill().
void ActivatorEditor::build() {
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  grid->setColumnMinimumWidth(0, 80);
  window->bodyLayout->addLayout(grid);
  auto rowBox = [grid](int r, const QString& label) {
    grid->addWidget(new QLabel(label), r, 0);
    auto* box = new QHBoxLayout;
    box->setSpacing(6);
    grid->addLayout(box, r, 1);
    return box;
  };
  {
    QHBoxLayout* box = rowBox(0, "Control");
    control = new QComboBox;
    control->setObjectName("controlCombo");
    control->addItems({"Note", "ControlChange"});
    control->setFixedWidth(140);
    find = new QPushButton("Find ...");
    find->setObjectName("findButton");
    box->addWidget(control);
    box->addWidget(find);
    box->addStretch();
  }
  {
    QHBoxLayout* box = rowBox(1, "Channel");
    channel = new QComboBox;
    channel->setObjectName("channelCombo");
    for (int c = 1; c <= 16; ++c) channel->addItem(QString::number(c));
    channel->setFixedWidth(56);
    numberLabel = new QLabel("Note");
    from = new QSpinBox;
    from->setObjectName("noteFrom");
    to = new QSpinBox;
    to->setObjectName("noteTo");
    for (QSpinBox* s : {from, to}) {
      s->setRange(0, 127);
      s->setFixedWidth(52);
    }
    learnFrom = new QPushButton("Learn");
    learnFrom->setObjectName("learnFrom");
    learnTo = new QPushButton("Learn");
    learnTo->setObjectName("learnTo");
    box->addWidget(channel);
    box->addSpacing(10);
    box->addWidget(numberLabel);
    box->addWidget(from);
    box->addWidget(learnFrom);
    box->addWidget(new QLabel("to"));
    box->addWidget(to);
    box->addWidget(learnTo);
    box->addStretch();
  }
  auto choice = [grid](int r, const QString& label, const char* name) {
    grid->addWidget(new QLabel(label), r, 0);
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    combo->setFixedWidth(240);
    grid->addWidget(combo, r, 1, Qt::AlignLeft);
    return combo;
  };
  event = choice(2, "Event", "eventCombo");
  for (const std::string& e : kActivatorEvents) event->addItem(QString::fromStdString(e));
  input = choice(3, "Input", "inputCombo");
  type = choice(4, "Type", "typeCombo");
  type->addItems(kActivatorTypes);
  {
    grid->addWidget(new QLabel("Value"), 5, 0);
    valueBox = new QFrame;
    valueBox->setObjectName("valBox");
    valueBox->setFixedSize(240, 24);
    valueBox->setStyleSheet("#valBox{background:#1A3C75;}");
    valueBox->setCursor(Qt::PointingHandCursor);
    auto* box = new QHBoxLayout(valueBox);
    box->setContentsMargins(8, 0, 8, 0);
    box->setSpacing(8);
    custom = new QCheckBox;
    custom->setObjectName("customValue");
    swatch = new QLabel;
    swatch->setObjectName("valueSwatch");
    swatch->setFixedSize(14, 14);
    valueText = new QLabel;
    valueText->setObjectName("valueText");
    valueText->setStyleSheet("color:#fff;");
    pick = new QPushButton(QString::fromUtf8("\u25be"));
    pick->setObjectName("pickValue");
    pick->setFixedWidth(20);
    pick->setStyleSheet("color:#fff;background:transparent;border:none;");
    box->addWidget(custom);
    box->addWidget(swatch);
    box->addWidget(valueText, 1);
    box->addWidget(pick);
    grid->addWidget(valueBox, 5, 1, Qt::AlignLeft);
  }
  local = new QCheckBox("Local (This Preset Only)");
  local->setObjectName("localCheck");
  grid->addWidget(local, 6, 1);
  // Checked once while building, so the hint does not follow devices that come or go while the
  // dialog is open.
  if (Shortcuts::get().midiOutputs().isEmpty()) {
    auto* hint = new QLabel(
        "No MIDI output devices detected. Activators are sent to every connected MIDI output.");
    hint->setObjectName("noOutputsHint");
    hint->setWordWrap(true);
    hint->setStyleSheet("color:#AEB4BA;font-size:10px;");
    window->bodyLayout->addWidget(hint);
  }

  // QComboBox::activated is emitted for user choices only, not when fill() selects an entry. The
  // refresh is needed to switch the number label between "Note" and "Control".
  QObject::connect(control, &QComboBox::activated, window, [this](int index) {
    record.control = control->itemText(index).toStdString();
    refresh();
  });
  QObject::connect(channel, &QComboBox::activated, window,
                   [this](int index) { record.channel = channel->itemText(index).toInt(); });
  // Raising the lower end pulls the upper one along: with 60 to 64, entering 72 gives 72 to 72.
  // Lowering it leaves the upper end alone. The refresh makes the second box show the result.
  QObject::connect(from, &QSpinBox::valueChanged, window, [this](int v) {
    record.noteFrom = v;
    record.noteTo = std::max(record.noteTo, v);
    refresh();
  });
  QObject::connect(to, &QSpinBox::valueChanged, window, [this](int v) { record.noteTo = v; });
  QObject::connect(event, &QComboBox::activated, window,
                   [this](int index) { record.event = event->itemText(index).toStdString(); });
  // The reference is taken from the item data, as the visible text also contains the title.
  QObject::connect(input, &QComboBox::activated, window, [this](int index) {
    record.input = input->itemData(index).toString().toStdString();
  });
  // The value is passed through valueForKind for the new type before the refresh, so that swatch,
  // text and checkbox are drawn from a matching pair.
  QObject::connect(type, &QComboBox::activated, window, [this](int index) {
    record.type = type->itemText(index).toStdString();
    record.value = valueForKind(record.value, type->itemText(index));
    refresh();
  });
  // Ticking supplies 127 only where there is no positive value yet: 0 becomes 127, but 21 stays
  // 21. Unticking always sets 0.
  QObject::connect(custom, &QCheckBox::toggled, window, [this](bool on) {
    if (!on)
      record.value = 0;
    else if (record.value <= 0)
      record.value = 127;
    refresh();
  });
  QObject::connect(pick, &QPushButton::clicked, window, [this] {
    const QString kind = QString::fromStdString(record.type);
    if (isFaderType(kind)) return;
    const int chosen = selectValue(window, kind, static_cast<int>(record.value));
    // A negative result means the palette was cancelled, and the record keeps its value.
    if (chosen < 0) return;
    record.value = chosen;
    refresh();
  });
  QObject::connect(local, &QCheckBox::toggled, window, [this](bool on) { record.local = on; });
  QObject::connect(find, &QPushButton::clicked, window, [this] { learn("all"); });
  QObject::connect(learnFrom, &QPushButton::clicked, window, [this] { learn("from"); });
  QObject::connect(learnTo, &QPushButton::clicked, window, [this] { learn("to"); });
}

// Copies the whole record into the widgets. Signals are blocked around the writes because spin
// boxes and checkboxes also report changes made by code, which would run the handlers, alter the
// record and enter fill() again.
void ActivatorEditor::fill() {
  const QString kind = QString::fromStdString(record.type);
  const bool fader = isFaderType(kind);
  // What the record holds is shown, also where the list does not know it.
  auto select = [](QComboBox* combo, const QString& text) {
    const QSignalBlocker blocker(combo);
    selectStoredValue(combo, text);
  };
  select(control, QString::fromStdString(record.control));
  select(channel, QString::number(record.channel));
  numberLabel->setText(record.control == "ControlChange" ? "Control" : "Note");
  {
    // The boxes clamp to 0-127 for display; with both blocked, a number outside that range stays
    // untouched in the record.
    const QSignalBlocker a(from), b(to);
    from->setValue(record.noteFrom);
    to->setValue(record.noteTo);
  }
  select(event, QString::fromStdString(record.event));
  {
    const QSignalBlocker blocker(input);
    input->clear();
    input->addItem(QString(), QString());
    for (const InputState& in : std::as_const(store.production.inputs))
      input->addItem(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)),
                     QString::number(in.number));
    const QString current = QString::fromStdString(record.input);
    // Listed inputs are matched by their number as text. Any other stored reference gets an extra
    // entry at the end that carries the original text as its data, so opening and saving does not
    // rewrite it, whether it resolves to an input or not.
    int index = input->findData(current);
    if (index < 0 && !current.isEmpty()) {
      const InputState* resolved = std::as_const(store).resolve(record.input);
      input->addItem(
          resolved
              ? QString("%1 %2").arg(resolved->number).arg(QString::fromStdString(resolved->title))
              : missingInputText(current),
          current);
      index = input->count() - 1;
    }
    if (index >= 0) input->setCurrentIndex(index);
  }
  select(type, kind);
  swatch->setStyleSheet(QString("background:%1;border:1px solid #000;")
                            .arg(activatorValueColour(record).name(QColor::HexRgb)));
  valueText->setText(activatorValueText(record));
  {
    const QSignalBlocker blocker(custom);
    // Type "Off" shows unticked even with a positive value. Unblocked, that change would run the
    // toggled handler and set the record's value to 0.
    custom->setChecked(record.value > 0 && kind != "Off");
    custom->setEnabled(kind != "Off" && !fader);
  }
  pick->setEnabled(!fader);
  valueBox->setToolTip(fader ? "Fader types send the event value (0-127)" : "Select Value");
  {
    const QSignalBlocker blocker(local);
    local->setChecked(record.local);
  }
  find->setText(learnTarget == "all" ? "Waiting..." : "Find ...");
  learnFrom->setText(learnTarget == "from" ? "Waiting..." : "Learn");
  learnTo->setText(learnTarget == "to" ? "Waiting..." : "Learn");
}

// Pressing the waiting button again cancels the learn. Pressing another one moves the target and
// replaces the callback, so one capture at most is pending.
void ActivatorEditor::learn(const QString& target) {
  Shortcuts& service = Shortcuts::get();
  if (learnTarget == target) {
    learnTarget.clear();
    {
      // The inner scope releases the mutex before refresh() touches the widgets.
      std::lock_guard lock(service.captureMutex);
      service.midiCapture = nullptr;
    }
    refresh();
    return;
  }
  learnTarget = target;
  refresh();
  // The queued call may run after the dialog has closed. The guard is null once the window is
  // destroyed, and then the captured editor must not be used.
  QPointer<Window> guard = window;
  std::lock_guard lock(service.captureMutex);
  service.midiCapture = [this, guard](const MidiEventInfo& midi) {
    // The message is copied into the call since it is handled later. The target is read when the
    // call runs, so a learn button pressed in between decides where the message goes.
    queueCall(qApp, [this, guard, midi] {
      if (!guard) return;
      applyLearnedMidi(record, midi, learnTarget);
      learnTarget.clear();
      refresh();
    });
  };
}

// The store is updated first, so that the refreshed feedback already reflects the edited
// activator.
void ActivatorEditor::save() {
  storeActivator(savedActivator(record), store);
  Shortcuts::get().refreshActivators();
  window->accept();
}

}  // namespace

void openActivatorEditor(const std::string& id) {
  Store& store = Store::get();
  // Declared before the window and thus destroyed after it: whenever the editor is gone, the guard
  // in learn() is already null.
  ActivatorEditor editor(store);
  editor.record = openActivatorDraft(store.settings.activators, id);
  Window window("Edit Activator", 520, 0, editorParent(), false);
  editor.window = &window;
  editor.build();
  Btn* ok = window.addFooterButton("OK", true);
  Btn* cancel = window.addFooterButton("Cancel");
  QObject::connect(ok, &QPushButton::clicked, &window, [&editor] { editor.save(); });
  QObject::connect(cancel, &QPushButton::clicked, &window, &QDialog::reject);
  // Added only after build(), as fill() uses every widget. The first refresh comes before the
  // resize so that the size hint includes the filled-in texts.
  editor.refreshers.push_back([&editor] { editor.fill(); });
  editor.refresh();
  window.resize(520, window.sizeHint().height());
  runModal(window);
  // Runs after OK and Cancel alike. A learn still waiting would otherwise leave a callback in the
  // service that points to this function's local editor.
  Shortcuts& service = Shortcuts::get();
  std::lock_guard lock(service.captureMutex);
  service.midiCapture = nullptr;
}

}  // namespace brv
