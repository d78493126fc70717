// The Production Clocks window.
#include "show/clocks/ui/clocks_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "app/module_ext.h"
#include "app/store.h"
#include "show/clocks/clock_titles.h"
#include "show/clocks/prod_clock.h"
#include "show/clocks/ui/clocks_panel.h"
#include "ui/kit/button.h"
#include "ui/kit/stored_choice.h"
#include "ui/main_window.h"

namespace brv::show {

namespace {

// The guarded pointer turns null by itself when the window is deleted, which WA_DeleteOnClose
// brings about. A plain pointer would dangle after the first close.
QPointer<ProductionClocksWindow>& openWindow() {
  static QPointer<ProductionClocksWindow> w;
  return w;
}

}  // namespace

ProductionClocksWindow* productionClocksWindow() { return openWindow().data(); }

// Brings an open window to the front instead of making a second one. Code that needs the
// one-window rule must come through here, as the constructor does not register the window itself.
void openProductionClocks() {
  if (ProductionClocksWindow* w = openWindow()) {
    w->raise();
    w->activateWindow();
    return;
  }
  auto* w = new ProductionClocksWindow();
  openWindow() = w;
  w->show();
}

// Builds the controls first, then connects them, and fills them last through syncEditor, which
// needs both entries of eds complete. From then on an edit goes from the control into the
// settings, and settingsChanged brings the stored state back into the controls.
ProductionClocksWindow::ProductionClocksWindow()
    : Window(QStringLiteral("Production Clocks"), 720, 470, MainWindow::instance(), true) {
  setAttribute(Qt::WA_DeleteOnClose);
  setStyleSheet(QStringLiteral(
      "QTimeEdit,QDateEdit{background:#FFFFFF;color:#000000;border:1px solid #7A7A7A;padding:1px 3px;"
      "selection-background-color:#0078D7;selection-color:#fff;}"
      "QTimeEdit:disabled,QDateEdit:disabled{background:#F0F0F0;color:#8A8A8A;}"));
  bodyLayout->setSpacing(10);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->setContentsMargins(0, 0, 0, 0);
  showBox = new QCheckBox(
      QStringLiteral("Show the Production Clocks below the T-Bar (Settings \u25B8 Options \u25B8 Transition Display)"));
  sizeBox = new QComboBox;
  sizeBox->addItems(clockSizes());
  sizeBox->setCurrentText(clocksSize());
  sizeBox->setFixedWidth(120);
  sizeBox->setToolTip(QStringLiteral("Height of the clocks under the T-Bar: larger digits to read from a distance"));
  top->addWidget(showBox);
  top->addStretch();
  top->addWidget(new QLabel(QStringLiteral("Size")));
  top->addWidget(sizeBox);
  bodyLayout->addLayout(top);

  auto* row = new QHBoxLayout;
  row->setSpacing(14);
  row->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 2; ++i) row->addWidget(buildClock(i), 1);
  bodyLayout->addLayout(row, 1);

  Btn* close = addFooterButton(QStringLiteral("Close"), true);
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  connect(showBox, &QCheckBox::toggled, this, [](bool on) {
    Store::get().updateSettings([on](AppSettings& s) { s.options.transitionDisplay.productionClocks = on; });
  });
  connect(sizeBox, qOverload<int>(&QComboBox::activated), this, [this] {
    // Reads the whole stored object and replaces the one key, so the other values kept under
    // "productionClocks" survive. Anything that is not an object is replaced first, because
    // indexing a JSON array, string or number by key throws.
    nlohmann::json blob = settingsExt("productionClocks");
    if (!blob.is_object()) blob = nlohmann::json::object();
    blob["size"] = sizeBox->currentText().toStdString();
    setSettingsExt("productionClocks", blob);
  });
  connect(&Store::get(), &Store::settingsChanged, this, [this] { syncEditor(); });
  auto* timer = new QTimer(this);
  timer->setInterval(100);
  // The previews must move on with the time even when no setting changes. ClockView compares
  // before it repaints, so a tick without a visible change costs little, and the timer ends with
  // the window as its child.
  connect(timer, &QTimer::timeout, this, [this] {
    eds[0].preview->refresh();
    eds[1].preview->refresh();
  });
  timer->start();
  syncEditor();
}

