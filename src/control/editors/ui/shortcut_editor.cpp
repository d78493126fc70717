/*
 * Shows one shortcut in a modal window with two tabs and stores it when OK passes the checks.
 * openShortcutEditor makes a draft, builds the pages and runs the window. Widgets write the
 * operator's input into the draft; where a change affects other widgets, the handler calls
 * refresh, which runs fill to show the whole draft again. save checks the draft, hands it to the
 * store and closes the window. Key capture uses the shortcut service's single keyCapture hook,
 * which is emptied after the window closes.
 */
#include "control/editors/ui/shortcut_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <functional>

#include "app/store.h"
#include "control/editors/function_help.h"
#include "control/editors/shortcut_draft.h"
#include "control/editors/ui/editor_parent.h"
#include "control/editors/ui/find_control.h"
#include "control/editors/ui/function_picker.h"
#include "control/shortcuts/key_names.h"
#include "control/shortcuts/shortcuts.h"
#include "engine/catalog/control_vocabulary.h"
#include "engine/catalog/function_catalog.h"
#include "state/vocab/interface_tables.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/marks/new_features.h"

namespace brv {

namespace {

// Used for a record without a colour, on the colour button and as the picker's starting point. The
// record itself stays without one until the operator picks.
constexpr const char* kDefaultColour = "#0B7A0B";
const int kCountdownMinutes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 30, 45, 60};

// The modifier boxes: the label the operator reads and the stored name.
struct ModifierBox {
  const char* label;
  const char* name;
};
// The order counts: fill reads entry i for modifierBoxes[i]. "Super" is the label of what is
// stored as "Meta".
const ModifierBox kModifierBoxes[] = {
    {"Ctrl", "Ctrl"}, {"Alt", "Alt"}, {"Shift", "Shift"}, {"Super", "Meta"}};

// The function box: black text once a function is chosen, grey while it
// only asks for one.
QString functionBoxSheet(bool noFunction) {
  return QString(
             "QPushButton{text-align:left;padding-left:6px;background:#fff;color:%1;border:1px "
             "solid #7A7A7A;}")
      .arg(noFunction ? "#6B6B6B" : "#000");
}

// 5 gives "00:05:00" and 60 gives "01:00:00": hours and minutes are padded to two digits and the
// seconds are fixed.
QString countdownClock(int minutes) {
  return QString("%1:%2:00")
      .arg(minutes / 60, 2, 10, QChar('0'))
      .arg(minutes % 60, 2, 10, QChar('0'));
}

// Returns its argument with its own type, so a widget can be created, sized and assigned in one
// expression.
template <class W>
W* fixedWidth(W* widget, int width) {
  widget->setFixedWidth(width);
  return widget;
}

// One showing of the editor: the working state and the widgets that show it.
struct ShortcutEditor {
  // The working copy that the widgets write to. The MIDI channel, note and type and the gamepad
  // button are kept beside the record, and save passes the whole draft to savedShortcut to get the
  // record to store.
  ShortcutDraft draft;
  Store& store;
  // Not owned; the window is a local of openShortcutEditor. It must be set before the build
  // methods run, since they use it as the context object of their connections, and a connection
  // with a null context is not made.
  TabbedWindow* window = nullptr;

  // The widget pointers are null until the build methods have run. fill uses widgets of both
  // pages, so both must be built before the first refresh.
  QComboBox* keyCombo = nullptr;
  QWidget* modifierRow = nullptr;
  std::vector<QCheckBox*> modifierBoxes;
  QPushButton* capture = nullptr;
  QLabel* midiLabel = nullptr;
  QWidget* midiRow = nullptr;
  QComboBox* channel = nullptr;
  QLabel* noteLabel = nullptr;
  QSpinBox* note = nullptr;
  QLabel* buttonLabel = nullptr;
  QWidget* buttonRow = nullptr;
  QSpinBox* gamepad = nullptr;
  QPushButton* function = nullptr;
  QPlainTextEdit* help = nullptr;
  QSpinBox* duration = nullptr;
  QLineEdit* value = nullptr;
  QPushButton* presets = nullptr;
  QComboBox* input = nullptr;
  QCheckBox* assign = nullptr;
  QLabel* mixLabel = nullptr;
  QComboBox* mix = nullptr;
  QLineEdit* title = nullptr;
  QLineEdit* description1 = nullptr;
  QLineEdit* description2 = nullptr;
  QComboBox* display = nullptr;
  QPushButton* colour = nullptr;
  QLineEdit* image = nullptr;
  QPushButton* browse = nullptr;
  QLabel* thumbnailHint = nullptr;
  QCheckBox* local = nullptr;
  QCheckBox* showInWeb = nullptr;
  QCheckBox* showInTelestrator = nullptr;
  QCheckBox* disabled = nullptr;
  QComboBox* extraCombo = nullptr;
  QListWidget* extraList = nullptr;

