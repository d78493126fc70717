// The binders of the Settings window: each makes one control, writes the
// operator's change into the working copy and refreshes every control, and
// appends one refresher that sets the control from the working copy with
// its signals blocked.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"
#include "ui/settings/levels_editor.h"
#include "ui/settings/output_slot_widgets.h"
#include "ui/settings/page_helpers.h"
#include "ui/settings/settings_window.h"

namespace brv {

// Ties a text setting to a drop-down whose items are the stored text itself. The refresher keeps
// raw pointers to the window and the box, so the box has to live for as long as the refreshers
// run.
QComboBox* SettingsWindow::cmb(const QList<QString>& items, StringField field, int width) {
  auto* box = new QComboBox;
  box->addItems(items);
  box->setFixedWidth(width);
  // Qt emits activated only when the operator picks an item, not when code sets the index, so
  // setting the box from the working copy never writes back through here.
  connect(box, &QComboBox::activated, this, [this, box, field] {
    field(working) = box->currentText().toStdString();
    refreshAll();
  });
  refreshers.push_back([this, box, field] {
    const QSignalBlocker blocker(box);
    const QString value = QString::fromStdString(field(working));
    int index = box->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A stored value missing from the list is put at the top, so the box shows what is really set.
    // With items A and B and a stored C, the list becomes C, A, B with index 0; later refreshes
    // find C and add nothing.
    if (index < 0) {
      box->insertItem(0, value);
      index = 0;
    }
    if (box->currentIndex() != index) box->setCurrentIndex(index);
  });
  return box;
}

// Here the stored value and its label differ, and the list is asked for again at each refresh, so
// it can follow things that come and go. A choice writes the item's data, not its label.
FreshCombo* SettingsWindow::cmbData(std::function<Choices()> choices, StringField field,
                                    int width,
                                    std::function<void(const std::string&, const std::string&)>
                                        onChange,
                                    const QString& missingSuffix) {
  auto* box = new FreshCombo;
  box->setFixedWidth(width);
  connect(box, &QComboBox::activated, this, [this, box, field, onChange] {
    const std::string value = box->currentData().toString().toStdString();
    std::string& stored = field(working);
    // onChange runs before the write, while the working copy still holds the old value, and not at
    // all when the same item is picked again. The write then looks the field up anew instead of
    // relying on the reference taken before the callback.
    if (onChange && stored != value) onChange(stored, value);
    field(working) = value;
    refreshAll();
  });
  auto refresh = [this, box, field, choices, missingSuffix] {
    // Rebuilding clears the items, which would pull the list from under an operator who has it
    // open.
    if (box->view()->isVisible()) return;
    const QSignalBlocker blocker(box);
    box->clear();
    const QString value = QString::fromStdString(field(working));
    int selected = -1;
    for (const auto& [stored, label] : choices()) {
      // When two choices share a stored value, the first one is selected.
      if (stored == value && selected < 0) selected = box->count();
      box->addItem(label, stored);
    }
    // A value no choice offers is still listed, last and with the suffix. Its data is the plain
    // value, so picking it does not store the suffix.
    if (selected < 0) {
      selected = box->count();
      box->addItem(value + missingSuffix, value);
    }
    box->setCurrentIndex(selected);
  };
  box->beforePopup = refresh;
  refreshers.push_back(refresh);
  return box;
}

QComboBox* SettingsWindow::cmbInt(const QList<int>& items, IntField field, int width) {
  auto* box = new QComboBox;
  for (int item : items) box->addItem(QString::number(item), item);
  box->setFixedWidth(width);
  connect(box, &QComboBox::activated, this, [this, box, field] {
    field(working) = box->currentData().toInt();
    refreshAll();
  });
  refreshers.push_back([this, box, field] {
    const QSignalBlocker blocker(box);
    const int value = field(working);
    int index = box->findData(value);
    // An unlisted number goes to the end, so its index is the new count less one: items 25 and 30
    // with 50 stored give index 2.
    if (index < 0) {
      box->addItem(QString::number(value), value);
      index = box->count() - 1;
    }
    if (box->currentIndex() != index) box->setCurrentIndex(index);
  });
  return box;
}

QLineEdit* SettingsWindow::line(StringField field, int width, bool password,
                                const QString& placeholder) {
  auto* edit = new QLineEdit;
  if (width > 0) edit->setFixedWidth(width);
  if (password) edit->setEchoMode(QLineEdit::Password);
  edit->setPlaceholderText(placeholder);
  // Unlike textChanged, textEdited stays silent on setText, so only typing reaches the working
  // copy, one write and refresh per edit.
  connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
    field(working) = text.toStdString();
    refreshAll();
  });
  refreshers.push_back([this, edit, field] {
    // Typing triggers refreshAll, which comes back here; the focused field is left alone so that
    // its text and cursor are not disturbed. It catches up at the first refresh after it loses
    // focus.
    if (edit->hasFocus()) return;
    const QString value = QString::fromStdString(field(working));
    if (edit->text() == value) return;
    const QSignalBlocker blocker(edit);
    edit->setText(value);
  });
  return edit;
}

