/*
 * Edits one deck button in a form that works on its own copy until Apply or OK. The window
 * remembers the page and button index rather than a pointer, and looks the button up again
 * whenever it stores. The widgets hold the edited state: formActions and formButton read them
 * back, and the preview, the test run and apply are fed from those. A snapshot taken at opening
 * lets apply notice that the stored button has changed meanwhile. One editor exists at a time,
 * tracked by a guarded pointer.
 */
#include "control/deck/ui/deck_editor.h"

#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/store.h"
#include "control/deck/deck_paint.h"
#include "control/deck/ui/deck_window.h"
#include "engine/catalog/function_catalog.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/main_window.h"

namespace brv {

namespace {

// QPointer becomes null by itself when the window is destroyed, so a closed and deleted editor
// leaves no dangling pointer here.
QPointer<DeckButtonEditor> gEditor;

const char* const kSwatches[] = {"#293038", "#1A3C75", "#0A4F8F", "#006400",
                                 "#8B0000", "#B35C00", "#5A3E8A", "#404B56"};

QLabel* caption(const QString& text) { return new QLabel(text); }

QLabel* section(const QString& text) {
  auto* label = new QLabel(text);
  label->setStyleSheet(QStringLiteral("font-weight:600;color:#fff;margin-top:6px;"));
  return label;
}

// An editable list of the production's inputs, showing `reference`.
QComboBox* inputPicker(const std::string& reference) {
  auto* box = new QComboBox;
  box->setEditable(true);
  box->addItem(QString());
  Store& store = Store::get();
  for (const InputState& in : std::as_const(store.production.inputs))
    box->addItem(QStringLiteral("%1 - %2").arg(in.number).arg(QString::fromStdString(in.title)));
  // Only a reference that is exactly the input's number is expanded, say "3" to "3 - Camera".
  // Other references that resolve stay as written, so that reading the form back does not turn
  // them into numbers.
  QString shown = QString::fromStdString(reference);
  if (!reference.empty())
    if (const InputState* in = std::as_const(store).resolve(reference);
        in && std::to_string(in->number) == reference)
      shown = QStringLiteral("%1 - %2").arg(in->number).arg(QString::fromStdString(in->title));
  box->setCurrentText(shown);
  return box;
}

QString colourName(const std::string& text, const QColor& fallback) {
  return deckColour(text, fallback).name();
}

}  // namespace

// The inverse of the picker's display text: "3 - Camera" gives "3", and text without the leading
// number and dash is kept, trimmed, as a reference typed by hand.
std::string deckPickerValue(const QString& text) {
  static const QRegularExpression numbered(QStringLiteral("^(\\d+) - "));
  const QRegularExpressionMatch m = numbered.match(text);
  if (m.hasMatch()) return m.captured(1).toStdString();
  return text.trimmed().toStdString();
}

DeckPreview::DeckPreview(QWidget* parent) : QWidget(parent) { setFixedSize(132, 84); }

void DeckPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor("#101317"));
  // The 6 px margin leaves a 120 by 72 button. Tally and light are passed as off, so the preview
  // shows the plain look whatever the production is doing.
  paintDeckButton(painter, QRectF(rect()).adjusted(6, 6, -6, -6), button, Deck::get().label(button), 0,
                  false, false, false, 0, false);
}

DeckButtonEditor* deckButtonEditor() { return gEditor.data(); }

void openDeckButtonEditor(int page, int index) {
  // An editor that is still open is replaced and its unapplied edits are lost. The pointer is read
  // again after close(), and deleting null does nothing if the window is already gone.
  if (gEditor) {
    gEditor->close();
    delete gEditor.data();
  }
  // Looked up after the old editor is gone, so a place without a button closes the old window and
  // opens no new one.
  const DeckButton* b = Deck::get().button(page, index);
  if (!b) return;
  QWidget* parent = buttonDeckWindow();
  if (!parent) parent = MainWindow::instance();
  auto* editor = new DeckButtonEditor(page, index, *b, parent);
  gEditor = editor;
  // Activating the layout first makes the minimum size hint reflect the finished contents; the
  // window then opens at that size or 660 by 520, whichever is larger in each direction.
  editor->layout()->activate();
  editor->resize(editor->minimumSizeHint().expandedTo(QSize(660, 520)));
  editor->show();
}

