// The Layers page: the ten layers of the input, each another input drawn
// over it with its own switch; layouts that position layers 1, 2, 3 ...
// with one click; adding, removing, the Layer Designer, and the layers
// file's export and import.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "app/atomic_file.h"
#include "app/registries/input_pages.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "state/input_state.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/inputsettings/layers_file.h"
#include "ui/inputsettings/picture_geometry.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/toast.h"

namespace brv {

namespace {

// The layout's picture: each layer as a numbered, coloured quadrilateral
// leaning as its X and Y rotations lean it.
QPixmap presetIcon(const LayoutPreset& preset) {
  // Draws in a 160 by 90 frame with the zoom, pan and crop arithmetic of the real layers; the lean
  // is only an approximation, made by shortening one edge.
  QPixmap pixmap(160, 90);
  pixmap.fill(QColor("#111"));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const char* colours[] = {"#1F6FE0", "#D02020", "#E8811A", "#2E9B2E", "#8E3CC0",
                           "#00A0B0", "#C0A000", "#C03080", "#607080"};
  const double W = 160, H = 90;
  int j = 1;
  for (const LayoutPresetLayer& l : preset.layers) {
    const double w = (l.cropX2 - l.cropX1) * l.zoom * W;
    const double h = (l.cropY2 - l.cropY1) * l.zoom * H;
    // The centre is that of the cropped part. For the left layer of "Side by side cropped" (zoom
    // 1, pan -0.5, crop 0.25 to 0.75) w is 80 and cx is (0.5 - 0.25 + 0) * 160 = 40, so it covers
    // 0 to 80.
    const double cx = (0.5 + 0.5 * l.panX + ((l.cropX1 + l.cropX2) / 2 - 0.5) * l.zoom) * W;
    // A positive panY moves the picture up while painter coordinates grow downwards, hence the
    // minus sign.
    const double cy = (0.5 - 0.5 * l.panY + ((l.cropY1 + l.cropY2) / 2 - 0.5) * l.zoom) * H;
    const double left = cx - w / 2, right = cx + w / 2, top = cy - h / 2, bottom = cy + h / 2;
    // A positive rotateY shortens the left edge, a negative one the right. At 28 degrees and h =
    // 41.4 the edge loses 0.4 * 41.4 * 28 / 90, about 5.2 pixels, at each end.
    const double a = l.rotateY > 0 ? 0.4 * h * l.rotateY / 90 : 0;
    const double b = l.rotateY < 0 ? 0.4 * h * -l.rotateY / 90 : 0;
    QPolygonF quad{QPointF(left, top + a), QPointF(right, top + b), QPointF(right, bottom - b),
                   QPointF(left, bottom - a)};
    if (l.rotateX != 0) {
      const double c = 0.4 * w * std::abs(l.rotateX) / 90;
      // The points run top left, top right, bottom right, bottom left. A negative rotateX
      // therefore narrows the top edge (points 0 and 1), a positive one the bottom edge (3 and 2).
      const int first = l.rotateX < 0 ? 0 : 3, second = l.rotateX < 0 ? 1 : 2;
      quad[first].rx() += c;
      quad[second].rx() -= c;
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(colours[(j - 1) % 9]));
    painter.drawPolygon(quad);
    QFont font = painter.font();
    font.setBold(true);
    // Half the layer's height, within 9 to 20 pixels: 15 for the 30 pixel cells of "3x3", 20 for
    // the 45 pixel ones of "2x2".
    font.setPixelSize(int(std::clamp(h / 2, 9.0, 20.0)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(left, top, w, h), Qt::AlignCenter, QString::number(j));
    ++j;
  }
  return pixmap;
}

}  // namespace

// The page is created without a parent, so the caller takes it over; the layout belongs to the
// page.
QWidget* InputSettingsWindow::darkTabPage(QVBoxLayout*& layout) {
  auto* page = new QWidget;
  page->setProperty("dark", true);
  layout = new QVBoxLayout(page);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(6);
  return page;
}

// Builds the controls once and fills them in the refresh step at the end. The handlers write
// through `edit` and do not touch the other controls: what they changed comes back to the page
// with the next refresh. The row widgets and the selected row are shared by the lambdas, which
// outlive this call.
QWidget* InputSettingsWindow::buildLayers() {
  QVBoxLayout* layout = nullptr;
  QWidget* page = darkTabPage(layout);
  auto* main = new QHBoxLayout;
  main->setSpacing(22);
  layout->addLayout(main);
  layout->addStretch(1);
  auto* column = new QVBoxLayout;
  column->setSpacing(3);
  main->addLayout(column);
  // The selected row, counted from 0. It belongs to this page and is not in the store; Remove acts
  // on it and the refresh step highlights it.
  auto selected = std::make_shared<int>(0);
  struct Row {
    QFrame* frame;
    QCheckBox* enabled;
    QComboBox* input;
  };
  auto rows = std::make_shared<std::vector<Row>>();
  for (int n = 1; n <= 10; ++n) {
    auto* frame = new QFrame;
    frame->setObjectName("layerRow");
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(3, 1, 3, 1);
    row->setSpacing(6);
    auto* number = new QLabel(QString::number(n));
    number->setFixedSize(20, 18);
    number->setAlignment(Qt::AlignCenter);
    number->setStyleSheet(
        "background:#404B56;color:#fff;font-weight:700;border-radius:2px;");
    auto* enabled = new QCheckBox;
    auto* list = new QComboBox;
    list->setFixedWidth(210);
    auto* editButton = new Btn("Edit");
    row->addWidget(number);
    row->addWidget(enabled);
    row->addWidget(list);
    row->addWidget(editButton);
    column->addWidget(frame);
    // Lets a press on the row itself reach `rowPressHook`; the checkbox and the list select the
    // row in their own handlers.
    frame->installEventFilter(this);
    rows->push_back({frame, enabled, list});
    // `toggled` also fires when code changes the box, so the refresh step must block signals or it
    // would write to the store. The row is selected before the edit, so that the refresh following
    // it already highlights the right one.
    connect(enabled, &QCheckBox::toggled, this, [this, n, selected](bool on) {
      *selected = n - 1;
      edit([n, on](InputState& s) {
        if (n <= int(s.layers.size())) s.layers[n - 1].enabled = on;
      });
    });
    connect(list, &QComboBox::activated, this, [this, n, selected, list](int index) {
      *selected = n - 1;
      // The item data is the input's key, and empty for "None". Choosing an input also switches
      // the layer on; choosing "None" leaves the switch as it was.
      const std::string key = list->itemData(index).toString().toStdString();
      edit([n, key](InputState& s) {
        if (n > int(s.layers.size())) return;
        LayerState& l = s.layers[n - 1];
        if (key.empty()) {
          l.input.reset();
        } else {
          l.input = key;
          l.enabled = true;
        }
      });
    });
    // Position targets count layers from 1, since 0 is the input's own position, so n is passed
    // unchanged.
    connect(editButton, &QPushButton::clicked, this, [this, n] { selectPosition(n); });
  }
  column->addSpacing(6);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  auto* importButton = new Btn("Import");
  auto* exportButton = new Btn("Export");
  auto* designer = new Btn("Layer Designer");
  designer->setStyleSheet("font-weight:700;");
  auto* add = new Btn("Add");
  auto* remove = new Btn("Remove");
  buttons->addWidget(importButton);
  buttons->addWidget(exportButton);
  buttons->addStretch(1);
  buttons->addWidget(designer);
  buttons->addWidget(add);
  buttons->addWidget(remove);
  column->addLayout(buttons);
  column->addStretch(1);

  auto* presetColumn = new QVBoxLayout;
  presetColumn->setSpacing(6);
  auto* hint = new QLabel("Click a layout to position layers 1, 2, 3 …");
  presetColumn->addWidget(hint);
  auto* grid = new QGridLayout;
  grid->setSpacing(6);
  const auto& presets = layoutPresets();
  for (std::size_t i = 0; i < presets.size(); ++i) {
    auto* b = new QPushButton;
    b->setIcon(QIcon(presetIcon(presets[i])));
    b->setIconSize(QSize(100, 56));
    b->setFixedSize(108, 64);
    b->setToolTip(QString::fromStdString(presets[i].name));
    grid->addWidget(b, int(i / 4), int(i % 4));
    // Only the index is captured; `layoutPresets` returns the same list at each call, so it still
    // names the preset drawn on this button.
    connect(b, &QPushButton::clicked, this, [this, i] {
      edit([i](InputState& s) { applyLayoutPreset(layoutPresets()[i], s); });
    });
  }
  presetColumn->addLayout(grid);
  presetColumn->addStretch(1);
  main->addLayout(presetColumn);
  main->addStretch(1);

  // The menu is built at each click, so it lists the inputs as they are then, without this input
  // itself.
  connect(add, &QPushButton::clicked, this, [this, add] {
    QMenu menu(this);
    for (const InputState& in : std::as_const(Store::get().production.inputs)) {
      if (in.key == key_) continue;
      QAction* a = menu.addAction(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)));
      a->setData(QString::fromStdString(in.key));
    }
    QAction* chosen = runMenu(menu, add->mapToGlobal(QPoint(0, add->height())));
    if (!chosen) return;
    // Looked up only after the menu has closed, since the input may have been removed while it was
    // open.
    const InputState* in = input();
    if (!in) return;
    // A layer is free when it has no input, whether or not it is switched on. Checking before
    // `edit` avoids a store update that would change nothing.
    bool free = false;
    for (const LayerState& l : in->layers) free = free || !l.input;
    if (!free) {
      showToast("All 10 layers are in use", 2500);
      return;
    }
    const std::string key = chosen->data().toString().toStdString();
    // Fills the first gap: with layers 1 and 3 in use the new input goes to layer 2. The layer
    // keeps the position, crop and border it had.
    edit([key](InputState& s) {
      for (LayerState& l : s.layers)
        if (!l.input) {
          l.input = key;
          l.enabled = true;
          return;
        }
    });
  });
  // Only the input is cleared. The later layers do not move up, and the emptied layer keeps its
  // position for whatever input it is given next.
  connect(remove, &QPushButton::clicked, this, [this, selected] {
    const int i = *selected;
    edit([i](InputState& s) {
      if (i >= 0 && i < int(s.layers.size())) s.layers[i].input.reset();
    });
  });
  connect(designer, &QPushButton::clicked, this, [this] { openLayerDesigner(key_); });
  connect(exportButton, &QPushButton::clicked, this, [this] {
    const InputState* in = input();
    if (!in) return;
    const QString path = chooseSaveFile(this, "Export Layers",
                                        QString::fromStdString(in->title) + " Layers.json",
                                        "Brivane Layers (*.json)");
    if (path.isEmpty()) return;
    in = input();
    // Fetched a second time because the store can change while the file dialog is open, which
    // could leave the earlier pointer dangling. The file thus holds the layers as they are after
    // the dialog.
    if (!in) return;
    QString reason;
    if (writeFileAtomically(path, layersDocument(*in, Store::get().production), {}, &reason) !=
        AtomicWriteResult::Written)
      showError("Unable to export layers: " + reason, "Brivane");
  });
  connect(importButton, &QPushButton::clicked, this, [this] {
    const QString path = chooseOpenFile(this, "Import Layers", QString(),
                                        "Brivane Layers (*.json);;All Files (*)");
    if (path.isEmpty()) return;
    QString reason;
    const auto text = readRegularFile(path, 1 << 20, &reason);
    if (!text) {
      showError("Unable to import layers: " + reason, "Brivane");
      return;
    }
    std::string error;
    // Passing `key_` keeps a file that names this very input from making it a layer of itself.
    const auto layers = readLayersDocument(*text, Store::get().production, key_, error);
    if (!layers) {
      showError("Unable to import layers: " + QString::fromStdString(error), "Brivane");
      return;
    }
    // A file without layers is no error; it leaves the present layers alone and causes no store
    // update.
    if (layers->empty()) return;
    // Replaces layers from the first on and leaves the rest: a file with three layers does not
    // touch layers 4 to 10.
    edit([l = *layers](InputState& s) {
      for (std::size_t k = 0; k < l.size() && k < s.layers.size(); ++k) s.layers[k] = l[k];
    });
  });