// Fills eds[i] and returns the finished box for the constructor to place. The handlers capture the
// clock index and, where needed, a copy of the control's pointer, not the local reference ed,
// which is gone when they run.
QWidget* ProductionClocksWindow::buildClock(int i) {
  Ed& ed = eds[i];
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("pcBox"));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#pcBox{border:1px solid #3E4854;}"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(12, 10, 12, 12);
  column->setSpacing(8);
  auto* heading = new QLabel(QStringLiteral("Clock %1").arg(i + 1));
  heading->setStyleSheet(QStringLiteral("color:#FFFFFF;font-weight:700;font-size:12px;"));
  column->addWidget(heading);
  // The preview keeps its 58 px whatever size is chosen for the strip; its caption starts at 13 px
  // and its digits at 29.
  ed.preview = new ClockView(i, 58, box);
  column->addWidget(ed.preview);

  ed.form = new QFormLayout;
  ed.form->setVerticalSpacing(6);
  ed.form->setHorizontalSpacing(8);
  ed.form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ed.form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  ed.type = new QComboBox;
  ed.type->addItems(clockTypes());
  ed.form->addRow(QStringLiteral("Type"), ed.type);
  ed.caption = new QLineEdit;
  ed.caption->setPlaceholderText(QStringLiteral("Caption (optional)"));
  ed.form->addRow(QStringLiteral("Caption"), ed.caption);
  ed.offset = new QSpinBox;
  // Less than a day either way. The spin box clamps what it is given: a stored offset of 30 shows
  // as 23, while the setting keeps 30 until the box is changed, because syncEditor fills it with
  // signals blocked.
  ed.offset->setRange(-23, 23);
  ed.offset->setSuffix(QStringLiteral(" h"));
  ed.offset->setFixedWidth(70);
  ed.offsetLabel = new QLabel(QStringLiteral("Hour Offset"));
  ed.form->addRow(ed.offsetLabel, ed.offset);
  ed.ampm = new QCheckBox(QStringLiteral("12-hour (AM / PM)"));
  ed.form->addRow(QString(), ed.ampm);
  ed.eventStart = new QTimeEdit;
  ed.eventStart->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  ed.eventStart->setFixedWidth(96);
  ed.startLabel = new QLabel(QStringLiteral("Event Start"));
  ed.form->addRow(ed.startLabel, ed.eventStart);
  ed.eventEnd = new QTimeEdit;
  ed.eventEnd->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  ed.eventEnd->setFixedWidth(96);
  ed.endLabel = new QLabel(QStringLiteral("Event End"));
  ed.form->addRow(ed.endLabel, ed.eventEnd);
  ed.precision = new QComboBox;
  ed.precision->addItems(clockPrecisions());
  ed.form->addRow(QStringLiteral("Precision"), ed.precision);
  ed.inverted = new QCheckBox(QStringLiteral("Inverted"));
  ed.form->addRow(QString(), ed.inverted);
  column->addLayout(ed.form);
  column->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch();
  ed.create = new Btn(QStringLiteral("Create Input"), QStringLiteral("Add a Title input that shows this clock (updated live)"));
  buttons->addWidget(ed.create);
  column->addLayout(buttons);

  // By the item's text: an item added for a stored type the list does not
  // know keeps that type.
  connect(ed.type, qOverload<int>(&QComboBox::activated), this, [i, box = ed.type](int k) {
    const std::string type = box->itemText(k).toStdString();
    editClock(i, [&](ProdClock& c) { c.type = type; });
  });
  // textEdited reports typing but not setText, so syncEditor can fill this field without a signal
  // blocker.
  connect(ed.caption, &QLineEdit::textEdited, this, [i](const QString& text) {
    const std::string label = text.toStdString();
    // The change refers to a local string, so it is valid just during this call; editClock has to
    // run it before returning and must not keep it. The same holds for the other handlers that
    // capture by reference.
    editClock(i, [&](ProdClock& c) { c.label = label; });
  });
  connect(ed.offset, qOverload<int>(&QSpinBox::valueChanged), this,
          [i](int v) { editClock(i, [v](ProdClock& c) { c.offset = v; }); });
  connect(ed.ampm, &QCheckBox::toggled, this, [i](bool on) { editClock(i, [on](ProdClock& c) { c.ampm = on; }); });
  // Fires for each changed value, not once at the end of the entry, so intermediate times are
  // stored too. The text format is that of the defaults in ProdClock, such as "09:00:00".
  connect(ed.eventStart, &QTimeEdit::timeChanged, this, [i](const QTime& t) {
    const std::string text = t.toString(QStringLiteral("HH:mm:ss")).toStdString();
    editClock(i, [&](ProdClock& c) { c.eventStart = text; });
  });
  connect(ed.eventEnd, &QTimeEdit::timeChanged, this, [i](const QTime& t) {
    const std::string text = t.toString(QStringLiteral("HH:mm:ss")).toStdString();
    editClock(i, [&](ProdClock& c) { c.eventEnd = text; });
  });
  // activated comes from a choice by the user, not from a selection made in code, and k is looked
  // up in the box itself, so an item beyond the fixed list is stored by its own text.
  connect(ed.precision, qOverload<int>(&QComboBox::activated), this,
          [i, box = ed.precision](int k) {
            const std::string precision = box->itemText(k).toStdString();
            editClock(i, [&](ProdClock& c) { c.precision = precision; });
          });
  connect(ed.inverted, &QCheckBox::toggled, this,
          [i](bool on) { editClock(i, [on](ProdClock& c) { c.inverted = on; }); });
  connect(ed.create, &QPushButton::clicked, this, [i] { createClockInput(i); });
  return box;
}

