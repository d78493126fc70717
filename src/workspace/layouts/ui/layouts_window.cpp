/*
 * Builds the window and keeps its widgets and choices in one shared LayoutsWindow, which the
 * signal handlers read and change. A change to the layout, an input chooser or an option ends in
 * refreshPreview, which recomputes the layout from the widgets, so no separate copy of the current
 * layout has to be kept in step. Store changes refill the choosers when the inputs' keys, titles
 * or order differ. Apply reads the same widgets and hands layout, keys and options to applyLayout.
 * The widgets are filled before the handlers are connected, so setting them up causes no
 * reactions.
 */
#include "workspace/layouts/ui/layouts_window.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

#include "app/store.h"
#include "engine/engine.h"
#include "state/input_state.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "workspace/layouts/layout_functions.h"
#include "workspace/layouts/morph.h"
#include "workspace/layouts/ui/layout_preview.h"

namespace brv::workspace {
namespace {

// The QPointer turns null by itself when the window is destroyed, whoever destroys it, so a later
// open never meets a dangling pointer.
QPointer<Window>& openWindow() {
  static QPointer<Window> w;
  return w;
}

// Fingerprint of the input list, for example "k1=Camera;k2=Slides;". It changes when an input is
// added, removed, retitled or moved, and stays equal for other edits, which then leave the
// choosers alone.
QString signatureOf(const ProductionState& p) {
  QString s;
  for (const InputState& in : std::as_const(p.inputs))
    s += QString::fromStdString(in.key + "=" + in.title + ";");
  return s;
}

// A key the chooser does not hold gives index -1 and leaves the current choice as it was.
void selectKey(QComboBox* chooser, const QString& key) {
  const int index = chooser->findData(key);
  if (index >= 0) chooser->setCurrentIndex(index);
}

// Everything the window's reactions share.
struct LayoutsWindow {
  // The handlers share this struct through a shared_ptr. The widget pointers are plain because the
  // widgets belong to the window, whose destruction also drops the handlers.
  Engine* engine = nullptr;
  Window* window = nullptr;
  QListWidget* list = nullptr;
  PreviewBox* preview = nullptr;
  // Parallel to slotLabels: entry i of both belongs to box i, and refreshPreview relies on their
  // equal length.
  std::vector<QComboBox*> boxChoosers;
  std::vector<QLabel*> slotLabels;
  QDoubleSpinBox *gap = nullptr, *margin = nullptr, *border = nullptr, *radius = nullptr;
  QPushButton* swatch = nullptr;
  QComboBox* scaling = nullptr;
  QRadioButton *createMode = nullptr, *arrangeMode = nullptr;
  QLineEdit* name = nullptr;
  QPushButton* backgroundButton = nullptr;
  QComboBox* target = nullptr;
  QSpinBox* animate = nullptr;
  QColor borderColour;
  QColor background{"#202830"};
  QString signature;

  // The spin boxes show gap and margin in percent while LayoutOptions holds fractions, so 2.5 % is
  // read as 0.025. openLayouts multiplies by 100 for the way back; both must change together.
  LayoutOptions readOptions() const {
    LayoutOptions o;
    o.gap = gap->value() / 100;
    o.margin = margin->value() / 100;
    o.border = border->value();
    o.radius = radius->value();
    o.borderColour = borderColour.name().toUpper().toStdString();
    // Index 0 is the "Fill box (crop)" entry, so the order of the entries added in openLayouts
    // matters here.
    o.fill = scaling->currentIndex() == 0;
    return o;
  }

  // The selection is looked up by name in a catalogue built afresh from the current options, so
  // its boxes follow the gap and margin at once. The layout is returned by value because the
  // catalogue dies with this call. With no selection, or an unknown name, the first layout serves.
  LayoutDef selectedLayout() const {
    const std::vector<LayoutDef> catalogue = layoutCatalog(readOptions());
    if (QListWidgetItem* item = list->currentItem())
      if (const LayoutDef* found = findLayout(catalogue, item->text().toStdString())) return *found;
    return catalogue.front();
  }

