// The Customise Layout editor of one MultiView: its layout, titles, meters
// and what each cell shows. It edits a copy and applies it with OK.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <memory>

#include "engine/plan/multiview_layouts.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "ui/settings/output_dialogs.h"
#include "ui/settings/output_slot_widgets.h"
#include "ui/settings/settings_completion.h"

namespace brv {

namespace {

// Bounds both the index check in openCustomiseLayout and the array of dialog pointers, so the two
// have to change together.
constexpr int kMultiViews = 2;
constexpr int kCells = 8;

// The pointers are static, one per MultiView, and returned by reference so the caller can store a
// new window in its place. QPointer turns null when its window is destroyed, which lets the next
// call build a fresh one. The index is not checked here; openCustomiseLayout rejects bad ones
// first.
QPointer<Window>& layoutDialog(int index) {
  static QPointer<Window> dialogs[kMultiViews];
  return dialogs[index];
}

// Shows a stored text in a combo box. A value that is not among the items is appended first, so it
// stays visible instead of leaving the box on another choice.
void setCombo(QComboBox* box, const std::string& value) {
  const QSignalBlocker blocker(box);
  const QString text = QString::fromStdString(value);
  if (box->findText(text) < 0) box->addItem(text);
  box->setCurrentIndex(box->findText(text));
}

}  // namespace

// Every control writes straight into one shared copy of the settings, and every control has a
// refresher that reads that copy back. show() does not wait for the dialog, so the lambdas own the
// copy and the refresher list through shared pointers; locals would be gone by the first click.
void openCustomiseLayout(int index) {
  if (index < 0 || index >= kMultiViews) return;
  // A reference, so the assignment below fills the static pointer that the next call looks at.
  QPointer<Window>& open = layoutDialog(index);
  if (open) {
    open->raise();
    open->activateWindow();
    return;
  }
  auto* dialog = new Window(QString("Customise Layout - MultiView %1").arg(index + 1), 720, 0,
                            MainWindow::instance(), true);
  open = dialog;
  auto mv = std::make_shared<MultiViewSettings>();
  const AppSettings& current = editedSettings();
  if (index < static_cast<int>(current.outputs.multiView.size()))
    *mv = current.outputs.multiView[static_cast<std::size_t>(index)];
  else
    defaultMultiViewSettings(*mv);
  auto refreshes = std::make_shared<std::vector<std::function<void()>>>();
  auto refreshAll = [refreshes] {
    for (const auto& refresh : *refreshes) refresh();
  };

  // The layouts, as on the Outputs page, 35 pixels high.
  auto* layouts = new QHBoxLayout;
  layouts->setSpacing(4);
  const auto& table = kMultiviewLayouts.list();
  // The position in the table is the stored preset number, so reordering the table changes what
  // saved settings mean.
  for (std::size_t n = 0; n < table.size(); ++n) {
    auto* button = new QPushButton;
    button->setFixedSize(56, 35);
    button->setIcon(QIcon(multiViewLayoutIcon(static_cast<int>(n), 48)));
    button->setIconSize(QSize(48, 27));
    button->setToolTip(QString::fromStdString(table[n].name));
    // All refreshers run after a click because the button that was chosen before has to lose its
    // highlight too.
    QObject::connect(button, &QPushButton::clicked, dialog, [mv, n, refreshAll] {
      mv->preset = static_cast<int>(n);
      refreshAll();
    });
    refreshes->push_back([button, mv, n] {
      // Setting a style sheet makes Qt restyle the widget, so buttons whose look stays the same
      // are left alone.
      const QString sheet = styleToggleButton(mv->preset == static_cast<int>(n), 35);
      if (button->styleSheet() != sheet) button->setStyleSheet(sheet);
    });
    layouts->addWidget(button);
  }
  layouts->addStretch();
  dialog->bodyLayout->addLayout(layouts);

  auto* form = new QFormLayout;
  auto combo = [dialog, mv, refreshes](const QStringList& items,
                                       std::string MultiViewSettings::*member) {
    auto* box = new QComboBox;
    box->addItems(items);
    // activated comes only from the user's choice, so a refresh never writes back into the copy.
    QObject::connect(box, &QComboBox::activated, dialog,
                     [box, mv, member] { (*mv).*member = box->currentText().toStdString(); });
    refreshes->push_back([box, mv, member] { setCombo(box, (*mv).*member); });
    return box;
  };
  form->addRow("Title Location", combo({"Top", "Bottom", "None"}, &MultiViewSettings::titleLocation));
  form->addRow("Headings",
               combo({"PreviewOutput", "Numbers", "Titles", "None"}, &MultiViewSettings::headings));
  form->addRow("Meters", combo({"Master", "Inputs", "None"}, &MultiViewSettings::meters));
  auto* mix = new QSpinBox;
  mix->setRange(1, 16);
  // Connected after setRange: moving the box from its initial 0 to the minimum of 1 emits
  // valueChanged, which would otherwise overwrite the copy's mix.
  QObject::connect(mix, &QSpinBox::valueChanged, dialog, [mv](int v) { mv->mix = v; });
  refreshes->push_back([mix, mv] {
    const QSignalBlocker blocker(mix);
    mix->setValue(mv->mix);
  });
  form->addRow("Mix", mix);
  auto check = [dialog, mv, refreshes](const QString& text, bool MultiViewSettings::*member) {
    auto* box = new QCheckBox(text);
    QObject::connect(box, &QCheckBox::toggled, dialog,
                     [mv, member](bool on) { (*mv).*member = on; });
    // toggled also fires on setChecked, hence the blocker while the copy is shown.
    refreshes->push_back([box, mv, member] {
      const QSignalBlocker blocker(box);
      box->setChecked((*mv).*member);
    });
    return box;
  };
  form->addRow(QString(), check("Show Inputs Only", &MultiViewSettings::showInputsOnly));
  form->addRow(QString(), check("Click to Select", &MultiViewSettings::clickToSelect));
  dialog->bodyLayout->addLayout(form);

  // The cells: what each shows.
  auto* cells = new QGridLayout;
  cells->addWidget(new QLabel("Cell"), 0, 0);
  cells->addWidget(new QLabel("Type"), 0, 1);
  cells->addWidget(new QLabel("Source"), 0, 2);
  for (int c = 0; c < kCells; ++c) {
    const auto cell = static_cast<std::size_t>(c);
    cells->addWidget(new QLabel(QString::number(c + 1)), c + 1, 0);
    auto* type = new QComboBox;
    type->addItems({"Input", "Output", "Preview", "Mix", "None"});
    auto* source = new QLineEdit;
    source->setObjectName(QString("cellSource%1").arg(c + 1));
    // Grows the cell list only when a cell is edited. With 2 stored cells, an edit in row 5 (index
    // 4) resizes the list to 5, and indexes 2 and 3 become "None" cells. The returned reference
    // lasts until the next resize, so it is used at once and not kept.
    auto ensure = [mv, cell]() -> MultiViewCell& {
      if (mv->slots.size() <= cell) mv->slots.resize(cell + 1, MultiViewCell{"None", ""});
      return mv->slots[cell];
    };
    QObject::connect(type, &QComboBox::activated, dialog,
                     [type, ensure] { ensure().type = type->currentText().toStdString(); });
    QObject::connect(source, &QLineEdit::textEdited, dialog,
                     [ensure](const QString& text) { ensure().source = text.toStdString(); });
    // Reads without calling ensure, so showing a missing cell as "None" does not add it to the
    // settings.
    refreshes->push_back([type, source, mv, cell] {
      const MultiViewCell shown = cell < mv->slots.size() ? mv->slots[cell] : MultiViewCell{"None", ""};
      setCombo(type, shown.type);
      // A refresh can come while the operator is in this field; replacing the text would move the
      // cursor. No blocker is needed, since setText does not emit textEdited.
      if (!source->hasFocus()) source->setText(QString::fromStdString(shown.source));
    });
    cells->addWidget(type, c + 1, 1);
    cells->addWidget(source, c + 1, 2);
  }
  dialog->bodyLayout->addLayout(cells);

  Btn* ok = dialog->addFooterButton("OK", true);
  Btn* cancel = dialog->addFooterButton("Cancel");
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, mv, index] {
    const MultiViewSettings edited = *mv;
    // The edited copy is captured by reference, so the change has to run before this call returns.
    changeEditedSettings([&edited, index](AppSettings& s) {
      auto& list = s.outputs.multiView;
      // A shorter list is padded with defaults first: with an empty list and index 1, two entries
      // are added and the second is then replaced by the edit.
      while (static_cast<int>(list.size()) <= index) {
        MultiViewSettings extra;
        defaultMultiViewSettings(extra);
        list.push_back(extra);
      }
      list[static_cast<std::size_t>(index)] = edited;
    });
    dialog->accept();
  });
  // The first fill of the controls, run once all refreshers are registered.
  refreshAll();
  dialog->show();
}

}  // namespace brv