  // What refresh runs. It is empty while the pages are being built, so a refresh at that stage
  // would do nothing; openShortcutEditor adds fill afterwards.
  std::vector<std::function<void()>> refreshers;

  explicit ShortcutEditor(Store& s) : store(s) {}

  // For changes that other widgets depend on, such as the key, the function or the display mode.
  // Handlers of independent fields, such as the duration, just write to the draft.
  void refresh() {
    for (const auto& r : refreshers) r();
  }

  QWidget* buildGeneral();
  QWidget* buildAdvanced();
  void fill();
  void fillInputs();
  void fillMix();
  void toggleCapture();
  void captured(const std::string& name, const std::vector<std::string>& modifiers);
  void find();
  void chooseFunction();
  void showPresets();
  void chooseColour();
  void chooseImage();
  void save();
};

// Fills a two-column grid, labels on the left and controls on the right, with fixed row numbers.
// The MIDI and gamepad rows keep both label and holder in members, because these are separate grid
// cells and fill has to hide them together.
QWidget* ShortcutEditor::buildGeneral() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(14, 12, 14, 12);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(7);
  grid->setColumnMinimumWidth(0, 100);
  // Row 15 lies below the last used row and takes the spare height, so the rows above stay
  // together at the top.
  grid->setRowStretch(15, 1);
  // Puts the label in column 0 and a row widget in column 1, and returns both with the row's
  // layout. An empty label text adds no label and returns a null pointer for it, as in the
  // modifier row.
  auto rowOf = [grid](int r, const QString& label, int spacing = 6) {
    QLabel* l = nullptr;
    if (!label.isEmpty()) {
      l = new QLabel(label);
      grid->addWidget(l, r, 0);
    }
    auto* holder = new QWidget;
    auto* box = new QHBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    grid->addWidget(holder, r, 1);
    return std::make_tuple(l, holder, box);
  };

