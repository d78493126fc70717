// The Effects page: the input's chain of up to four effects (Gaussian
// blur, LUT, alpha mask), added, removed, reordered and switched here, with
// the strength, file and crop of the selected one.
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "state/defaults.h"
#include "state/input_state.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/slider_box.h"
#include "ui/kit/small_widgets.h"

namespace brv {

namespace {

// type is the word stored in the state and compared in the code, name is what the user reads, and
// newStrength is what a newly added effect starts with.
struct EffectType {
  const char* type;
  const char* name;
  double newStrength;
};
// The order here is the order of the Add menu. A type added here also needs a look at the refresh
// step, which decides by type whether strength, file and mask note are shown.
constexpr EffectType kEffectTypes[] = {
    {"GaussianBlur", "Gaussian Blur", 0.1}, {"LUT", "LUT", 1.0}, {"AlphaMask", "Alpha Mask", 1.0}};
const char* kLutFilter = "LUT (*.cube);;All Files (*)";
const char* kImageFilter =
    "Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp);;All Files (*)";

// A stored type that is not in the table is shown by its raw word, so the row is never blank for
// it.
QString effectName(const std::string& type) {
  for (const EffectType& t : kEffectTypes)
    if (type == t.type) return t.name;
  return QString::fromStdString(type);
}

Btn* toolButton(const QString& tip, const QString& iconName) {
  auto* b = new Btn(QString(), tip);
  b->setIcon(icon(iconName, QColor("#D8DADD"), 16));
  return b;
}

}  // namespace

// Lays out the list on the left and the selected effect's pages on the right, connects them to
// edits, and adds the refresh step that fills them from the state. Which effect is selected is
// kept by the page alone; the chain itself is read from the stored input each time.
QWidget* InputSettingsWindow::buildEffects() {
  QVBoxLayout* layout = nullptr;
  QWidget* page = darkTabPage(layout);
  // Shared because the slots and the refresh step outlive this call and must all see the same
  // index. It is never negative, but can point past the end after the chain shrinks, until the
  // next refresh corrects it.
  auto selected = std::make_shared<int>(0);
  auto* main = new QHBoxLayout;
  main->setSpacing(14);
  layout->addLayout(main);
  layout->addStretch(1);

  auto* left = new QVBoxLayout;
  left->setSpacing(6);
  auto* listRow = new QHBoxLayout;
  listRow->setSpacing(6);
  auto* list = new QListWidget;
  list->setObjectName("effectList");
  list->setFixedSize(250, 190);
  auto* moveColumn = new QVBoxLayout;
  Btn* up = toolButton("Move Up", "up");
  Btn* down = toolButton("Move Down", "down");
  moveColumn->addWidget(up);
  moveColumn->addWidget(down);
  moveColumn->addStretch(1);
  listRow->addWidget(list);
  listRow->addLayout(moveColumn);
  left->addLayout(listRow);
  auto* addRow = new QHBoxLayout;
  addRow->setSpacing(6);
  Btn* add = toolButton("Add Effect", "plus");
  Btn* remove = toolButton("Remove Effect", "minus");
  addRow->addWidget(add);
  addRow->addWidget(remove);
  addRow->addStretch(1);
  left->addLayout(addRow);
  left->addStretch(1);
  main->addLayout(left);

  auto* right = new QVBoxLayout;
  right->setSpacing(6);
  auto* tabs = new QTabWidget;
  tabs->setMinimumWidth(360);
  auto* properties = new QWidget;
  auto* propLayout = new QVBoxLayout(properties);
  auto* title = new QLabel;
  title->setStyleSheet("font-weight:700;");
  auto* strength = new SliderBox("Strength", 0, 1, 0.01, 2, std::nullopt, QColor(), 70, 200);
  auto* fileRow = new QWidget;
  auto* fileLayout = new QHBoxLayout(fileRow);
  fileLayout->setContentsMargins(0, 0, 0, 0);
  auto* fileLabel = new QLabel("File");
  fileLabel->setFixedWidth(70);
  auto* file = new QLineEdit;
  file->setObjectName("effectFile");
  file->setReadOnly(true);
  auto* browse = new Btn("Browse");
  Btn* clear = toolButton("Clear", "trash");
  fileLayout->addWidget(fileLabel);
  fileLayout->addWidget(file, 1);
  fileLayout->addWidget(browse);
  fileLayout->addWidget(clear);
  auto* maskNote = new QLabel("White areas of the mask image are visible, black areas are transparent.");
  propLayout->addWidget(title);
  propLayout->addWidget(strength);
  propLayout->addWidget(fileRow);
  propLayout->addWidget(maskNote);
  propLayout->addStretch(1);
  tabs->addTab(properties, "Properties");
  auto* cropPage = new QWidget;
  auto* cropLayout = new QVBoxLayout(cropPage);
  // The order matters below: even positions are horizontal and scale with the width, odd ones are
  // vertical and scale with the height.
  const std::pair<const char*, int> cropRows[] = {
      {"Crop X1", 4}, {"Crop Y1", 6}, {"Crop X2", 3}, {"Crop Y2", 5}};
  std::vector<SliderBox*> crops;
  for (const auto& [label, arrow] : cropRows) {
    auto* box = new SliderBox(label, 0, 1920, 1, 0, std::nullopt, QColor(), 68, 200);
    box->label()->arrowKind = arrow;
    cropLayout->addWidget(box);
    crops.push_back(box);
  }
  auto* cropResetRow = new QHBoxLayout;
  cropResetRow->setSpacing(6);
  auto* cropReset = new Btn("Reset");
  cropResetRow->addWidget(cropReset);
  cropResetRow->addStretch(1);
  cropLayout->addLayout(cropResetRow);
  cropLayout->addStretch(1);
  tabs->addTab(cropPage, "Crop");
  auto* hint = new QLabel("Click [+] to add an effect (Gaussian Blur, LUT, Alpha Mask).");
  right->addWidget(tabs);
  right->addWidget(hint);
  right->addStretch(1);
  main->addLayout(right, 1);

  // Edits the selected effect, when the index still names one.
  const auto editSelected = [this, selected](std::function<void(EffectState&)> f) {
    // The index is read when the edit is asked for, and checked inside against the chain being
    // edited, so an empty or shortened chain is left untouched.
    const int i = *selected;
    edit([i, f](InputState& s) {
      if (i >= 0 && i < int(s.effects.size())) f(s.effects[i]);
    });
  };
  // Crop is stored as fractions and shown in pixels. A size below 2 counts as 1, so the division
  // in the crop callbacks can't be by zero when the input has no frame size.
  const auto frameSize = [](const InputState& s) {
    return QSizeF(s.width >= 2 ? s.width : 1, s.height >= 2 ? s.height : 1);
  };

  // Qt reports row -1 when the list has no current row; the selection is kept then.
  connect(list, &QListWidget::currentRowChanged, this, [this, selected](int row) {
    if (row < 0) return;
    *selected = row;
    refresh();
  });
  // Uses the row of the item that changed, not the selected one, because a box can be ticked in a
  // row that isn't selected.
  connect(list, &QListWidget::itemChanged, this, [this, list](QListWidgetItem* item) {
    const int r = list->row(item);
    const bool on = item->checkState() == Qt::Checked;
    edit([r, on](InputState& s) {
      if (r >= 0 && r < int(s.effects.size())) s.effects[r].enabled = on;
    });
  });
  connect(add, &QPushButton::clicked, this, [this, add, selected] {
    QMenu menu(this);
    // Drawn like the dark page it opens from, in the theme's colours.
    menu.setProperty("dark", true);
    for (const EffectType& t : kEffectTypes) menu.addAction(t.name)->setData(QString(t.type));
    QAction* chosen = runMenu(menu, add->mapToGlobal(QPoint(0, add->height())));
    if (!chosen) return;
    const std::string type = chosen->data().toString().toStdString();
    // The fallback is for a type outside the table; the menu offers only the table's types, so the
    // loop replaces it.
    double strengthOf = 0.5;
    for (const EffectType& t : kEffectTypes)
      if (type == t.type) strengthOf = t.newStrength;
    // The new effect goes to the end and becomes the selected one. The index is set inside the
    // edit, where the new size is known: with two effects before, the size is now 3 and the index
    // 2.
    edit([type, strengthOf, selected](InputState& s) {
      EffectState e;
      e.id = uid();
      e.type = type;
      e.strength = strengthOf;
      s.effects.push_back(e);
      *selected = int(s.effects.size()) - 1;
    });
  });
  connect(remove, &QPushButton::clicked, this, [this, selected] {
    // Taken before the edit, because the selection may be corrected by a refresh while the chain
    // shrinks.
    const int i = *selected;
    edit([i](InputState& s) {
      if (i >= 0 && i < int(s.effects.size())) s.effects.erase(s.effects.begin() + i);
    });
    *selected = i < 2 ? 0 : i - 1;
    // The selection has changed after the edit, so the page must be shown again. It goes to the
    // row above: removing row 3 selects row 2, and removing row 0 or 1 selects row 0.
    refresh();
  });
  // Swaps the selected effect with its neighbour, by being -1 or 1, and lets the selection follow
  // the effect. At either end the edit returns early: moving row 0 up gives to = -1 and changes
  // nothing.
  const auto move = [this, selected](int by) {
    const int from = *selected, to = from + by;
    edit([from, to, selected](InputState& s) {
      const int n = int(s.effects.size());
      if (from < 0 || from >= n || to < 0 || to >= n) return;
      std::swap(s.effects[from], s.effects[to]);
      *selected = to;
    });
    refresh();
  };
  connect(up, &QPushButton::clicked, this, [move] { move(-1); });
  connect(down, &QPushButton::clicked, this, [move] { move(1); });
  strength->onChange = [editSelected](double v) {
    editSelected([v](EffectState& e) { e.strength = v; });
  };
  // The effect's type picks the file filter, so the chain is checked before the dialog opens. An
  // empty path means the user cancelled, and the stored file stays.
  connect(browse, &QPushButton::clicked, this, [this, selected, editSelected] {
    const InputState* in = input();
    const int i = *selected;
    if (!in || i < 0 || i >= int(in->effects.size())) return;
    const QString filter = in->effects[i].type == "LUT" ? kLutFilter : kImageFilter;
    const QString path = chooseOpenFile(this, "Browse", QString(), filter);
    if (path.isEmpty()) return;
    const std::string p = path.toStdString();
    editSelected([p](EffectState& e) { e.file = p; });
  });
  // Removes the file altogether instead of storing an empty path; the refresh step tells the two
  // apart and shows "None" only for a missing one.
  connect(clear, &QPushButton::clicked, this,
          [editSelected] { editSelected([](EffectState& e) { e.file.reset(); }); });
  for (int i = 0; i < 4; ++i)
    crops[i]->onChange = [this, i, editSelected, frameSize](double v) {
      const InputState* in = input();
      if (!in) return;
      const QSizeF size = frameSize(*in);
      // Turns pixels into a fraction of the frame: 1440 in Crop X2 at a width of 1920 is stored as
      // 0.75.
      const double f = v / (i % 2 == 0 ? size.width() : size.height());
      editSelected([i, f](EffectState& e) {
        // An edge stops at its opposite one, so x1 <= x2 and y1 <= y2 hold after a move. With x2
        // at 0.75, setting X1 to 1600 of 1920 gives 0.83 and stores 0.75. The opposite edge is not
        // pushed along.
        EffectCrop& c = e.crop;
        if (i == 0) c.x1 = c.x2 < f ? c.x2 : f;
        if (i == 1) c.y1 = c.y2 < f ? c.y2 : f;
        if (i == 2) c.x2 = f < c.x1 ? c.x1 : f;
        if (i == 3) c.y2 = f < c.y1 ? c.y1 : f;
      });
    };
  connect(cropReset, &QPushButton::clicked, this,
          [editSelected] { editSelected([](EffectState& e) { e.crop = EffectCrop(); }); });

  addRefreshStep([=](const InputState& s) {
    const int n = int(s.effects.size());
    // Brings the index back into the chain: with two effects left, 3 becomes 1; with none it
    // becomes 0.
    if (*selected >= n) *selected = n > 1 ? n - 1 : 0;
    {
      // Setting texts, ticks and the current row would otherwise emit itemChanged and
      // currentRowChanged, whose slots edit the state and call refresh() again from within this
      // step.
      const QSignalBlocker block(list);
      // Items are made anew only when their number changes. Otherwise the same rows are reused and
      // just relabelled, which also covers a reorder.
      if (list->count() != n) {
        list->clear();
        for (int i = 0; i < n; ++i) {
          // Giving the list as parent appends the item, so the rows can be found by index below.
          auto* item = new QListWidgetItem(list);
          item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        }
      }
      for (int i = 0; i < n; ++i) {
        QListWidgetItem* item = list->item(i);
        item->setText(QString("%1      Effect %2").arg(effectName(s.effects[i].type)).arg(i + 1));
        item->setCheckState(s.effects[i].enabled ? Qt::Checked : Qt::Unchecked);
      }
      if (n > 0) list->setCurrentRow(*selected);
    }
    // The limit of four is held here, by switching the button off.
    add->setEnabled(n < 4);
    remove->setEnabled(n > 0);
    up->setEnabled(n > 1);
    down->setEnabled(n > 1);
    tabs->setVisible(n > 0);
    hint->setVisible(n == 0);
    // With an empty chain there is no effect at the selected index, so nothing below may run.
    if (n == 0) return;
    const EffectState& e = s.effects[*selected];
    title->setText(effectName(e.type) + " Properties");
    // A blur shows strength only, a mask only its file and note, and a LUT both strength and file.
    strength->setVisible(e.type != "AlphaMask");
    strength->setValue(e.strength);
    fileRow->setVisible(e.type != "GaussianBlur");
    maskNote->setVisible(e.type == "AlphaMask");
    const QString path = QString::fromStdString(e.file.value_or(""));
    // The row has space for the file's name; the whole path is in the tooltip.
    file->setText(e.file ? QFileInfo(path).fileName() : QString("None"));
    file->setToolTip(path);
    clear->setVisible(e.file.has_value());
    const QSizeF size = frameSize(s);
    const double values[] = {e.crop.x1 * size.width(), e.crop.y1 * size.height(),
                             e.crop.x2 * size.width(), e.crop.y2 * size.height()};
    for (int i = 0; i < 4; ++i) {
      // The range is set first, so that the value is placed within the present frame size and not
      // the previous one. At 1920 wide, a stored 0.25 shows as 480.
      crops[i]->setRange(0, i % 2 == 0 ? size.width() : size.height());
      crops[i]->setValue(std::round(values[i]));
    }
  });
  return page;
}

}  // namespace brv
