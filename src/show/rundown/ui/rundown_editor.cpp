// The Rundown window's editor of the selected segment: the panel, its
// refresh from the rundown, the step cards and what each control writes.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "engine/catalog/function_catalog.h"
#include "show/rundown/rundown.h"
#include "show/rundown/rundown_texts.h"
#include "show/rundown/ui/rundown_window.h"
#include "show/rundown/ui/show_widgets.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/toast.h"

namespace brv::show {

namespace {

QLabel* sectionHeading(const QString& text) {
  auto* label = new QLabel(text);
  label->setStyleSheet("color:#FFFFFF;font-weight:700;font-size:12px;padding-top:4px;");
  return label;
}

// The form comes back without a parent; the layout it is added to takes it over. The same goes for
// the rows from tightRow.
QFormLayout* form() {
  auto* f = new QFormLayout;
  f->setVerticalSpacing(6);
  f->setHorizontalSpacing(8);
  f->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  return f;
}

QHBoxLayout* tightRow(int spacing) {
  auto* r = new QHBoxLayout;
  r->setSpacing(spacing);
  r->setContentsMargins(0, 0, 0, 0);
  return r;
}

// Shows a stored text without disturbing the user. A field with the focus is left alone, so a
// refresh during typing does not overwrite it, and an equal text is not set again, which would
// move the cursor. The earlier blocking state is put back rather than simply cleared.
void syncLineEdit(QLineEdit* edit, const QString& text) {
  if (edit->hasFocus() || edit->text() == text) return;
  const bool blocked = edit->blockSignals(true);
  edit->setText(text);
  edit->blockSignals(blocked);
}

}  // namespace

// Builds the widgets and stores them in the window's members, but connects nothing. connectEditor
// uses those members, so it has to run after this, and refreshEditor fills them in.
QWidget* RundownWindow::buildEditor() {
  auto* panel = new QWidget;
  auto* v = new QVBoxLayout(panel);
  v->setContentsMargins(10, 8, 10, 10);
  v->setSpacing(6);
  editorBox = new QWidget;
  auto* e = new QVBoxLayout(editorBox);
  e->setContentsMargins(0, 0, 0, 0);
  e->setSpacing(6);

  heading = sectionHeading("Segment");
  e->addWidget(heading);
  QFormLayout* f1 = form();
  nameEdit = new QLineEdit;
  f1->addRow("Name", nameEdit);
  auto* durationRow = tightRow(8);
  durationEdit = new QLineEdit;
  durationEdit->setFixedWidth(80);
  durationEdit->setPlaceholderText("mm:ss");
  durationEdit->setToolTip("Planned duration: mm:ss, h:mm:ss or seconds (0 = open ended)");
  autoCheck = new QCheckBox("Auto-advance");
  autoCheck->setToolTip("Go to the next segment automatically when the planned duration has elapsed");
  durationRow->addWidget(durationEdit);
  durationRow->addWidget(autoCheck);
  durationRow->addStretch();
  f1->addRow("Duration", durationRow);
  colourBtn = new Btn("Colour");
  colourBtn->setFixedWidth(110);
  f1->addRow("Colour", colourBtn);
  notesEdit = new QPlainTextEdit;
  notesEdit->setFixedHeight(74);
  notesEdit->setPlaceholderText("Notes for the presenter / floor manager");
  notesEdit->installEventFilter(this);
  f1->addRow("Notes", notesEdit);
  e->addLayout(f1);

  e->addWidget(sectionHeading("On Go"));
  QFormLayout* f2 = form();
  inputCombo = new QComboBox;
  inputCombo->setToolTip("Input sent to the Output when the segment goes on air");
  f2->addRow("Input", inputCombo);
  auto* transitionRow = tightRow(6);
  transitionCombo = new QComboBox;
  // The label is what the user sees; the item's data holds the value that is stored in the segment
  // and looked up again by refreshEditor.
  for (const TransitionChoice& c : transitionChoices())
    transitionCombo->addItem(c.label, QString::fromStdString(c.value));
  transitionMs = new QSpinBox;
  transitionMs->setRange(0, 10000);
  transitionMs->setSingleStep(100);
  transitionMs->setSuffix(" ms");
  transitionMs->setFixedWidth(84);
  transitionRow->addWidget(transitionCombo, 1);
  transitionRow->addWidget(transitionMs);
  f2->addRow("Transition", transitionRow);
  auto* overlayRow = tightRow(6);
  overlayCombo = new QComboBox;
  overlayCombo->setFixedWidth(96);
  // The overlay number travels as item data, with 0 for none. refreshEditor enables the overlay's
  // input and take-out box from 1 upwards.
  overlayCombo->addItem("None", 0);
  for (int i = 1; i <= 8; ++i) overlayCombo->addItem(QStringLiteral("Overlay %1").arg(i), i);
  overlayInputCombo = new QComboBox;
  overlayRow->addWidget(overlayCombo);
  overlayRow->addWidget(overlayInputCombo, 1);
  f2->addRow("Overlay", overlayRow);
  overlayOutCheck = new QCheckBox("Take the overlay out when the segment ends");
  f2->addRow("", overlayOutCheck);
  e->addLayout(f2);

  auto* stepsHead = tightRow(6);
  stepsHead->addWidget(sectionHeading("Extra Steps"));
  stepsHead->addStretch();
  addStepBtn = new Btn("Add Step", "Add a function run when the segment goes on air");
  addStepBtn->setIcon(icon("plus", QColor("#D8DADD"), 16));
  stepsHead->addWidget(addStepBtn);
  e->addLayout(stepsHead);
  stepsBox = new QWidget;
  stepsLayout = new QVBoxLayout(stepsBox);
  stepsLayout->setContentsMargins(0, 0, 0, 0);
  stepsLayout->setSpacing(4);
  e->addWidget(stepsBox);
  stepsHint = new QLabel(QStringLiteral(
      "Functions run when the segment goes on air (Input \u00B7 Value \u00B7 delay after Go)."));
  stepsHint->setWordWrap(true);
  stepsHint->setStyleSheet("color:#7F8890;");
  e->addWidget(stepsHint);
  auto* runRow = tightRow(6);
  runRow->setContentsMargins(0, 6, 0, 0);
  putOnAirBtn = new Btn("Put On Air", "Jump to this segment (same as double-clicking the row)");
  runActionsBtn =
      new Btn("Run Actions Now", "Run this segment's actions without changing the show state (rehearsal)");
  makeLocalBtn =
      new Btn("Make Local",
              "This segment came from a remote caller: its input change, overlay and steps run "
              "as that caller's calls would. Make Local lets them run as yours.");
  // Stays hidden until refreshEditor finds a selected segment whose origin is remote.
  makeLocalBtn->hide();
  runRow->addWidget(putOnAirBtn);
  runRow->addWidget(runActionsBtn);
  runRow->addWidget(makeLocalBtn);
  runRow->addStretch();
  e->addLayout(runRow);
  v->addWidget(editorBox);
  // The stretch and the hint below it share the panel with editorBox, which stays in place without
  // a selection: refreshEditor disables its controls and shows the hint.
  v->addStretch();
  emptyHint = new QLabel("Select a segment to edit it.");
  emptyHint->setStyleSheet("color:#7F8890;");
  emptyHint->setAlignment(Qt::AlignCenter);
  v->addWidget(emptyHint);
  return panel;
}

// Wires each control to a change of the selected segment, in most cases through editSelected. The
// combo boxes use activated, which fires for a user's pick and not when code changes the index.
// The check boxes and the spin box report changes made by code too, which is why refreshEditor
// blocks their signals while it fills them.
void RundownWindow::connectEditor() {
  connect(nameEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    const Rundown& rd = Rundown::get();
    const int index = rd.indexOf(selectedId);
    if (index < 0) return;
    // Remembers the name as it stood when this round of typing began, together with the segment's
    // id. Typing in another segment finds a different id and takes a fresh copy.
    if (!nameBefore || nameBefore->first != selectedId)
      nameBefore.emplace(selectedId, rd.data.segments[index].name);
    // A blank field never becomes the name. If "Intro" is cleared to type "Outro", the segment
    // goes back to "Intro" while the field is empty and takes "O", "Ou" and so on as they are
    // typed. The trimming serves this test alone; the name is stored as typed.
    const std::string name = text.trimmed().isEmpty() ? nameBefore->second : text.toStdString();
    if (rd.data.segments[index].name != name) editSelected([&](Segment& s) { s.name = name; });
  });
  // Ends the round of typing, so that the next one remembers the name afresh. A field left blank
  // is filled again with the name the segment kept, or emptied if the segment is gone.
  connect(nameEdit, &QLineEdit::editingFinished, this, [this] {
    nameBefore.reset();
    if (!nameEdit->text().trimmed().isEmpty()) return;
    const Rundown& rd = Rundown::get();
    const int index = rd.indexOf(selectedId);
    const QSignalBlocker blocker(nameEdit);
    nameEdit->setText(index < 0 ? QString() : QString::fromStdString(rd.data.segments[index].name));
  });
  connect(durationEdit, &QLineEdit::editingFinished, this, [this] { commitDuration(); });
  connect(autoCheck, &QCheckBox::toggled, this,
          [this](bool on) { editSelected([on](Segment& s) { s.autoAdvance = on; }); });
  connect(notesEdit, &QPlainTextEdit::textChanged, this, [this] {
    // Notes are written after a pause, not at each key. The segment's id is noted now, because the
    // selection may have moved on by the time flushNotes writes; each further key restarts the
    // timer.
    notesFor = selectedId;
    notesTimer.start();
  });
  connect(colourBtn, &QPushButton::clicked, this, [this] { colourMenu(); });
  connect(inputCombo, qOverload<int>(&QComboBox::activated), this, [this](int) {
    const std::string key = inputCombo->currentData().toString().toStdString();
    editSelected([&](Segment& s) { s.input = key; });
  });
  connect(transitionCombo, qOverload<int>(&QComboBox::activated), this, [this](int) {
    const std::string value = transitionCombo->currentData().toString().toStdString();
    editSelected([&](Segment& s) { s.transition = value; });
  });
  // valueChanged also fires while a number is being typed, so intermediate values reach the
  // segment as well.
  connect(transitionMs, qOverload<int>(&QSpinBox::valueChanged), this,
          [this](int v) { editSelected([v](Segment& s) { s.transitionDuration = v; }); });
  // By the item's number: one added for a stored overlay the list does not
  // know keeps it.
  connect(overlayCombo, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    const int overlay = overlayCombo->itemData(index).toInt();
    editSelected([overlay](Segment& s) { s.overlay = overlay; });
  });
  connect(overlayInputCombo, qOverload<int>(&QComboBox::activated), this, [this](int) {
    const std::string key = overlayInputCombo->currentData().toString().toStdString();
    editSelected([&](Segment& s) { s.overlayInput = key; });
  });
  connect(overlayOutCheck, &QCheckBox::toggled, this,
          [this](bool on) { editSelected([on](Segment& s) { s.overlayOut = on; }); });
  // Adds a default step at the end. The changed number of steps makes the next refreshEditor build
  // the cards again, with one for the new step.
  connect(addStepBtn, &QPushButton::clicked, this,
          [this] { editSelected([](Segment& s) { s.steps.push_back(Step{}); }); });
  connect(runActionsBtn, &QPushButton::clicked, this, [this] { runActionsNow(); });
  connect(putOnAirBtn, &QPushButton::clicked, this, [this] { putOnAir(); });
  // Changes the segment's origin and nothing else. The button goes away at the next refresh, since
  // the origin is then no longer remote.
  connect(makeLocalBtn, &QPushButton::clicked, this,
          [this] { editSelected([](Segment& s) { s.origin = CallOrigin::Local; }); });
}