  {  // 0: the key
    auto [l, holder, box] = rowOf(0, "Key/Control");
    keyCombo = fixedWidth(new QComboBox, 170);
    keyCombo->setObjectName("keyCombo");
    for (const std::string& k : kShortcutKeys) keyCombo->addItem(QString::fromStdString(k));
    // These names are added where kShortcutKeys does not list them already. The case flag is
    // needed because MatchFixedString on its own ignores case.
    for (const char* k : {"MIDINoteOn", "MIDINoteOff", "MIDIControlChange", "JoystickButtonDown",
                          "JoystickButtonUp"})
      if (keyCombo->findText(k, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
        keyCombo->addItem(k);
    auto* findButton = new QPushButton("Find ...");
    box->addWidget(keyCombo);
    box->addWidget(findButton);
    box->addStretch();
    // The refresh is needed because the key decides whether the modifier, MIDI or gamepad row is
    // shown.
    QObject::connect(keyCombo, &QComboBox::activated, window, [this](int index) {
      draft.record.key = keyCombo->itemText(index).toStdString();
      refresh();
    });
    QObject::connect(findButton, &QPushButton::clicked, window, [this] { find(); });
  }
  {  // 1: modifiers and the key capture
    auto [l, holder, box] = rowOf(1, QString(), 8);
    modifierRow = holder;
    for (const ModifierBox& m : kModifierBoxes) {
      auto* check = new QCheckBox(m.label);
      check->setObjectName(QString("mod") + m.name);
      modifierBoxes.push_back(check);
      box->addWidget(check);
      const std::string name = m.name;
      QObject::connect(check, &QCheckBox::toggled, window, [this, name](bool on) {
        auto& mods = draft.record.modifiers;
        // Removing the name first means that switching a box on cannot store it twice, and that
        // switching it off needs no step of its own.
        std::erase(mods, name);
        if (on) mods.push_back(name);
        mods = orderedModifiers(mods);
      });
    }
    capture = fixedWidth(new QPushButton("Click to press a key"), 150);
    capture->setObjectName("captureButton");
    capture->setToolTip("Click and press a key (with Ctrl / Alt / Shift / Super) to assign it");
    box->addWidget(capture);
    box->addStretch();
    QObject::connect(capture, &QPushButton::clicked, window, [this] { toggleCapture(); });
  }
  {  // 2: MIDI
    auto [l, holder, box] = rowOf(2, "MIDI");
    midiLabel = l;
    midiRow = holder;
    box->addWidget(new QLabel("Channel"));
    channel = fixedWidth(new QComboBox, 60);
    channel->setObjectName("midiChannel");
    // The item data, not the text, goes into the draft: "Any" is 0 and channels 1 to 16 stand for
    // themselves.
    channel->addItem("Any", 0);
    for (int c = 1; c <= 16; ++c) channel->addItem(QString::number(c), c);
    box->addWidget(channel);
    box->addSpacing(8);
    noteLabel = new QLabel("Note");
    box->addWidget(noteLabel);
    note = fixedWidth(new QSpinBox, 60);
    note->setObjectName("midiNote");
    // MIDI data bytes carry seven bits, which gives 0 to 127 for notes and controllers alike.
    note->setRange(0, 127);
    box->addWidget(note);
    box->addStretch();
    QObject::connect(channel, &QComboBox::activated, window,
                     [this](int index) { draft.midiChannel = channel->itemData(index).toInt(); });
    QObject::connect(note, &QSpinBox::valueChanged, window, [this](int v) { draft.midiNote = v; });
  }
  {  // 3: gamepad button
    auto [l, holder, box] = rowOf(3, "Button");
    buttonLabel = l;
    buttonRow = holder;
    gamepad = fixedWidth(new QSpinBox, 60);
    gamepad->setObjectName("gamepadButton");
    gamepad->setRange(0, 31);
    auto* hint = new QLabel(
        "Gamepad button (0 A, 1 B, 2 X, 3 Y, 4 LB, 5 RB, 6 Back, 7 Start; Find detects it)");
    hint->setStyleSheet("color:#777;");
    box->addWidget(gamepad);
    box->addWidget(hint);
    box->addStretch();
    QObject::connect(gamepad, &QSpinBox::valueChanged, window,
                     [this](int v) { draft.gamepadButton = v; });
  }
  {  // 4, 5: the function and its help
    auto* label = new QLabel("Function");
    grid->addWidget(label, 4, 0);
    function = fixedWidth(new QPushButton, 240);
    function->setObjectName("functionButton");
    function->setStyleSheet(functionBoxSheet(false));
    function->setToolTip("Select Function");
    grid->addWidget(function, 4, 1, Qt::AlignLeft);
    help = new QPlainTextEdit;
    help->setObjectName("functionHelp");
    help->setReadOnly(true);
    help->setFixedHeight(52);
    help->setStyleSheet("background:#E9E9E9;color:#333;");
    grid->addWidget(help, 5, 1);
    QObject::connect(function, &QPushButton::clicked, window, [this] { chooseFunction(); });
  }
  {  // 6: duration
    auto [l, holder, box] = rowOf(6, "Duration");
    duration = fixedWidth(new QSpinBox, 80);
    duration->setObjectName("durationSpin");
    // Up to one hour, 60 x 60 x 1000 milliseconds; fill clamps to the same bounds.
    duration->setRange(0, 3600000);
    box->addWidget(duration);
    box->addWidget(new QLabel("Milliseconds"));
    box->addStretch();
    QObject::connect(duration, &QSpinBox::valueChanged, window,
                     [this](int v) { draft.record.duration = v; });
  }
  {  // 7: value
    auto [l, holder, box] = rowOf(7, "Value");
    value = fixedWidth(new QLineEdit, 240);
    value->setObjectName("valueEdit");
    presets = new QPushButton(QString::fromUtf8("Presets \u25be"));
    presets->setObjectName("presetsButton");
    presets->setToolTip("Countdown durations");
    markNew(presets, "countdown.presets");
    box->addWidget(value);
    box->addWidget(presets);
    box->addStretch();
    QObject::connect(value, &QLineEdit::textEdited, window,
                     [this](const QString& t) { draft.record.value = t.toStdString(); });
    QObject::connect(presets, &QPushButton::clicked, window, [this] { showPresets(); });
  }
  {  // 8: input
    auto [l, holder, box] = rowOf(8, "Input");
    input = fixedWidth(new QComboBox, 170);
    input->setObjectName("inputCombo");
    assign = new QCheckBox("Assign Shortcut to Input Number");
    assign->setObjectName("assignCheck");
    box->addWidget(input);
    box->addWidget(assign);
    box->addStretch();
    // The item data is what gets stored: an empty text for Preview, "Output", a name such as
    // "Dynamic1", or the key of an input.
    QObject::connect(input, &QComboBox::activated, window, [this](int index) {
      draft.record.input = input->itemData(index).toString().toStdString();
    });
    QObject::connect(assign, &QCheckBox::toggled, window,
                     [this](bool on) { draft.record.assignToInputNumber = on; });
  }
  {  // 9: mix
    mixLabel = new QLabel("Mix");
    grid->addWidget(mixLabel, 9, 0);
    mix = fixedWidth(new QComboBox, 200);
    mix->setObjectName("mixCombo");
    mix->setToolTip(
        "The mix this function switches: Mix 1 is the main Preview / Output, Mix 2-16 are the Mix "
        "inputs in the order they were added");
    grid->addWidget(mix, 9, 1, Qt::AlignLeft);
    QObject::connect(mix, &QComboBox::activated, window, [this](int index) {
      // Number 1 is stored as 0 and the others as they are, so choosing mix 3 stores 3. fillMix
      // turns 0 back into the first row.
      const int n = mix->itemData(index).toInt();
      draft.record.mix = n == 1 ? 0 : n;
    });
  }
  // Wires one text row to the record member that `field` points to. This lambda may capture by
  // reference because it runs during the build; the inner one outlives it and therefore copies
  // `field`. It fits plain strings, so the image, which is optional, has its own connection.
  auto line = [&](int r, const QString& label, const char* name, std::string Shortcut::*field) {
    grid->addWidget(new QLabel(label), r, 0);
    auto* edit = fixedWidth(new QLineEdit, 240);
    edit->setObjectName(name);
    grid->addWidget(edit, r, 1, Qt::AlignLeft);
    QObject::connect(edit, &QLineEdit::textEdited, window,
                     [this, field](const QString& t) { draft.record.*field = t.toStdString(); });
    return edit;
  };
  title = line(10, "Title", "titleEdit", &Shortcut::title);
  description1 = line(11, "Description1", "description1Edit", &Shortcut::description1);
  description2 = line(12, "Description2", "description2Edit", &Shortcut::description2);
  {  // 13: display
    auto [l, holder, box] = rowOf(13, "Display");
    display = fixedWidth(new QComboBox, 120);
    display->setObjectName("displayCombo");
    for (const std::string& d : kShortcutDisplay) display->addItem(QString::fromStdString(d));
    colour = new QPushButton;
    colour->setObjectName("colourButton");
    colour->setFixedSize(40, 20);
    colour->setToolTip("Button colour");
    image = fixedWidth(new QLineEdit, 150);
    image->setObjectName("imageEdit");
    image->setPlaceholderText("Image file");
    browse = new QPushButton("Browse");
    thumbnailHint = new QLabel("Shows a thumbnail of the Input");
    thumbnailHint->setStyleSheet("color:#777;");
    for (QWidget* w :
         std::initializer_list<QWidget*>{display, colour, image, browse, thumbnailHint})
      box->addWidget(w);
    box->addStretch();
    // The display mode decides whether the colour button, the image controls or the thumbnail hint
    // is visible, hence the refresh.
    QObject::connect(display, &QComboBox::activated, window, [this](int index) {
      draft.record.display = display->itemText(index).toStdString();
      refresh();
    });
    QObject::connect(colour, &QPushButton::clicked, window, [this] { chooseColour(); });
    QObject::connect(image, &QLineEdit::textEdited, window,
                     [this](const QString& t) { draft.record.image = t.toStdString(); });
    QObject::connect(browse, &QPushButton::clicked, window, [this] { chooseImage(); });
  }
  {  // 14: flags
    auto* flags = new QVBoxLayout;
    // The same scheme as `line`, for bool members. Unlike textEdited, toggled also fires when the
    // code sets the state, so fill has to block it.
    auto flag = [&](const QString& text, const char* name, bool Shortcut::*field) {
      auto* check = new QCheckBox(text);
      check->setObjectName(name);
      flags->addWidget(check);
      QObject::connect(check, &QCheckBox::toggled, window,
                       [this, field](bool on) { draft.record.*field = on; });
      return check;
    };
    local = flag("Local Shortcut (This Preset Only)", "localCheck", &Shortcut::local);
    showInWeb = flag("Show in Web Controller", "webCheck", &Shortcut::showInWeb);
    showInTelestrator =
        flag("Show in Telestrator", "telestratorCheck", &Shortcut::showInTelestrator);
    disabled = flag("Disabled", "disabledCheck", &Shortcut::disabled);
    disabled->setToolTip(
        "Keep the shortcut without letting it run (zAro shortcut templates carry disabled "
        "shortcuts)");
    grid->addLayout(flags, 14, 1);
  }
  return page;
}

QWidget* ShortcutEditor::buildAdvanced() {
  auto* page = new QWidget;
  auto* box = new QVBoxLayout(page);
  box->setContentsMargins(14, 12, 14, 12);
  box->addWidget(new QLabel("Trigger the following keys in addition to this Shortcut:"));
  auto* addRow = new QHBoxLayout;
  addRow->setSpacing(6);
  extraCombo = fixedWidth(new QComboBox, 170);
  extraCombo->setObjectName("extraCombo");
  for (const std::string& k : kShortcutKeys) extraCombo->addItem(QString::fromStdString(k));
  extraCombo->setCurrentText("A");
  auto* add = new QPushButton("Add");
  add->setObjectName("extraAdd");
  addRow->addWidget(extraCombo);
  addRow->addWidget(add);
  addRow->addStretch();
  box->addLayout(addRow);
  extraList = new QListWidget;
  extraList->setObjectName("extraList");
  extraList->setFixedSize(260, 220);
  box->addWidget(extraList);
  auto* removeRow = new QHBoxLayout;
  removeRow->setSpacing(6);
  auto* remove = new QPushButton("Remove");
  remove->setObjectName("extraRemove");
  removeRow->addWidget(remove);
  removeRow->addStretch();
  box->addLayout(removeRow);
  box->addStretch();
  QObject::connect(add, &QPushButton::clicked, window, [this] {
    const std::string key = extraCombo->currentText().toStdString();
    auto& extra = draft.record.extraKeys;
    // An empty text, "None" and a key that is already listed are refused without a message, so
    // this button adds no key twice.
    if (key.empty() || key == "None" || std::find(extra.begin(), extra.end(), key) != extra.end())
      return;
    extra.push_back(key);
    refresh();
  });
  QObject::connect(remove, &QPushButton::clicked, window, [this] {
    const int row = extraList->currentRow();
    auto& extra = draft.record.extraKeys;
    // Rows and extraKeys share their indexes because fill lists the keys in order. Without a
    // current row the index is -1 and nothing is removed.
    if (row < 0 || row >= static_cast<int>(extra.size())) return;
    extra.erase(extra.begin() + row);
    refresh();
  });
  return page;
}

// Rebuilds the list from the store on each refresh, so titles and numbers are current, and then
// selects what the draft holds. The fixed entries come first, then the production's inputs.
void ShortcutEditor::fillInputs() {
  const QSignalBlocker blocker(input);
  input->clear();
  input->addItem("Preview", QString());
  input->addItem("Output", "Output");
  for (int d = 1; d <= 4; ++d)
    input->addItem(QString("Dynamic%1").arg(d), QString("Dynamic%1").arg(d));
  for (const InputState& in : std::as_const(store.production.inputs))
    input->addItem(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)),
                   QString::fromStdString(in.key));
  const QString current = QString::fromStdString(draft.record.input);
  // The isEmpty test matters: std::all_of is true for an empty range, so the empty text of Preview
  // would otherwise count as a number. A text of digits such as "3" is labelled "3 (Input 3)";
  // other texts go to selectStoredInput.
  const bool number = !current.isEmpty() && std::all_of(current.begin(), current.end(),
                                                        [](QChar c) { return c.isDigit(); });
  if (number)
    selectStoredValue(input, current, QString("%1 (Input %1)").arg(current));
  else
    selectStoredInput(input, current);
}