DeckButtonEditor::DeckButtonEditor(int pageIndex, int buttonIndex, const DeckButton& button, QWidget* parent)
    : Window(QStringLiteral("Deck Button — Page %1, Button %2").arg(pageIndex + 1).arg(buttonIndex + 1), 640, 0,
             parent, true),
      page(pageIndex),
      index(buttonIndex),
      opened(button) {
  for (const FunctionDef& def : functions()) functionNames_ << QString::fromStdString(def.name);
  // Duplicates go before the names feed each row's list and completer, so a function that is
  // catalogued twice is offered once.
  functionNames_.removeDuplicates();
  std::sort(functionNames_.begin(), functionNames_.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });

  // Label and preview.
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  auto* labelColumn = new QVBoxLayout;
  labelColumn->setSpacing(4);
  labelColumn->addWidget(caption(QStringLiteral("Label  (several lines allowed; {title} / {number} = the tally input)")));
  labelEdit = new QPlainTextEdit(QString::fromStdString(button.label));
  labelEdit->setFixedHeight(56);
  labelColumn->addWidget(labelEdit);
  top->addLayout(labelColumn, 1);
  preview = new DeckPreview(nullptr);
  // The preview gets its own copy, so colour picks can change it without touching the stored
  // button.
  preview->button = button;
  top->addWidget(preview, 0, Qt::AlignBottom);
  bodyLayout->addLayout(top);

  // Colours and font size.
  auto* colours = new QHBoxLayout;
  colours->setSpacing(6);
  colours->addWidget(caption(QStringLiteral("Background")));
  bgButton = new QPushButton;
  bgButton->setFixedSize(46, 22);
  // A missing or invalid background is shown as the default colour, and the button keeps that name
  // as its value, so applying writes the default out explicitly. The text colour behaves the same
  // way.
  setColourButton(bgButton, colourName(button.bg, QColor("#293038")));
  colours->addWidget(bgButton);
  for (const char* swatch : kSwatches) {
    auto* s = new QPushButton;
    s->setFixedSize(16, 16);
    s->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid #555;}").arg(swatch));
    s->setToolTip(swatch);
    const QString text = swatch;
    // The text is captured by value, because the handler runs long after this loop has ended.
    connect(s, &QPushButton::clicked, this, [this, text] {
      setColourButton(bgButton, text);
      preview->button.bg = text.toStdString();
      preview->update();
    });
    colours->addWidget(s);
  }
  colours->addSpacing(10);
  colours->addWidget(caption(QStringLiteral("Text")));
  fgButton = new QPushButton;
  fgButton->setFixedSize(46, 22);
  setColourButton(fgButton, colourName(button.fg, Qt::white));
  colours->addWidget(fgButton);
  colours->addSpacing(10);
  colours->addWidget(caption(QStringLiteral("Lit")));
  litButton = new QPushButton;
  litButton->setFixedSize(46, 22);
  litButton->setToolTip(QStringLiteral("Background while the state link is on (Cancel in the colour dialog = Auto)"));
  // Passed on unresolved, unlike the other two colours: an empty text has to survive as Auto.
  setColourButton(litButton, QString::fromStdString(button.lit));
  colours->addWidget(litButton);
  colours->addSpacing(10);
  colours->addWidget(caption(QStringLiteral("Font")));
  fontSize = new QSpinBox;
  // The special text replaces the minimum value, so Auto is stored as 0, which makes the painter
  // fit the size itself.
  fontSize->setRange(0, 72);
  fontSize->setSpecialValueText(QStringLiteral("Auto"));
  fontSize->setFixedWidth(64);
  fontSize->setValue(button.fontSize);
  colours->addWidget(fontSize);
  colours->addStretch();
  bodyLayout->addLayout(colours);
  // The member pointer tells pickColour which field of the preview's button belongs to the clicked
  // colour.
  connect(bgButton, &QPushButton::clicked, this, [this] { pickColour(bgButton, &DeckButton::bg); });
  connect(fgButton, &QPushButton::clicked, this, [this] { pickColour(fgButton, &DeckButton::fg); });
  connect(litButton, &QPushButton::clicked, this, [this] { pickColour(litButton, &DeckButton::lit); });

  // Actions.
  bodyLayout->addWidget(section(QStringLiteral("Actions  (run in order; Delay waits before that action)")));
  table = new QTableWidget(0, 4);
  table->setHorizontalHeaderLabels({"Function", "Input", "Value", "Delay (ms)"});
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(26);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setColumnWidth(0, 190);
  table->setColumnWidth(1, 150);
  table->setColumnWidth(3, 86);
  table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  table->horizontalHeader()->setStretchLastSection(false);
  table->setFixedHeight(150);
  bodyLayout->addWidget(table);
  for (const DeckAction& a : button.actions) addActionRow(a);

  auto* rowButtons = new QHBoxLayout;
  rowButtons->setSpacing(6);
  auto* addRow = new Btn(QStringLiteral("Add Action"));
  auto* removeRow = new Btn(QStringLiteral("Remove"));
  auto* up = new Btn(QStringLiteral("Up"));
  auto* down = new Btn(QStringLiteral("Down"));
  for (Btn* b : {addRow, removeRow, up, down}) rowButtons->addWidget(b);
  rowButtons->addStretch();
  bodyLayout->addLayout(rowButtons);
  connect(addRow, &QPushButton::clicked, this, [this] { addActionRow(DeckAction{}); });
  connect(removeRow, &QPushButton::clicked, this, [this] {
    // currentRow() is -1 when no row is current, and then nothing is removed.
    if (table->currentRow() >= 0) table->removeRow(table->currentRow());
  });
  connect(up, &QPushButton::clicked, this, [this] { moveRow(-1); });
  connect(down, &QPushButton::clicked, this, [this] { moveRow(1); });

  // Lights.
  bodyLayout->addWidget(section(QStringLiteral("Lights")));
  auto* lights = new QHBoxLayout;
  lights->setSpacing(6);
  lights->addWidget(caption(QStringLiteral("Tally Input")));
  tallyPicker = inputPicker(button.tally);
  tallyPicker->setMinimumWidth(170);
  lights->addWidget(tallyPicker);
  lights->addSpacing(12);
  lights->addWidget(caption(QStringLiteral("Light with")));
  stateList = new QComboBox;
  // Stays at the first entry when no known state matches the button's id.
  int selected = 0;
  for (const auto& [id, name] : deckStates()) {
    if (id == button.state) selected = stateList->count();
    stateList->addItem(QString::fromStdString(name), QString::fromStdString(id));
  }
  stateList->setCurrentIndex(selected);
  lights->addWidget(stateList);
  stateInputPicker = inputPicker(button.stateInput);
  stateInputPicker->setMinimumWidth(150);
  lights->addWidget(stateInputPicker);
  lights->addStretch();
  bodyLayout->addLayout(lights);
  auto* note = new QLabel(QStringLiteral(
      "Tally: red = input on Program, green border = in Preview. Lit: brighter colour + amber border."));
  note->setStyleSheet(QStringLiteral("color:#8C949C;"));
  bodyLayout->addWidget(note);
  bodyLayout->addStretch();
  // Called once by hand because the signal is connected after the list has been filled. The
  // preview's signals are connected this late too, so filling the form does not rebuild the
  // preview again and again.
  updateStateInput();
  connect(stateList, &QComboBox::currentIndexChanged, this, [this] { updateStateInput(); });
  connect(labelEdit, &QPlainTextEdit::textChanged, this, [this] { rebuildPreview(); });
  connect(fontSize, &QSpinBox::valueChanged, this, [this] { rebuildPreview(); });
  connect(tallyPicker, &QComboBox::currentTextChanged, this, [this] { rebuildPreview(); });

  // Footer.
  Btn* testButton = addFooterButton(QStringLiteral("Test"), false, true);
  testButton->setToolTip(QStringLiteral("Run these actions now (without saving)"));
  Btn* clearButton = addFooterButton(QStringLiteral("Clear"), false, true);
  Btn* ok = addFooterButton(QStringLiteral("OK"), true);
  Btn* applyButton = addFooterButton(QStringLiteral("Apply"));
  Btn* cancel = addFooterButton(QStringLiteral("Cancel"));
  connect(testButton, &QPushButton::clicked, this, [this] { test(); });
  connect(clearButton, &QPushButton::clicked, this, [this] { clearForm(); });
  connect(applyButton, &QPushButton::clicked, this, [this] { apply(); });
  connect(ok, &QPushButton::clicked, this, [this] {
    // A refused or declined apply keeps the window open with the edits intact.
    if (apply()) close();
  });
  connect(cancel, &QPushButton::clicked, this, [this] { close(); });
}