// Writes notes that are still waiting for the timer. It reads the text from the field itself, so
// it must run before the field is filled with another segment's notes; otherwise those would be
// stored under the id in notesFor.
void RundownWindow::flushNotes() {
  // An inactive timer means that nothing is waiting, which makes extra calls harmless.
  if (!notesTimer.isActive()) return;
  notesTimer.stop();
  const std::string id = notesFor;
  const std::string text = notesEdit->toPlainText().toStdString();
  // The id is empty when the text changed with no segment selected, and there is then nowhere to
  // write it.
  if (id.empty()) return;
  Rundown::get().editSegments(id, [&text](Segment& s) { s.notes = text; });
}

// Brings the panel in line with the selected segment. Signals are blocked around controls that
// would otherwise report the filling as a user's edit and write it back. Fields in use, meaning
// those with the focus or an open list, keep what the user is doing.
void RundownWindow::refreshEditor() {
  const Rundown& rd = Rundown::get();
  const int index = rd.indexOf(selectedId);
  const bool has = index >= 0;
  for (QWidget* w : std::initializer_list<QWidget*>{
           nameEdit, durationEdit, autoCheck, colourBtn, notesEdit, inputCombo, transitionCombo,
           transitionMs, overlayCombo, overlayInputCombo, overlayOutCheck, addStepBtn,
           runActionsBtn, putOnAirBtn})
    w->setEnabled(has);
  emptyHint->setVisible(!has);
  makeLocalBtn->setVisible(has && rd.data.segments[index].origin.remote());
  stepsBox->setVisible(has);
  stepsHint->setVisible(has);
  if (!has) {
    heading->setText("Segment");
    // Forgets which segment's cards were shown. Without this, selecting the same segment again
    // would match the id and count below and leave its steps empty.
    stepsShownFor.clear();
    rebuildSteps();
    return;
  }
  const Segment& s = rd.data.segments[index];
  heading->setText(QStringLiteral("Segment %1").arg(index + 1));
  syncLineEdit(nameEdit, QString::fromStdString(s.name));
  // Segments hold seconds while fmtDuration takes milliseconds, so 90 becomes 90000.
  syncLineEdit(durationEdit, fmtDuration(s.duration * 1000.0, false));
  // Setting the text resets the cursor and would raise textChanged, which starts the notes timer,
  // hence the check for a difference and the blocked signals.
  if (!notesEdit->hasFocus() && notesEdit->toPlainText() != QString::fromStdString(s.notes)) {
    const bool blocked = notesEdit->blockSignals(true);
    notesEdit->setPlainText(QString::fromStdString(s.notes));
    notesEdit->blockSignals(blocked);
  }
  {
    const bool blocked = autoCheck->blockSignals(true);
    autoCheck->setChecked(s.autoAdvance);
    autoCheck->blockSignals(blocked);
  }
  const QString colour = QString::fromStdString(s.colour);
  colourBtn->setIcon(colourSwatch(colour));
  // The caption falls back in steps: "None" for no colour, the stored text for a custom one, and
  // the name for one from the list. Case is ignored, so "#aabbcc" would match a listed "#AABBCC".
  QString caption = colour.isEmpty() ? QStringLiteral("None") : colour;
  for (const auto& [name, value] : segmentColours())
    if (!value.isEmpty() && value.compare(colour, Qt::CaseInsensitive) == 0) caption = name;
  colourBtn->setText(caption);

  // An open list is not refilled, because its entries would change under the pointer while the
  // user is choosing.
  if (!inputCombo->view()->isVisible()) fillInputs(inputCombo, s.input, "(none)");
  if (!overlayInputCombo->view()->isVisible()) fillInputs(overlayInputCombo, s.overlayInput, "(none)");
  inputsSig = inputsSignature();

  {
    const bool blocked = transitionCombo->blockSignals(true);
    selectStoredValue(transitionCombo, QString::fromStdString(s.transition));
    transitionCombo->blockSignals(blocked);
  }
  transitionCombo->setEnabled(!s.input.empty());
  // A transition needs an input to go to, and its length counts just for transitions that take
  // one. With no input both controls are disabled, though the stored values stay in the segment.
  transitionMs->setEnabled(!s.input.empty() && takesDuration(s.transition));
  if (!transitionMs->hasFocus()) {
    const bool blocked = transitionMs->blockSignals(true);
    // The box holds 0 to 10000, so a longer stored duration shows as 10000. With the signals
    // blocked, that limit is not written back to the segment.
    transitionMs->setValue(static_cast<int>(s.transitionDuration));
    transitionMs->blockSignals(blocked);
  }
  {
    const bool blocked = overlayCombo->blockSignals(true);
    // The label is for a stored overlay beyond the eight in the list: 12 would be shown as
    // "Overlay 12".
    selectStoredValue(overlayCombo, s.overlay, QStringLiteral("Overlay %1").arg(s.overlay));
    overlayCombo->blockSignals(blocked);
  }
  overlayInputCombo->setEnabled(s.overlay >= 1);
  overlayOutCheck->setEnabled(s.overlay >= 1);
  {
    const bool blocked = overlayOutCheck->blockSignals(true);
    overlayOutCheck->setChecked(s.overlayOut);
    overlayOutCheck->blockSignals(blocked);
  }
  // The cards are built again when another segment is selected or the number of steps has changed,
  // not on every refresh. Rebuilding destroys the fields, and a user typing a step's value would
  // lose the focus and the cursor at each key.
  if (stepsShownFor != s.id || stepsShownCount != static_cast<int>(s.steps.size())) {
    stepsShownFor = s.id;
    stepsShownCount = static_cast<int>(s.steps.size());
    rebuildSteps();
  }
}