QCheckBox* SettingsWindow::chk(const QString& text, BoolField field) {
  auto* box = new QCheckBox(text);
  // toggled also fires when code calls setChecked. The refresher's blocker keeps a refresh from
  // writing the value and starting another refresh.
  connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
    field(working) = on;
    refreshAll();
  });
  refreshers.push_back([this, box, field] {
    const QSignalBlocker blocker(box);
    box->setChecked(field(working));
  });
  return box;
}

QSpinBox* SettingsWindow::spin(int min, int max, IntField field, int width) {
  auto* box = new QSpinBox;
  // The range is set before the signal is connected: a minimum above 0 moves the initial value and
  // emits valueChanged, which would otherwise write into the working copy during construction.
  box->setRange(min, max);
  box->setFixedWidth(width);
  connect(box, &QSpinBox::valueChanged, this, [this, field](int value) {
    field(working) = value;
    refreshAll();
  });
  refreshers.push_back([this, box, field] {
    const QSignalBlocker blocker(box);
    // A stored number outside the range is shown clamped, and the working copy keeps it until the
    // operator changes the box: with a range of 1 to 10, a stored 0 shows as 1.
    box->setValue(field(working));
  });
  return box;
}

QDoubleSpinBox* SettingsWindow::dspin(double min, double max, double step, int decimals,
                                      DoubleField field, int width) {
  auto* box = new QDoubleSpinBox;
  // Decimals come first because Qt rounds the range to them; at the default of two, a minimum of
  // 0.001 would become 0.
  box->setDecimals(decimals);
  box->setRange(min, max);
  box->setSingleStep(step);
  box->setFixedWidth(width);
  connect(box, &QDoubleSpinBox::valueChanged, this, [this, field](double value) {
    field(working) = value;
    refreshAll();
  });
  refreshers.push_back([this, box, field] {
    // Blocking also keeps display rounding out of the settings: at two decimals 0.126 shows as
    // 0.13 while the working copy still holds 0.126.
    const QSignalBlocker blocker(box);
    box->setValue(field(working));
  });
  return box;
}

// The test is run on the working copy at each refresh, so a widget can follow a setting that
// another control changes.
void SettingsWindow::enable(QWidget* widget, SettingsTest test) {
  refreshers.push_back([this, widget, test] { widget->setEnabled(test(working)); });
}

void SettingsWindow::showIf(QWidget* widget, SettingsTest test) {
  refreshers.push_back([this, widget, test] {
    // A widget not yet placed on its page would show as a window of its own.
    if (widget->parentWidget()) widget->setHidden(!test(working));
  });
}

QPushButton* SettingsWindow::swatch(StringField field) {
  auto* button = new QPushButton;
  button->setFixedSize(46, 20);
  button->setToolTip("Click to select colour");
  connect(button, &QPushButton::clicked, this, [this, field] {
    const QColor colour =
        chooseColour(this, QColor(QString::fromStdString(field(working))), "Color");
    // Cancelling the dialog gives an invalid colour, and the setting stays as it was.
    if (!colour.isValid()) return;
    // Stored as upper-case #RRGGBB without alpha, so pure red becomes #FF0000.
    field(working) = colour.name(QColor::HexRgb).toUpper().toStdString();
    refreshAll();
  });
  refreshers.push_back([this, button, field] {
    setStyleSheetIfChanged(button, QString("background:%1;border:1px solid #7A7A7A;")
                                       .arg(QString::fromStdString(field(working))));
  });
  return button;
}

QPushButton* SettingsWindow::tog(BoolField field, const QString& toolTip,
                                 const QString& fixedLabel, int width) {
  QPushButton* button = toggleButton(fixedLabel, width);
  button->setToolTip(toolTip);
  connect(button, &QPushButton::clicked, this, [this, field] {
    // The click flips the value in the working copy instead of reading the button, which merely
    // displays that value at the next refresh.
    bool& value = field(working);
    value = !value;
    refreshAll();
  });
  refreshers.push_back([this, button, field] { setToggleState(button, field(working)); });
  return button;
}

// The editor reads its levels from the working copy through the first callback and has refreshAll
// as its change callback; its own refresh joins the refreshers like that of a plain control.
QWidget* SettingsWindow::levels(LevelsField field, const char* key, int labelWidth,
                                const QString& what) {
  LevelsEditor editor = levelsUi([this, field] { return field(working); }, field,
                                 [this] { refreshAll(); }, key, labelWidth, what, 200);
  refreshers.push_back(editor.refresh);
  return editor.widget;
}

// A source that is no longer offered stays selected, marked with the suffix.
FreshCombo* SettingsWindow::sourceBox(StringField field) {
  return cmbData(outputSourceChoices, std::move(field), 132, {}, noSuchInputSuffix());
}

}  // namespace brv