// The "colour" property is the value that formButton reads back; style and text merely display it.
// An empty colour means Auto and is drawn grey with that word.
void DeckButtonEditor::setColourButton(QPushButton* button, const QString& colour) {
  button->setProperty("colour", colour);
  button->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid #7A7A7A;}")
                            .arg(colour.isEmpty() ? QStringLiteral("#3A3F44") : colour));
  button->setText(colour.isEmpty() ? QStringLiteral("Auto") : QString());
}

void DeckButtonEditor::pickColour(QPushButton* button, std::string DeckButton::*field) {
  const QString current = button->property("colour").toString();
  const QColor chosen =
      chooseColour(this, QColor(current.isEmpty() ? QStringLiteral("#B8860B") : current),
                   QStringLiteral("Colour"));
  // Cancelling yields an invalid colour. For the lit colour this means a return to Auto, while
  // background and text keep what they had.
  if (chosen.isValid()) {
    const QString name = chosen.name();
    setColourButton(button, name);
    preview->button.*field = name.toStdString();
  } else if (button == litButton) {
    setColourButton(button, QString());
    preview->button.lit.clear();
  }
  preview->update();
}

void DeckButtonEditor::updateStateInput() {
  const std::string id = stateList->currentData().toString().toStdString();
  const bool overlay = id.rfind("Overlay", 0) == 0;
  // Overlay states enable the picker although they can do without an input: there it narrows the
  // light to one input, and empty accepts any.
  stateInputPicker->setEnabled(deckStateNeedsInput(id) || overlay);
  stateInputPicker->setToolTip(overlay ? QStringLiteral("Only light for this input (empty = any)")
                                       : QStringLiteral("Input (empty = the tally input)"));
}