// Throws away the cards and builds one for each step of the selected segment. With no segment the
// box stays empty; with no steps it holds a short note.
void RundownWindow::rebuildSteps() {
  while (QLayoutItem* item = stepsLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      // Deletion is put off to the event loop, because a rebuild can be set off from a card's own
      // signal, such as its remove button, and deleting the sender at that point would crash.
      // Hiding it first takes it off the screen at once.
      w->deleteLater();
    }
    // takeAt hands the layout item over to the caller, and deleting the item does not delete its
    // widget.
    delete item;
  }
  const Rundown& rd = Rundown::get();
  const int index = rd.indexOf(selectedId);
  if (index < 0) return;
  // A copy, so that building the cards does not depend on the rundown's own list staying put.
  const std::vector<Step> steps = rd.data.segments[index].steps;
  if (steps.empty()) {
    auto* none = new QLabel("No extra steps.");
    none->setStyleSheet("color:#7F8890;");
    stepsLayout->addWidget(none);
    return;
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    auto* card = new QWidget;
    card->setObjectName("stepCard");
    card->setStyleSheet("#stepCard{background:#171B20;border:1px solid #2C333B;}");
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(6, 5, 6, 6);
    v->setSpacing(4);
    auto* first = tightRow(4);
    auto* number = new QLabel(QString::number(i + 1));
    number->setStyleSheet("color:#7F8890;");
    number->setFixedWidth(12);
    QComboBox* fn = functionCombo();
    // The function, input, value and delay are filled in before their signals are connected
    // further down, so building a card writes nothing to the segment.
    fn->setCurrentText(QString::fromStdString(step.function));
    fn->setMinimumWidth(80);
    auto* remove = new Btn(QStringLiteral("\u2715"), "Remove this step");
    remove->setFixedWidth(24);
    first->addWidget(number);
    first->addWidget(fn, 1);
    first->addWidget(remove);
    auto* second = tightRow(4);
    second->addSpacing(16);
    auto* input = new QComboBox;
    // The input is stored under the key in the item's data; the handler below reads that and not
    // the text shown.
    fillInputs(input, step.input, "(no input)");
    input->setMinimumWidth(60);
    auto* value = new QLineEdit(QString::fromStdString(step.value));
    value->setPlaceholderText("Value");
    value->setFixedWidth(70);
    auto* delay = new QSpinBox;
    // The delay runs from Go in milliseconds, up to 3600000, which is one hour.
    delay->setRange(0, 3600000);
    delay->setSingleStep(500);
    delay->setSuffix(" ms");
    delay->setValue(step.delay);
    delay->setFixedWidth(84);
    delay->setToolTip("Delay after Go (ms)");
    second->addWidget(input, 1);
    second->addWidget(value);
    second->addWidget(delay);
    v->addLayout(first);
    v->addLayout(second);
    stepsLayout->addWidget(card);

    // The card knows its step by position. That holds because adding or removing a step changes
    // the count, and refreshEditor then builds all the cards again with new positions.
    const std::size_t at = i;
    const auto editStep = [this, at](const std::function<void(std::vector<Step>&)>& change) {
      editSelected([&](Segment& s) {
        // Guards against a card that has outlived its step: after the third step is removed, a
        // late signal from position 2 finds two steps and does nothing. The handlers can therefore
        // index with at unchecked.
        if (at < s.steps.size()) change(s.steps);
      });
    };
    // The card is the context object of these connections, so they end when it is deleted. The
    // typed name is trimmed and passed through canonicalFunction before it is stored.
    connect(fn, &QComboBox::currentTextChanged, card, [editStep, at](const QString& text) {
      const std::string name = canonicalFunction(text.trimmed().toStdString());
      editStep([&](std::vector<Step>& st) { st[at].function = name; });
    });
    connect(input, qOverload<int>(&QComboBox::activated), card, [editStep, at, input](int) {
      const std::string key = input->currentData().toString().toStdString();
      editStep([&](std::vector<Step>& st) { st[at].input = key; });
    });
    // A Value the step's function would refuse when the segment goes on air
    // is never kept, nor a prefix of it read on the way: the step keeps the
    // value it had when this round of typing began, and the field says why
    // and shows that value again once the typing ends.
    const auto storedStep = [this, at]() -> const Step* {
      const Rundown& rd = Rundown::get();
      const int index = rd.indexOf(selectedId);
      if (index < 0 || at >= rd.data.segments[index].steps.size()) return nullptr;
      return &rd.data.segments[index].steps[at];
    };
    // Shared by the two handlers below: the first sets it and the second clears it. Empty means
    // that no round of typing is under way. The shared pointer keeps it alive as long as either
    // connection exists.
    auto valueBefore = std::make_shared<std::optional<std::string>>();
    connect(value, &QLineEdit::textEdited, card,
            [editStep, at, storedStep, valueBefore](const QString& text) {
              const Step* stored = storedStep();
              if (!stored) return;
              // Taken at the first key of the round, before anything is written, so it is the
              // value from before the typing.
              if (!*valueBefore) *valueBefore = stored->value;
              const std::string typed = text.toStdString();
              // An empty refusal means that the function accepts the text. If the step held "50"
              // and the typing passes through an accepted "7" to a refused "7x", the step goes to
              // "7" and then back to "50", not staying at "7".
              const std::string kept =
                  storedValueRefusal(stored->function, typed).empty() ? typed : **valueBefore;
              if (stored->value != kept)
                editStep([&](std::vector<Step>& st) { st[at].value = kept; });
            });
    connect(value, &QLineEdit::editingFinished, card, [value, storedStep, valueBefore] {
      // Cleared before the checks, so that the next round starts afresh even if the step is gone
      // or the text is accepted.
      valueBefore->reset();
      const Step* stored = storedStep();
      if (!stored) return;
      const std::string why = storedValueRefusal(stored->function, value->text().toStdString());
      if (why.empty()) return;
      showFieldToast(QString::fromStdString(stored->function + ": " + why), 3000, value);
      // The refused text is replaced by the stored one with signals blocked, so putting it back
      // does not count as another change.
      const QSignalBlocker blocker(value);
      value->setText(QString::fromStdString(stored->value));
    });
    connect(delay, qOverload<int>(&QSpinBox::valueChanged), card,
            [editStep, at](int ms) { editStep([&](std::vector<Step>& st) { st[at].delay = ms; }); });
    connect(remove, &QPushButton::clicked, card, [editStep, at] {
      // Erasing moves the later steps up: of three, removing position 1 leaves the old third step
      // at position 1. The cards still carry the old positions until they are rebuilt.
      editStep([&](std::vector<Step>& st) { st.erase(st.begin() + static_cast<long>(at)); });
    });
  }
}