  void fillLayoutList() {
    // The name is taken before clear() destroys the items, so that the same layout can be selected
    // again after the rebuild. "Grid 2x2" is the choice for the first fill.
    const QString remembered =
        list->currentItem() ? list->currentItem()->text() : QString("Grid 2x2");
    list->clear();
    for (const LayoutDef& def : layoutCatalog(readOptions())) {
      auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(layoutThumbnail(def, 112, 63, {}))),
                                       QString::fromStdString(def.name));
      item->setToolTip(QString::fromUtf8("%1 — %2 box%3")
                           .arg(QString::fromStdString(def.category))
                           .arg(def.boxes.size())
                           .arg(def.boxes.size() == 1 ? "" : "es"));
      list->addItem(item);
      if (item->text() == remembered) list->setCurrentItem(item);
    }
    // Reached without a selection when the remembered name is not in the catalogue; the first row
    // then takes over.
    if (!list->currentItem()) list->setCurrentRow(0);
  }

  // Rebuilds a chooser from the store and puts its earlier choice back. Signals are blocked
  // meanwhile, since clearing and adding items changes the index and would run the preview or slot
  // handlers on a half-filled list; the caller refreshes once afterwards.
  void fillChooser(QComboBox* chooser, bool withEmpty) {
    const QString kept = chooser->currentData().toString();
    const bool blocked = chooser->blockSignals(true);
    chooser->clear();
    // The empty entry sits at index 0 with an empty key, which is why refreshPreview gives labels
    // only to indexes above 0.
    if (withEmpty) chooser->addItem("(empty)", QString());
    for (const InputState& in : std::as_const(Store::get().production.inputs))
      chooser->addItem(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)),
                       QString::fromStdString(in.key));
    // A box's input that went stays, marked, so Apply does not empty it.
    selectStoredInput(chooser, kept);
    // Restores the earlier state instead of plain false, so a caller that had blocked the signals
    // itself keeps them blocked.
    chooser->blockSignals(blocked);
  }

  void fillInputChoosers() {
    for (QComboBox* chooser : boxChoosers) fillChooser(chooser, true);
    fillChooser(target, false);
  }

  // Sets the box choosers anew, replacing what the operator picked: from the target's layers in
  // arrange mode, otherwise from the first ten inputs in list order. With three inputs, boxes 1 to
  // 3 get them and the other choosers get an empty key.
  void loadSlots() {
    std::vector<std::string> keys;
    const ProductionState& p = Store::get().production;
    if (arrangeMode->isChecked()) {
      if (const InputState* in =
              std::as_const(Store::get()).input(target->currentData().toString().toStdString()))
        keys = layerInputs(*in);
    } else {
      // Ten is the number of box choosers that openLayouts creates.
      for (std::size_t i = 0; i < p.inputs.size() && i < 10; ++i) keys.push_back(p.inputs[i].key);
    }
    // A layer's key no input has is shown as stored, so Apply keeps it.
    for (std::size_t i = 0; i < boxChoosers.size(); ++i) {
      // Blocked so that ten changes do not redraw the preview ten times; the single refresh below
      // covers them.
      const bool blocked = boxChoosers[i]->blockSignals(true);
      selectStoredInput(boxChoosers[i],
                        i < keys.size() ? QString::fromStdString(keys[i]) : QString());
      boxChoosers[i]->blockSignals(blocked);
    }
    refreshPreview();
  }

  // Brings the preview, the visible choosers and the enabled fields in line with the current
  // choices. It changes no chooser's selection, so a chooser hidden by a two-box layout still has
  // its input when a four-box layout brings it back.
  void refreshPreview() {
    preview->layout = selectedLayout();
    preview->background = background;
    preview->labels.clear();
    for (std::size_t i = 0; i < boxChoosers.size(); ++i) {
      const bool visible = i < preview->layout.boxes.size();
      boxChoosers[i]->setVisible(visible);
      slotLabels[i]->setVisible(visible);
      QString label;
      // A stored key that no input has is labelled with the key itself. An ordinary entry drops
      // the leading number: "3 Main Camera" becomes "Main Camera". This relies on fillChooser
      // putting one space after the number.
      const int at = boxChoosers[i]->currentIndex();
      if (isAddedStoredValue(boxChoosers[i], at))
        label = boxChoosers[i]->currentData().toString();
      else if (at > 0)
        label = boxChoosers[i]->currentText().section(' ', 1);
      // A label is added for hidden choosers too, so label i stays with box i.
      preview->labels << label;
    }
    name->setEnabled(createMode->isChecked());
    backgroundButton->setEnabled(createMode->isChecked());
    target->setEnabled(arrangeMode->isChecked());
    preview->update();
  }

  void styleColours() {
    swatch->setStyleSheet(QString("background:%1;border:1px solid #3E4854;min-height:18px;")
                              .arg(borderColour.name()));
    // The text colour follows the background's lightness to stay readable: the default #202830 has
    // about 0.16 and gets white text, while a white background has 1.0 and gets black.
    backgroundButton->setStyleSheet(
        QString("background:%1;color:%2;border:1px solid #3E4854;padding:2px 8px;")
            .arg(background.name(), background.lightnessF() > 0.55 ? "#000" : "#fff"));
  }

  // Carries out the chosen mode. The options are saved first, so they are remembered even if the
  // engine then throws; exceptions end in an error box instead of leaving the click handler.
  void apply() {
    const LayoutDef layout = selectedLayout();
    const LayoutOptions options = readOptions();
    saveOptions(options);
    // Key i belongs to box i, so an empty box contributes an empty string rather than being left
    // out, which would shift the later inputs. Choosers beyond the layout's boxes are ignored.
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < layout.boxes.size() && i < boxChoosers.size(); ++i)
      keys.push_back(boxChoosers[i]->currentData().toString().toStdString());
    Engine& engine = *this->engine;
    try {
      if (createMode->isChecked()) {
        InputSource source;
        source.colour = background.name().toUpper().toStdString();
        source.colourMode = "Colour";
        std::string title = name->text().trimmed().toStdString();
        // A name of blanks only counts as empty after trimming, so the input is then named after
        // the layout.
        if (title.empty()) title = layout.name;
        InputState* created = engine.inputList().add("Colour", source, title);
        if (!created) return;
        // Duration 0, since a newly created input has no earlier arrangement to morph from; only
        // arranging uses the Animate value.
        applyLayout(engine, created->key, layout, keys, options, 0);
        showToast(QString("Created input \"%1\"").arg(QString::fromStdString(title)), 2500);
      } else {
        applyLayout(engine, target->currentData().toString().toStdString(), layout, keys, options,
                    animate->value());
      }
    } catch (const std::exception& e) {
      showError(QString::fromUtf8(e.what()), "Brivane");
    }
  }
};