  // Selecting a row changes nothing in the store, so no store change would redraw the highlight;
  // `refresh` is called here instead.
  rowPressHook = [this, rows, selected](QObject* watched) {
    for (std::size_t i = 0; i < rows->size(); ++i)
      if ((*rows)[i].frame == watched) {
        *selected = int(i);
        refresh();
        return true;
      }
    return false;
  };

  // Brings the rows in line with the input. Each control is written only where it differs or with
  // its signals blocked, so that the step does not set off an edit.
  addRefreshStep([this, rows, selected](const InputState& s) {
    for (std::size_t i = 0; i < rows->size() && i < s.layers.size(); ++i) {
      const Row& row = (*rows)[i];
      const LayerState& layer = s.layers[i];
      const QString sheet =
          int(i) == *selected ? "#layerRow{background:rgba(11,122,11,90);}" : "";
      // Setting a style sheet makes Qt restyle the widget even when the text is the same, so it is
      // compared first.
      if (row.frame->styleSheet() != sheet) row.frame->setStyleSheet(sheet);
      if (row.enabled->isChecked() != layer.enabled) {
        const QSignalBlocker block(row.enabled);
        row.enabled->setChecked(layer.enabled);
      }
      // Rebuilding an open list would pull it away from under the operator. This row's list waits
      // for a later refresh; its highlight and switch are already updated, and the other rows go
      // on.
      if (row.input->view() && row.input->view()->isVisible()) continue;
      const QSignalBlocker block(row.input);
      // Rebuilt only when the production's inputs read differently.
      QList<std::pair<QString, QString>> items{{"None", QString()}};
      for (const InputState& in : std::as_const(Store::get().production.inputs))
        if (in.key != key_)
          items.push_back({QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)),
                           QString::fromStdString(in.key)});
      // An item added for a stored key no input has is not the inputs'.
      int listed = row.input->count();
      // Leaves that last item out of the comparison; counting it would rebuild the list at every
      // refresh. With three other inputs `items` has 4 entries, and a list of 5 whose last was
      // added counts as 4.
      if (listed > 0 && isAddedStoredValue(row.input, listed - 1)) --listed;
      bool same = listed == items.size();
      for (int k = 0; same && k < items.size(); ++k)
        same = row.input->itemText(k) == items[k].first &&
               row.input->itemData(k).toString() == items[k].second;
      if (!same) {
        row.input->clear();
        for (const auto& [text, key] : items) row.input->addItem(text, key);
      }
      // Done even when the list was not rebuilt, as the layer's input may have changed alone. No
      // input is passed as an empty string, which is the data of "None".
      selectStoredInput(row.input, QString::fromStdString(layer.input.value_or("")));
    }
  });
  return page;
}

}  // namespace brv