// Takes the typed duration when editing ends. A negative result from typedDuration means that the
// text was refused, and the segment is then left unchanged; 0 is accepted and means open ended.
void RundownWindow::commitDuration() {
  const QString text = durationEdit->text();
  const double seconds = typedDuration(text);
  if (seconds < 0) {
    // The field shows the duration the segment keeps again, selected and
    // with the focus, so that typing replaces it; the reason shows beside it.
    const Rundown& rd = Rundown::get();
    const int index = rd.indexOf(selectedId);
    const bool blocked = durationEdit->blockSignals(true);
    durationEdit->setText(
        index < 0 ? QString() : fmtDuration(rd.data.segments[index].duration * 1000.0, false));
    durationEdit->selectAll();
    durationEdit->blockSignals(blocked);
    showFieldToast(kRefusedDuration, 2500, durationEdit);
    return;
  }
  editSelected([seconds](Segment& s) { s.duration = seconds; });
  // The field is rewritten here in the standard form. Pressing Return leaves the focus in it, and
  // syncLineEdit skips a field with the focus, so a refresh alone would leave the text as typed.
  const bool blocked = durationEdit->blockSignals(true);
  durationEdit->setText(fmtDuration(seconds * 1000.0, false));
  durationEdit->blockSignals(blocked);
}