// Appends a row and selects it. The widget type in each column is a contract with formActions,
// which casts without checking: combo boxes in 0 and 1, a line edit in 2, a spin box in 3.
void DeckButtonEditor::addActionRow(const DeckAction& action) {
  const int row = table->rowCount();
  table->insertRow(row);
  auto* function = new QComboBox;
  function->setEditable(true);
  function->addItems(functionNames_);
  auto* completer = new QCompleter(functionNames_, function);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  // Matching anywhere in the name lets "page" find DeckPage.
  completer->setFilterMode(Qt::MatchContains);
  function->setCompleter(completer);
  function->setCurrentText(QString::fromStdString(action.function));
  table->setCellWidget(row, 0, function);
  table->setCellWidget(row, 1, inputPicker(action.input));
  table->setCellWidget(row, 2, new QLineEdit(QString::fromStdString(action.value)));
  auto* delay = new QSpinBox;
  delay->setRange(0, 3600000);
  delay->setSingleStep(100);
  delay->setValue(std::clamp(action.delay, 0, 3600000));
  table->setCellWidget(row, 3, delay);
  table->selectRow(row);
}

// Rows without a function are kept, so that an entry's position equals its table row; moveRow and
// apply depend on this.
std::vector<DeckAction> DeckButtonEditor::formActions() const {
  std::vector<DeckAction> list;
  for (int r = 0; r < table->rowCount(); ++r) {
    DeckAction a;
    a.function = static_cast<QComboBox*>(table->cellWidget(r, 0))->currentText().trimmed().toStdString();
    a.input = deckPickerValue(static_cast<QComboBox*>(table->cellWidget(r, 1))->currentText());
    // Taken untrimmed, unlike the function name, so spaces in a value reach the function.
    a.value = static_cast<QLineEdit*>(table->cellWidget(r, 2))->text().toStdString();
    a.delay = static_cast<QSpinBox*>(table->cellWidget(r, 3))->value();
    list.push_back(std::move(a));
  }
  return list;
}

void DeckButtonEditor::moveRow(int step) {
  const int row = table->currentRow();
  const int target = row + step;
  // Covers no selection as well as both ends: with three rows, moving row 2 down gives target 3
  // and is ignored.
  if (row < 0 || target < 0 || target >= table->rowCount()) return;
  // The rows must be read before the table is emptied, since removing them destroys their widgets.
  // Swapping the values and building the rows anew avoids moving widgets between cells.
  std::vector<DeckAction> rows = formActions();
  std::swap(rows[row], rows[target]);
  table->setRowCount(0);
  for (const DeckAction& a : rows) addActionRow(a);
  // addActionRow leaves the last row selected, so the moved row is selected again and repeated
  // clicks keep moving it.
  table->selectRow(target);
}