void ShortcutEditor::fillMix() {
  const bool takesMix = functionTakesMix(draft.record.fn);
  // Hiding the box leaves draft.record.mix alone, so changing to a function without a mix and back
  // again shows the earlier choice.
  mixLabel->setVisible(takesMix);
  mix->setVisible(takesMix);
  const QSignalBlocker blocker(mix);
  mix->clear();
  mix->addItem("1  Main (Preview / Output)", 1);
  // Mix inputs in the order of the store; one with virtualOf set is left out and takes no number.
  std::vector<const InputState*> mixInputs;
  for (const InputState& in : std::as_const(store.production.inputs))
    if (in.type == "Mix" && in.virtualOf.empty()) mixInputs.push_back(&in);
  for (int n = 2; n <= 16; ++n) {
    // Mix 2 is the first Mix input, at index 0, and mix 5 the fourth, at index 3. Numbers past the
    // last Mix input still get a row and can be chosen.
    const auto i = static_cast<std::size_t>(n - 2);
    mix->addItem(i < mixInputs.size()
                     ? QString("%1  %2").arg(n).arg(QString::fromStdString(mixInputs[i]->title))
                     : QString("%1  (no Mix input yet)").arg(n),
                 n);
  }
  // 0 and below stand for the main mix; a number past the list shows as
  // stored.
  const int m = draft.record.mix;
  if (m < 1)
    mix->setCurrentIndex(0);
  else
    selectStoredValue(mix, m, QString::number(m));
}