void RundownWindow::colourMenu() {
  QMenu menu(this);
  for (const auto& [name, value] : segmentColours()) {
    QAction* a = menu.addAction(colourSwatch(value), name);
    // A copy of its own for the handler: a structured binding can't be captured by a lambda before
    // C++20, and the handler runs after this pass of the loop has ended.
    const QString v = value;
    connect(a, &QAction::triggered, this,
            [this, v] { editSelected([&](Segment& s) { s.colour = v.toStdString(); }); });
  }
  menu.addSeparator();
  QAction* custom = menu.addAction(QStringLiteral("Custom\u2026"));
  connect(custom, &QAction::triggered, this, [this] {
    // The segment is looked up when the entry is chosen, since it may have gone while the menu was
    // open.
    const int index = Rundown::get().indexOf(selectedId);
    if (index < 0) return;
    QColor start(QString::fromStdString(Rundown::get().data.segments[index].colour));
    // A segment without a usable colour opens the dialog on a default blue.
    if (!start.isValid()) start = QColor("#1F5FAD");
    const QColor chosen = chooseColour(this, start, "Segment Colour");
    // An invalid colour is how a cancelled dialog shows, and the segment then keeps its colour.
    if (!chosen.isValid()) return;
    // Stored as "#RRGGBB" in capitals, without any transparency.
    const std::string text = chosen.name(QColor::HexRgb).toUpper().toStdString();
    editSelected([&](Segment& s) { s.colour = text; });
  });
  runMenu(menu, colourBtn->mapToGlobal(QPoint(0, colourBtn->height())));
}

// Runs the selected segment's actions and reports either the errors or the segment's number,
// counted from 1. It does not put the segment on air.
void RundownWindow::runActionsNow() {
  const int index = Rundown::get().indexOf(selectedId);
  if (index < 0) return;
  std::string errors;
  Rundown::get().runActions(index, &errors);
  showToast(errors.empty() ? QStringLiteral("Ran the actions of segment %1").arg(index + 1)
                           : QString::fromStdString(errors),
            2500);
}

void RundownWindow::putOnAir() {
  const int index = Rundown::get().indexOf(selectedId);
  if (index < 0) return;
  // The function counts from 1, so the first segment, index 0, is sent as "1".
  runFunction("RundownSelect", std::to_string(index + 1));
}

}  // namespace brv::show