// Runs at the end of construction and after every settings change, including those made by this
// window's own controls. It must therefore never write: an unblocked setter would call editClock
// in the middle of the update and could store a clamped or substituted value over the real one.
void ProductionClocksWindow::syncEditor() {
  const auto clocks = loadClocks();
  {
    // The switch can also be changed from outside this window. Its toggled handler writes the
    // settings, so it is blocked while the stored state is put in.
    const QSignalBlocker b(showBox);
    showBox->setChecked(Store::get().settings.options.transitionDisplay.productionClocks);
  }
  for (int i = 0; i < 2; ++i) {
    Ed& ed = eds[i];
    const ProdClock& c = clocks[i];
    {
      const QSignalBlocker b1(ed.type), b2(ed.offset), b3(ed.ampm), b4(ed.eventStart), b5(ed.eventEnd),
          b6(ed.precision), b7(ed.inverted);
      selectStoredValue(ed.type, QString::fromStdString(c.type));
      // While the user types, each key stores the caption and may lead back here. setText would
      // move the cursor to the end and clear the undo history, so a focused field is left alone.
      if (!ed.caption->hasFocus()) ed.caption->setText(QString::fromStdString(c.label));
      ed.offset->setValue(c.offset);
      ed.ampm->setChecked(c.ampm);
      // An unreadable stored time appears as 00:00:00. With timeChanged blocked, the stored text
      // stays as it is until the user edits the field.
      ed.eventStart->setTime(parseClockTime(c.eventStart));
      ed.eventEnd->setTime(parseClockTime(c.eventEnd));
      selectStoredValue(ed.precision, QString::fromStdString(c.precision));
      ed.inverted->setChecked(c.inverted);
    }
    const bool clock = c.type == "Clock", event = c.type == "Event";
    // Hiding by the field takes its label along, so no empty caption is left in the form. A
    // "Recording" clock, for example, shows neither the offset and 12-hour rows nor the two event
    // times, but keeps type, caption, precision and inversion.
    ed.form->setRowVisible(ed.offset, clock);
    ed.form->setRowVisible(ed.ampm, clock);
    ed.form->setRowVisible(ed.eventStart, event);
    ed.form->setRowVisible(ed.eventEnd, event);
  }
}

}  // namespace brv::show