// Copies the draft into the widgets and nothing back. Signals that the setters would fire into the
// draft are blocked; the other connections use activated, textEdited or clicked, which setters do
// not trigger. A new widget connected through toggled or valueChanged needs a blocker here as
// well.
void ShortcutEditor::fill() {
  const Shortcut& r = draft.record;
  const QString key = QString::fromStdString(r.key);
  {
    const QSignalBlocker blocker(keyCombo);
    int index = keyCombo->findText(key, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // A key the list lacks is added, since selecting index -1 would leave the box blank and hide
    // what is stored.
    if (index < 0) {
      keyCombo->addItem(key);
      index = keyCombo->count() - 1;
    }
    keyCombo->setCurrentIndex(index);
  }
  const bool midiKey = isMidiKey(r.key);
  const bool gamepadKey = isGamepadButtonKey(r.key);
  // Hiding the modifier row does not clear the modifiers in the record; they show again when an
  // ordinary key is chosen.
  modifierRow->setVisible(!midiKey && !gamepadKey);
  midiLabel->setVisible(midiKey);
  midiRow->setVisible(midiKey);
  buttonLabel->setVisible(gamepadKey);
  buttonRow->setVisible(gamepadKey);
  for (std::size_t i = 0; i < modifierBoxes.size(); ++i) {
    const QSignalBlocker blocker(modifierBoxes[i]);
    modifierBoxes[i]->setChecked(std::find(r.modifiers.begin(), r.modifiers.end(),
                                           kModifierBoxes[i].name) != r.modifiers.end());
  }
  {
    const QSignalBlocker blocker(channel);
    selectStoredValue(channel, draft.midiChannel, QString::number(draft.midiChannel));
  }
  // For a control change the same number names the controller instead of a note.
  noteLabel->setText(r.key == "MIDIControlChange" ? "Control" : "Note");
  {
    // A spin box pulls a value outside its range to the nearest bound. With signals blocked this
    // affects the display alone: a note of 200 in the draft shows as 127, and the draft keeps 200
    // until the operator changes the box.
    const QSignalBlocker a(note), b(gamepad), c(duration);
    note->setValue(draft.midiNote);
    gamepad->setValue(draft.gamepadButton);
    // The record can hold fractions, the box cannot: 1500.7 shows as 1500. Clamping comes before
    // the cast, so a huge value cannot overflow the int.
    duration->setValue(static_cast<int>(std::clamp(r.duration, 0.0, 3600000.0)));
  }
  // With no function yet the box says what it is for, in grey.
  const bool noFunction = r.fn.empty();
  function->setText((noFunction ? QString("Select Function") : QString::fromStdString(r.fn)) +
                    QString::fromUtf8("   \u25be"));
  // The style sheet is set again when the state flips, not on each refresh. A new button has no
  // such property, which reads as false and agrees with the sheet buildGeneral gave it.
  if (function->property("noFunction").toBool() != noFunction) {
    function->setProperty("noFunction", noFunction);
    function->setStyleSheet(functionBoxSheet(noFunction));
  }
  help->setPlainText(functionHelp(r.fn));
  // A box that is being typed in is left alone, as setText would move the cursor to the end;
  // textEdited has already put its text in the draft.
  if (!value->hasFocus()) value->setText(QString::fromStdString(r.value));
  presets->setVisible(r.fn == "SetCountdown");
  fillInputs();
  fillMix();
  {
    const QSignalBlocker blocker(assign);
    assign->setChecked(r.assignToInputNumber);
  }
  for (auto [edit, text] : {std::pair{title, &r.title}, std::pair{description1, &r.description1},
                            std::pair{description2, &r.description2}})
    if (!edit->hasFocus()) edit->setText(QString::fromStdString(*text));
  {
    const QSignalBlocker blocker(display);
    selectStoredValue(display, QString::fromStdString(r.display));
  }
  colour->setVisible(r.display == "Colour");
  colour->setStyleSheet(QString("background:%1;border:1px solid #555;")
                            .arg(QString::fromStdString(r.colour.value_or(kDefaultColour))));
  image->setVisible(r.display == "Image");
  browse->setVisible(r.display == "Image");
  thumbnailHint->setVisible(r.display == "Thumbnail");
  if (!image->hasFocus()) image->setText(QString::fromStdString(r.image.value_or("")));
  for (auto [check, on] :
       {std::pair{local, r.local}, std::pair{showInWeb, r.showInWeb},
        std::pair{showInTelestrator, r.showInTelestrator}, std::pair{disabled, r.disabled}}) {
    const QSignalBlocker blocker(check);
    check->setChecked(on);
  }
  extraList->clear();
  for (const std::string& k : r.extraKeys) extraList->addItem(QString::fromStdString(k));
}

void ShortcutEditor::toggleCapture() {
  Shortcuts& service = Shortcuts::get();
  // The button's text is the capture state, so the waiting text must be identical here, in
  // captured and in buildGeneral. A second click, with "Press a key..." showing, cancels the
  // capture.
  if (capture->text() != "Click to press a key") {
    service.keyCapture = nullptr;
    capture->setText("Click to press a key");
    capture->setStyleSheet(QString());
    return;
  }
  capture->setText("Press a key...");
  capture->setStyleSheet("background:#FFF4B0;color:#000;border:1px solid #0078D7;");
  // The hook lives in the service and could be called after the window is gone. The button goes
  // with the window and the editor outlives both, so a live button means that `this` is valid too.
  QPointer<QPushButton> button = capture;
  service.keyCapture = [this, button](const std::string& name,
                                      const std::vector<std::string>& modifiers) {
    if (!button) return;
    captured(name, modifiers);
  };
}

void ShortcutEditor::captured(const std::string& name, const std::vector<std::string>& modifiers) {
  // A gamepad control leaves the hook armed; the capture is over, so the
  // next key typed elsewhere in the dialog must not rebind the shortcut.
  Shortcuts::get().keyCapture = nullptr;
  capture->setText("Click to press a key");
  capture->setStyleSheet(QString());
  // The captured modifiers replace the old ones, even by an empty list: pressing F5 alone clears
  // an earlier Ctrl.
  draft.record.modifiers = modifiers;
  static const std::string kButton = "JoystickButtonDown:";
  // "JoystickButtonDown:4" is split by foundKey, since the record takes the bare key and the draft
  // the number 4. If the number cannot be read, the draft keeps its previous button.
  if (name.rfind(kButton, 0) == 0) {
    const FoundControl found = foundKey(name, modifiers);
    draft.record.key = found.key;
    if (found.button) draft.gamepadButton = *found.button;
  } else {
    draft.record.key = name;
  }
  refresh();
}

void ShortcutEditor::find() {
  const std::optional<FoundControl> found = findControl(window, false);
  // A cancelled dialog leaves the draft as it was.
  if (!found) return;
  draft.record.key = found->key;
  draft.record.modifiers = found->modifiers;
  // A captured key carries no MIDI data, so the draft's MIDI values stay and show again if a MIDI
  // key is chosen later.
  if (found->midi) {
    draft.midiChannel = found->midi->channel;
    draft.midiNote = found->midi->note;
    draft.midiType = found->midi->type;
  }
  if (found->button) draft.gamepadButton = *found->button;
  refresh();
}

void ShortcutEditor::chooseFunction() {
  const std::string name = pickFunction(window, draft.record.fn);
  // An empty name means that the picker was cancelled, so the current function stays.
  if (name.empty()) return;
  draft.record.fn = name;
  refresh();
}

void ShortcutEditor::showPresets() {
  QMenu menu(window);
  for (int minutes : kCountdownMinutes) {
    QAction* action =
        menu.addAction(QString("%1 min  (%2)").arg(minutes).arg(countdownClock(minutes)));
    // The action carries the minutes, so the choice is read back as a number and not parsed from
    // the label.
    action->setData(minutes);
  }
  QAction* chosen = runMenu(menu, presets->mapToGlobal(QPoint(0, presets->height())));
  if (!chosen) return;
  const int minutes = chosen->data().toInt();
  draft.record.value = countdownClock(minutes).toStdString();
  // The 30 minute preset sets the value "00:30:00" and, on a shortcut without a title, the title
  // "Countdown 30 min". An existing title is kept, even one that an earlier preset put there.
  if (draft.record.title.empty())
    draft.record.title = QString("Countdown %1 min").arg(minutes).toStdString();
  refresh();
}

void ShortcutEditor::chooseColour() {
  // The brv:: is needed: inside this method the plain name finds the member function, not the
  // dialog helper.
  const QColor chosen = brv::chooseColour(
      window, QColor(QString::fromStdString(draft.record.colour.value_or(kDefaultColour))),
      "Button colour");
  if (!chosen.isValid()) return;
  // HexRgb leaves out the alpha part, so the stored form is "#RRGGBB" in capitals, like
  // kDefaultColour.
  draft.record.colour = chosen.name(QColor::HexRgb).toUpper().toStdString();
  refresh();
}

void ShortcutEditor::chooseImage() {
  const QString path =
      chooseOpenFile(window, "Select Image", QString(), "Images (*.png *.jpg *.jpeg *.bmp *.gif)");
  if (path.isEmpty()) return;
  draft.record.image = path.toStdString();
  refresh();
}

// Both checks return with the window still open and the draft unchanged, so the operator can
// correct the entry. The missing function is handled first, as the value check depends on the
// function.
void ShortcutEditor::save() {
  if (draft.record.fn.empty()) {
    showError("Please select a Function.", "Add Shortcut");
    return;
  }
  // A Value its function would refuse when the key is pressed is refused
  // here, in the function's words.
  if (const std::string why = storedValueRefusal(draft.record.fn, draft.record.value);
      !why.empty()) {
    showError(QString::fromStdString(draft.record.fn + ": " + why), window->windowTitle());
    return;
  }
  // Storing comes before accept, which ends the runModal call in openShortcutEditor.
  storeShortcut(savedShortcut(draft, store), store);
  window->accept();
}

}  // namespace