DeckButton DeckButtonEditor::formButton() const {
  DeckButton b;
  b.label = labelEdit->toPlainText().toStdString();
  b.bg = bgButton->property("colour").toString().toStdString();
  b.fg = fgButton->property("colour").toString().toStdString();
  b.lit = litButton->property("colour").toString().toStdString();
  b.fontSize = fontSize->value();
  // Rows without a function are dropped here, so a blank row left in the table is never stored.
  for (DeckAction& a : formActions())
    if (!a.function.empty()) b.actions.push_back(std::move(a));
  b.tally = deckPickerValue(tallyPicker->currentText());
  b.state = stateList->currentData().toString().toStdString();
  b.stateInput = deckPickerValue(stateInputPicker->currentText());
  return b;
}

void DeckButtonEditor::rebuildPreview() {
  preview->button = formButton();
  preview->update();
}

// Stores the form and returns true, or returns false with the deck unchanged. The order matters:
// the button must exist and the values must be accepted before the user is asked about replacing
// anything.
bool DeckButtonEditor::apply() {
  Deck& deck = Deck::get();
  DeckButton* stored = deck.button(page, index);
  if (!stored) {
    showToast(QStringLiteral("This button no longer exists"), 2500);
    return false;
  }
  // An action's Value its function would refuse when the button is pressed
  // is refused here, in the function's words, under the action's Value.
  const std::vector<DeckAction> actions = formActions();
  for (std::size_t r = 0; r < actions.size(); ++r) {
    const std::string why = storedValueRefusal(actions[r].function, actions[r].value);
    if (why.empty()) continue;
    // Row r of the table belongs to entry r of the list because formActions skips nothing; column
    // 2 is the Value field.
    QWidget* value = table->cellWidget(static_cast<int>(r), 2);
    showFieldToast(QString::fromStdString(actions[r].function + ": " + why), 3000, value);
    table->selectRow(static_cast<int>(r));
    value->setFocus();
    return false;
  }
  // The grid may have swapped or pasted another button into this place
  // while the editor was open: replacing it is the operator's choice.
  if (!(*stored == opened) &&
      !askYesNo(QStringLiteral("This button changed since the editor opened. Replace it?"),
                QStringLiteral("Button Deck")))
    return false;
  // The question waits for an answer, and the deck may change in that time, so the earlier pointer
  // is not reused.
  stored = deck.button(page, index);
  if (!stored) {
    showToast(QStringLiteral("This button no longer exists"), 2500);
    return false;
  }
  *stored = formButton();
  // The snapshot moves along with the stored button; otherwise a second Apply would report the
  // editor's own change as a foreign one.
  opened = *stored;
  deck.save();
  return true;
}

// Runs the actions as they stand in the form, without the checks that apply makes. Errors up to
// the first delay come back here for the toast; later ones are reported by the runner itself.
void DeckButtonEditor::test() {
  std::vector<DeckAction> actions;
  for (DeckAction& a : formActions())
    if (!a.function.empty()) actions.push_back(std::move(a));
  std::vector<std::string> errors;
  // The label goes along as typed, with its placeholders unresolved; the runner uses it to name
  // the button in delayed error messages.
  Deck::get().runFrom(std::move(actions), 0, labelEdit->toPlainText(), &errors, false);
  if (errors.empty()) return;
  QString text = QString::fromStdString(errors.front());
  // Three errors show the first one followed by "(+2 more)".
  if (errors.size() >= 2) text += QStringLiteral(" (+%1 more)").arg(errors.size() - 1);
  showToast(text, 2500);
}

// Empties the form alone: the stored button keeps its contents until Apply or OK.
void DeckButtonEditor::clearForm() {
  labelEdit->clear();
  table->setRowCount(0);
  tallyPicker->setCurrentText(QString());
  stateList->setCurrentIndex(0);
  stateInputPicker->setCurrentText(QString());
  setColourButton(bgButton, QStringLiteral("#293038"));
  setColourButton(fgButton, QStringLiteral("#FFFFFF"));
  setColourButton(litButton, QString());
  fontSize->setValue(0);
  // Needed because setting the colours and emptying the table send no signal that the preview
  // listens to.
  rebuildPreview();
}

}  // namespace brv