QDoubleSpinBox* spin(double low, double high, double step, double value, const QString& suffix) {
  auto* box = new QDoubleSpinBox;
  // The range and decimals come before the value, because setValue clamps and rounds to those in
  // force. With Qt's default maximum of 99.99 a saved radius of 150 would be cut. A saved gap of
  // 0.125 becomes 12.5, is clamped to 10 and reads back as 0.1.
  box->setRange(low, high);
  box->setSingleStep(step);
  box->setDecimals(1);
  box->setFixedWidth(84);
  box->setValue(value);
  box->setSuffix(suffix);
  return box;
}

}  // namespace

QWidget* layoutsWindow() { return openWindow().data(); }

// Deleting a null pointer does nothing, so this may be called with no window open. The delete is
// immediate, and the handlers' hold on the shared state goes with the window.
void closeLayouts() { delete openWindow().data(); }

// Either reuses the open window or builds a new one. For a new window the key decides the mode: an
// empty key starts in create mode, another in arrange mode.
void openLayouts(Engine& engine, const std::string& inputKey) {
  if (Window* open = openWindow()) {
    // The open window keeps its mode and choices; only the target may move. In arrange mode that
    // change reloads the box choosers through the target's own handler.
    open->raise();
    open->activateWindow();
    if (!inputKey.empty())
      if (auto* target = open->findChild<QComboBox*>("lyTarget"))
        selectKey(target, QString::fromStdString(inputKey));
    return;
  }
  const LayoutOptions saved = savedOptions();
  auto* w = new Window("Multi-Box Layouts", 1040, 640, MainWindow::instance(), true);
  openWindow() = w;
  w->setSizeGripEnabled(true);
  auto s = std::make_shared<LayoutsWindow>();
  s->engine = &engine;
  s->window = w;
  s->borderColour = QColor(QString::fromStdString(saved.borderColour));
  // A saved colour that QColor cannot parse would otherwise reach the swatch and the options as an
  // invalid colour.
  if (!s->borderColour.isValid()) s->borderColour = Qt::white;

  auto* body = new QHBoxLayout;
  body->setSpacing(10);
  s->list = new QListWidget(w);
  s->list->setFixedWidth(290);
  s->list->setViewMode(QListView::IconMode);
  s->list->setIconSize(QSize(112, 63));
  s->list->setGridSize(QSize(132, 92));
  s->list->setResizeMode(QListView::Adjust);
  s->list->setMovement(QListView::Static);
  s->list->setStyleSheet(
      "QListWidget{background:#0A0F14;color:#D8DADD;border:1px solid #3E4854;} "
      "QListWidget::item:selected{background:#006400;color:#fff;}");
  body->addWidget(s->list);
  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  s->preview = new PreviewBox(w);
  column->addWidget(s->preview, 1);

  auto* slotGrid = new QGridLayout;
  slotGrid->setContentsMargins(0, 0, 0, 0);
  slotGrid->setHorizontalSpacing(8);
  slotGrid->setVerticalSpacing(4);
  for (int i = 0; i < 10; ++i) {
    auto* label = new QLabel(QString("Box %1").arg(i + 1), w);
    label->setObjectName(QString("slotLabel%1").arg(i));
    auto* chooser = new QComboBox(w);
    chooser->setMinimumWidth(170);
    // Two columns of five, each a label and a chooser: i = 7 lands in row 2, with its label in
    // grid column 2 and its chooser in column 3.
    slotGrid->addWidget(label, i % 5, i < 5 ? 0 : 2);
    slotGrid->addWidget(chooser, i % 5, i < 5 ? 1 : 3);
    s->boxChoosers.push_back(chooser);
    s->slotLabels.push_back(label);
  }
  slotGrid->setColumnStretch(1, 1);
  slotGrid->setColumnStretch(3, 1);
  column->addLayout(slotGrid);

  auto* optionsGrid = new QGridLayout;
  optionsGrid->setHorizontalSpacing(8);
  optionsGrid->setVerticalSpacing(6);
  s->gap = spin(0, 10, 0.2, saved.gap * 100, " %");
  s->margin = spin(0, 20, 0.5, saved.margin * 100, " %");
  s->border = spin(0, 30, 1, saved.border, " px");
  s->radius = spin(0, 200, 2, saved.radius, " px");
  s->swatch = new QPushButton(w);
  s->swatch->setFixedWidth(60);
  s->scaling = new QComboBox(w);
  s->scaling->addItems({"Fill box (crop)", "Fit picture (letterbox)"});
  s->scaling->setCurrentIndex(saved.fill ? 0 : 1);
  optionsGrid->addWidget(new QLabel("Gap"), 0, 0);
  optionsGrid->addWidget(s->gap, 0, 1);
  optionsGrid->addWidget(new QLabel("Margin"), 0, 2);
  optionsGrid->addWidget(s->margin, 0, 3);
  optionsGrid->addWidget(new QLabel("Scaling"), 0, 4);
  optionsGrid->addWidget(s->scaling, 0, 5);
  optionsGrid->addWidget(new QLabel("Border"), 1, 0);
  optionsGrid->addWidget(s->border, 1, 1);
  optionsGrid->addWidget(new QLabel("Corner Radius"), 1, 2);
  optionsGrid->addWidget(s->radius, 1, 3);
  optionsGrid->addWidget(new QLabel("Border Colour"), 1, 4);
  optionsGrid->addWidget(s->swatch, 1, 5, Qt::AlignLeft);
  optionsGrid->setColumnStretch(6, 1);
  column->addLayout(optionsGrid);

  auto* targetGrid = new QGridLayout;
  targetGrid->setHorizontalSpacing(8);
  targetGrid->setVerticalSpacing(6);
  s->createMode = new QRadioButton("Create a new input", w);
  s->arrangeMode = new QRadioButton("Arrange layers of input", w);
  auto* modes = new QButtonGroup(w);
  modes->addButton(s->createMode);
  modes->addButton(s->arrangeMode);
  s->name = new QLineEdit(w);
  s->name->setPlaceholderText("Name (default: layout name)");
  s->backgroundButton = new QPushButton("Background", w);
  s->target = new QComboBox(w);
  // The branch for an already open window finds the chooser by this name, as the shared state is
  // out of its reach; the two strings must match.
  s->target->setObjectName("lyTarget");
  s->target->setMinimumWidth(200);
  s->animate = new QSpinBox(w);
  s->animate->setRange(0, 5000);
  s->animate->setSingleStep(100);
  s->animate->setValue(600);
  s->animate->setSuffix(" ms");
  s->animate->setFixedWidth(90);
  targetGrid->addWidget(s->createMode, 0, 0);
  targetGrid->addWidget(s->name, 0, 1);
  targetGrid->addWidget(s->backgroundButton, 0, 2);
  targetGrid->addWidget(s->arrangeMode, 1, 0);
  targetGrid->addWidget(s->target, 1, 1);
  targetGrid->addWidget(new QLabel("Animate"), 1, 2);
  targetGrid->addWidget(s->animate, 1, 3);
  targetGrid->setColumnStretch(1, 1);
  column->addLayout(targetGrid);
  body->addLayout(column, 1);
  w->bodyLayout->addLayout(body, 1);
  Btn* applyButton = w->addFooterButton("Apply", true);
  Btn* closeButton = w->addFooterButton("Close");

  // The order counts: the target chooser must hold its entries before selectKey can find one, and
  // the mode and target must be set before loadSlots reads them.
  s->styleColours();
  s->fillLayoutList();
  s->fillInputChoosers();
  (inputKey.empty() ? s->createMode : s->arrangeMode)->setChecked(true);
  if (!inputKey.empty()) {
    selectKey(s->target, QString::fromStdString(inputKey));
    // An input being arranged starts with the layout last recorded for it, provided that name is
    // still in the catalogue; otherwise the default selection stays.
    if (std::as_const(Store::get()).input(inputKey)) {
      const QString last = QString::fromStdString(currentLayoutName(inputKey));
      const auto found = s->list->findItems(last, Qt::MatchExactly);
      if (!last.isEmpty() && !found.isEmpty()) s->list->setCurrentItem(found.front());
    }
  }
  s->loadSlots();
  // The starting fingerprint, so that the first store change refills the choosers only if the
  // inputs really differ.
  s->signature = signatureOf(Store::get().production);

  // Each handler holds a copy of the shared_ptr and has the window as its context, so Qt
  // disconnects it when the window goes and the shared state lives exactly as long as it is
  // needed.
  QObject::connect(s->list, &QListWidget::currentRowChanged, w, [s] { s->refreshPreview(); });
  for (QComboBox* chooser : s->boxChoosers)
    QObject::connect(chooser, &QComboBox::currentIndexChanged, w, [s] { s->refreshPreview(); });
  // Gap and margin alter the boxes themselves, so the list's icons are redrawn along with the
  // preview.
  const auto spacing = [s] {
    s->fillLayoutList();
    s->refreshPreview();
  };
  QObject::connect(s->gap, &QDoubleSpinBox::valueChanged, w, spacing);
  QObject::connect(s->margin, &QDoubleSpinBox::valueChanged, w, spacing);
  QObject::connect(s->scaling, &QComboBox::currentIndexChanged, w, [s] { s->refreshPreview(); });
  // Toggled fires on switching either way, so this one connection reloads the boxes for both
  // modes.
  QObject::connect(s->arrangeMode, &QRadioButton::toggled, w, [s] { s->loadSlots(); });
  // In create mode the boxes do not depend on the target, so the operator's picks must survive a
  // change of it.
  QObject::connect(s->target, &QComboBox::currentIndexChanged, w, [s] {
    if (s->arrangeMode->isChecked()) s->loadSlots();
  });
  QObject::connect(s->swatch, &QPushButton::clicked, w, [s] {
    const QColor chosen = chooseColour(s->window, s->borderColour, "Border Colour");
    // An invalid colour means nothing was chosen, and the previous one stays.
    if (!chosen.isValid()) return;
    s->borderColour = chosen;
    s->styleColours();
  });
  QObject::connect(s->backgroundButton, &QPushButton::clicked, w, [s] {
    const QColor chosen = chooseColour(s->window, s->background, "Background");
    if (!chosen.isValid()) return;
    s->background = chosen;
    s->styleColours();
    s->refreshPreview();
  });
  QObject::connect(&Store::get(), &Store::changed, w, [s](const StoreChange& change) {
    // The cheap test comes first, so run-time updates do not build a fingerprint each time.
    if (change.runTimeOnly()) return;
    const QString now = signatureOf(Store::get().production);
    if (now == s->signature) return;
    s->signature = now;
    // The choosers are refilled but loadSlots is not called, so adding an input elsewhere does not
    // undo the picks made here.
    s->fillInputChoosers();
    s->refreshPreview();
  });
  QObject::connect(applyButton, &QPushButton::clicked, w, [s] { s->apply(); });
  QObject::connect(closeButton, &QPushButton::clicked, w, &QDialog::close);
  w->show();
}

}  // namespace brv::workspace