void openShortcutEditor(const std::string& id) {
  Store& store = Store::get();
  // Declared before the window so that it is destroyed after it: the lambdas connected to the
  // window's widgets point to the editor.
  ShortcutEditor editor(store);
  // Needed before the window is made, because `found` chooses between the titles "Edit Shortcut"
  // and "Add Shortcut".
  editor.draft = openShortcutDraft(store.settings.shortcuts, id, store);
  // The form's widths leave room for the tab column at 700: no page
  // scrolls sideways.
  TabbedWindow window(editor.draft.found ? "Edit Shortcut" : "Add Shortcut", 700, 600,
                      editorParent(), false, true);
  editor.window = &window;
  window.addPage("General", editor.buildGeneral());
  window.addPage("Advanced", editor.buildAdvanced());
  Btn* ok = window.addFooterButton("OK", true);
  Btn* cancel = window.addFooterButton("Cancel");
  QObject::connect(ok, &QPushButton::clicked, &window, [&editor] { editor.save(); });
  QObject::connect(cancel, &QPushButton::clicked, &window, &QDialog::reject);
  editor.refreshers.push_back([&editor] { editor.fill(); });
  // This first refresh puts the draft's values into the form; the build methods create the widgets
  // without them.
  editor.refresh();
  runModal(window);
  // A window closed while it waits for a key would otherwise leave its hook set in the service.
  Shortcuts::get().keyCapture = nullptr;
}

}  // namespace brv
