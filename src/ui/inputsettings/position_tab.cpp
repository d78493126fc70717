// The Position page: where the input's own picture, or one of its ten
// layers, sits in the frame. Zoom, pan, rotation about a chosen axis and
// crop as numbers, the drag box, a layer's cropping switch and border, copy
// and paste of a whole position, and resets. Every change goes to the
// position the target selector names.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <optional>

#include "app/store.h"
#include "state/input_state.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/inputsettings/position_box.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/slider_box.h"
#include "ui/kit/small_widgets.h"
#include "ui/kit/toast.h"
#include "ui/monitors/gl_view.h"
#include "ui/monitors/output_size.h"

namespace brv {

namespace {

// The position Copy took, for every window of this run.
std::optional<Position>& copiedPosition() {
  static std::optional<Position> copied;
  return copied;
}

// Returns a reference into p, so the same function serves for reading and writing. Any axis other
// than X or Y means the plain rotate field.
double& rotationField(Position& p, char axis) {
  return axis == 'X' ? p.rotateX : axis == 'Y' ? p.rotateY : p.rotate;
}

}  // namespace

// The target number is copied into the lambda, so the change goes to the target selected at the
// call. Targets count layers from 1, hence the index t - 1; 0 is the main position.
void InputSettingsWindow::editTargetPosition(const std::function<void(Position&)>& change) {
  const int t = positionTarget_;
  edit([t, change](InputState& s) {
    if (t < 1 || t > int(s.layers.size()))
      change(s.positionMain);
    else
      change(s.layers[t - 1].position);
  });
}

// Main has no cropping switch or border, so unlike editTargetPosition this has no fallback and
// changes nothing when the target is not a layer.
void InputSettingsWindow::editTargetLayer(const std::function<void(LayerState&)>& change) {
  const int t = positionTarget_;
  edit([t, change](InputState& s) {
    if (t >= 1 && t <= int(s.layers.size())) change(s.layers[t - 1]);
  });
}

// The number of pixels a crop fraction of 1 stands for: output pixels for a layer, the input's own
// pixels for the main picture. The lower limit of 1 keeps the crop handlers, which divide by this,
// away from zero.
QSizeF InputSettingsWindow::cropScale(const InputState& s) const {
  if (positionTarget_ >= 1) {
    const QSize out = monitorOutputSize();
    return QSizeF(std::max(out.width(), 1), std::max(out.height(), 1));
  }
  return QSizeF(s.width < 2 ? 1 : s.width, s.height < 2 ? 1 : s.height);
}

QWidget* InputSettingsWindow::buildPosition() {
  QWidget* page = standardPage();
  // The cast is unchecked and relies on standardPage giving its page a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  // The handlers below outlive this function, so the chosen axis lives in shared memory that they
  // hold together. It is a matter of the page, not of the stored position.
  auto axis = std::make_shared<char>('Z');

  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  auto* target = new QComboBox;
  target->setObjectName("positionTarget");
  target->setFixedWidth(110);
  // Main has to come first: the item's index is used directly as the target number, so Layer 3 is
  // index 3.
  target->addItem("Main");
  for (int n = 1; n <= 10; ++n) target->addItem(QString("Layer %1").arg(n));
  auto* copy = new QPushButton("Copy");
  auto* paste = new QPushButton("Paste");
  auto* caption = new QLabel;
  for (QWidget* w : std::initializer_list<QWidget*>{target, copy, paste, caption}) top->addWidget(w);
  top->addStretch(1);
  layout->addLayout(top);

  auto* columns = new QHBoxLayout;
  columns->setSpacing(24);
  auto* left = new QVBoxLayout;
  left->setSpacing(2);
  auto* right = new QVBoxLayout;
  right->setSpacing(2);
  columns->addLayout(left);
  columns->addLayout(right);
  layout->addLayout(columns);
  layout->addStretch(1);

  using Field = double Position::*;
  struct RowDef {
    const char* label;
    double min, max;
    double reset;
    int arrow;
    Field field;
  };
  // The table drives both directions: the handler writes through the member pointer and the
  // refresh step reads through it, so a further row needs no more than an entry here.
  const RowDef rows[] = {{"Zoom", 0, 5, 1, 0, &Position::zoom},
                         {"Zoom X", 0, 5, 1, 1, &Position::zoomX},
                         {"Zoom Y", 0, 5, 1, 2, &Position::zoomY},
                         {"Pan X", -2, 2, 0, 1, &Position::panX},
                         {"Pan Y", -2, 2, 0, 2, &Position::panY}};
  std::vector<std::pair<SliderBox*, Field>> boxes;
  for (const RowDef& r : rows) {
    auto* box = new SliderBox(r.label, r.min, r.max, 0.01, 2, r.reset, QColor(), 72, 200);
    box->label()->arrowKind = r.arrow;
    left->addWidget(box);
    boxes.push_back({box, r.field});
    // Copied out because r refers to the local table, which is gone by the time the handler runs.
    const Field f = r.field;
    box->onChange = [this, f](double v) { editTargetPosition([f, v](Position& p) { p.*f = v; }); };
  }
  auto* rotateRow = new QHBoxLayout;
  rotateRow->setSpacing(6);
  auto* rotate = new SliderBox("Rotate", -360, 360, 1, 1, 0.0, QColor(), 72, 170);
  auto* axisButton = new Btn("Z", "Rotation axis (click to change)");
  axisButton->setFixedWidth(30);
  axisButton->setStyleSheet("padding:0px;");
  auto* ninety = new Btn("90", "Rotate 90°");
  ninety->setFixedWidth(30);
  ninety->setStyleSheet("padding:0px;");
  rotateRow->addWidget(rotate);
  rotateRow->addWidget(axisButton);
  rotateRow->addWidget(ninety);
  rotateRow->addStretch(1);
  left->addLayout(rotateRow);

  // One container for what applies to layers alone, so the refresh step can hide it in a single
  // call.
  auto* layerPanel = new QWidget;
  auto* layerLayout = new QVBoxLayout(layerPanel);
  layerLayout->setContentsMargins(0, 8, 0, 0);
  auto* cropping = new QCheckBox("Cropping");
  layerLayout->addWidget(cropping);
  auto* borderRow = new QHBoxLayout;
  borderRow->setSpacing(6);
  auto* border = new QCheckBox("Border");
  auto* swatch = new QPushButton;
  swatch->setObjectName("borderColour");
  swatch->setFixedSize(30, 18);
  auto* thickness = new QDoubleSpinBox;
  thickness->setObjectName("borderThickness");
  thickness->setRange(0, 100);
  thickness->setDecimals(0);
  thickness->setFixedWidth(50);
  auto* radius = new QDoubleSpinBox;
  radius->setObjectName("borderRadius");
  radius->setRange(0, 500);
  radius->setDecimals(0);
  radius->setFixedWidth(50);
  auto* borderReset = new QPushButton("Reset");
  borderReset->setObjectName("borderReset");
  borderRow->addWidget(border);
  borderRow->addWidget(new QLabel("Colour"));
  borderRow->addWidget(swatch);
  borderRow->addWidget(new QLabel("Thickness"));
  borderRow->addWidget(thickness);
  borderRow->addWidget(new QLabel("Radius"));
  borderRow->addWidget(radius);
  borderRow->addWidget(borderReset);
  borderRow->addStretch(1);
  layerLayout->addLayout(borderRow);
  left->addWidget(layerPanel);
  left->addStretch(1);

  // The order X1, Y1, X2, Y2 matters: the handler picks the field by index, the refresh step lists
  // its values the same way, and both take even indexes as widths and odd ones as heights.
  const std::pair<const char*, int> cropRows[] = {
      {"Crop X1", 4}, {"Crop Y1", 6}, {"Crop X2", 3}, {"Crop Y2", 5}};
  std::vector<SliderBox*> crops;
  for (int i = 0; i < 4; ++i) {
    // The limit of 1920 holds until the refresh step sets the range from cropScale.
    auto* box = new SliderBox(cropRows[i].first, 0, 1920, 1, 0, std::nullopt, QColor(), 68, 140);
    box->label()->arrowKind = cropRows[i].second;
    right->addWidget(box);
    crops.push_back(box);
    box->onChange = [this, i](double v) {
      const InputState* in = input();
      if (!in) return;
      const QSizeF scale = cropScale(*in);
      // Turns pixels into the stored fraction: 480 on a layer in a 1920 wide output is 0.25.
      const double f = v / (i % 2 == 0 ? scale.width() : scale.height());
      editTargetPosition([i, f](Position& p) {
        // An edge stops 0.001 short of the opposite one instead of pushing it along, so the
        // cropped part never gets an empty or reversed size: with X2 at 0.5, an X1 of 0.78 is
        // stored as 0.499.
        if (i == 0) p.cropX1 = std::min(f, p.cropX2 - 0.001);
        if (i == 1) p.cropY1 = std::min(f, p.cropY2 - 0.001);
        if (i == 2) p.cropX2 = std::max(f, p.cropX1 + 0.001);
        if (i == 3) p.cropY2 = std::max(f, p.cropY1 + 0.001);
      });
    };
  }
  auto* resetRow = new QHBoxLayout;
  resetRow->setSpacing(6);
  auto* resetCrop = new QPushButton("Reset Crop");
  auto* resetAll = new QPushButton("Reset All");
  resetRow->addWidget(resetCrop);
  resetRow->addWidget(resetAll);
  resetRow->addStretch(1);
  right->addLayout(resetRow);
  auto* box = new PositionBox;
  box->setObjectName("positionBox");
  const QSize out = monitorOutputSize();
  // Gives the box the output's shape as it is when the page is built: 1920 x 1080 makes it 224 x
  // 126. The limits of 1 guard the division against an empty size.
  box->setFixedSize(224, int(std::lround(224.0 * std::max(out.height(), 1) /
                                         std::max(out.width(), 1))));
  box->setCursor(Qt::SizeAllCursor);
  box->setToolTip(
      "Drag to move, Shift+drag to resize.\nThe box snaps to the centre and the edges of the "
      "frame: hold Ctrl (Cmd on a Mac) to place it freely");
  // Drag steps take the same route as the number rows, so they too follow the target selector.
  box->onChange = [this](const PositionBox::Change& change) { editTargetPosition(change); };
  box->onGuides = [this] {
    if (preview()) preview()->update();
  };
  right->addWidget(box);
  auto* help = new QLabel(
      "To adjust position, drag the red box or hold\ndown shift to resize. It snaps to the centre "
      "and\nedges; Ctrl (Cmd on a Mac) places it freely");
  help->setStyleSheet("font-size:10px;");
  right->addWidget(help);
  right->addStretch(1);

  // activated reports the user's choices and not setCurrentIndex, so the refresh step's own
  // selection does not come back here.
  connect(target, &QComboBox::activated, this, [this](int index) {
    positionTarget_ = index;
    refresh();
  });
  rotate->onChange = [this, axis](double v) {
    // Reads the axis when the value changes, not when the page is built, so the number goes to the
    // axis shown at that moment.
    const char a = *axis;
    editTargetPosition([a, v](Position& p) { rotationField(p, a) = v; });
  };
  // Cycles Z, X, Y and back to Z. No rotation changes; the refresh shows the new axis's stored
  // value in the same box.
  connect(axisButton, &QPushButton::clicked, this, [this, axis] {
    *axis = *axis == 'Z' ? 'X' : *axis == 'X' ? 'Y' : 'Z';
    refresh();
  });
  connect(ninety, &QPushButton::clicked, this, [this, axis] {
    const char a = *axis;
    editTargetPosition([a](Position& p) {
      double x = rotationField(p, a) + 90;
      // Brings the sum back into the box's range: 300 becomes 390 and then 30, while 270 becomes
      // 360 and stays there.
      if (x > 360) x -= 360;
      rotationField(p, a) = x;
    });
  });
  connect(cropping, &QCheckBox::toggled, this,
          [this](bool on) { editTargetLayer([on](LayerState& l) { l.cropping = on; }); });
  connect(border, &QCheckBox::toggled, this, [this](bool on) {
    editTargetLayer([on](LayerState& l) {
      // The checkbox has no field of its own; a border is on when its thickness is above 0.
      // Switching on keeps a thickness of 2 or more and otherwise sets 2. Switching off stores 0,
      // so a border of 5 switched off and on again returns as 2.
      l.border.thickness = on ? std::max(l.border.thickness, 2.0) : 0.0;
    });
  });
  connect(thickness, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    editTargetLayer([v](LayerState& l) { l.border.thickness = v; });
  });
  connect(radius, &QDoubleSpinBox::valueChanged, this,
          [this](double v) { editTargetLayer([v](LayerState& l) { l.border.radius = v; }); });
  // Replaces the whole border, so colour, thickness and radius go back to their defaults together.
  connect(borderReset, &QPushButton::clicked, this,
          [this] { editTargetLayer([](LayerState& l) { l.border = Border(); }); });
  connect(swatch, &QPushButton::clicked, this, [this] {
    const InputState* in = input();
    const int t = positionTarget_;
    if (!in || t < 1 || t > int(in->layers.size())) return;
    const QColor chosen = chooseColour(
        this, QColor::fromString(QString::fromStdString(in->layers[t - 1].border.colour)), "Color");
    // An invalid colour means none was chosen, and the border stays as it was.
    if (!chosen.isValid()) return;
    // name() gives "#rrggbb" without alpha, so the stored colour is upper-case and opaque.
    const std::string colour = chosen.name().toUpper().toStdString();
    editTargetLayer([colour](LayerState& l) { l.border.colour = colour; });
  });
  // Restores the full picture, 0 to 1 both ways, and leaves zoom, pan and rotation alone.
  connect(resetCrop, &QPushButton::clicked, this, [this] {
    editTargetPosition([](Position& p) {
      p.cropX1 = p.cropY1 = 0;
      p.cropX2 = p.cropY2 = 1;
    });
  });
  connect(resetAll, &QPushButton::clicked, this,
          [this] { editTargetPosition([](Position& p) { p = Position(); }); });
  connect(copy, &QPushButton::clicked, this, [this] {
    const InputState* in = input();
    if (!in) return;
    const int t = positionTarget_;
    const Position p =
        t < 1 || t > int(in->layers.size()) ? in->positionMain : in->layers[t - 1].position;
    // Paste takes this copy. The JSON put on the clipboard below is not read back here, so copying
    // other text does not change what Paste does.
    copiedPosition() = p;
    json j;
    to_json(j, p);
    QApplication::clipboard()->setText(QString::fromStdString(j.dump()), QClipboard::Clipboard);
    showToast("Position copied", 2500);
    // Lets the refresh step enable Paste now that there is a copy.
    refresh();
  });
  connect(paste, &QPushButton::clicked, this, [this] {
    if (!copiedPosition()) return;
    const Position p = *copiedPosition();
    // Overwrites the whole position, crop included. A layer's cropping switch and border lie
    // outside Position and are kept.
    editTargetPosition([p](Position& to) { to = p; });
  });
  positionHook = [this](int) { refresh(); };

  // Shows the stored state in the widgets. The captures are copies, because the locals of this
  // function are gone when the step runs; the axis is the exception, shared so that its current
  // value is seen.
  addRefreshStep([=, this](const InputState& s) {
    const int layers = int(s.layers.size());
    const int a = positionTarget_ < 0 ? 0 : std::min(positionTarget_, layers);
    const LayerState* layer = a >= 1 ? &s.layers[a - 1] : nullptr;
    if (target->currentIndex() != a) {
      const QSignalBlocker block(target);
      target->setCurrentIndex(a);
    }
    paste->setEnabled(copiedPosition().has_value());
    if (layer) {
      // The name stays "None" both for a layer without an input and for one whose input the store
      // does not find.
      QString name = "None";
      if (layer->input)
        if (const InputState* other = std::as_const(Store::get()).input(*layer->input))
          name = QString("%1 %2").arg(other->number).arg(QString::fromStdString(other->title));
      caption->setText(QString("Layer %1: %2").arg(a).arg(name));
    }
    caption->setVisible(layer != nullptr);
    const Position& p = layer ? layer->position : s.positionMain;
    for (const auto& [b, field] : boxes) b->setValue(p.*field);
    axisButton->setText(QString(QChar(*axis)));
    // rotationField needs a Position it could write to, and p is const, so it gets a copy.
    Position copyOf = p;
    rotate->setValue(rotationField(copyOf, *axis));
    layerPanel->setVisible(layer != nullptr);
    if (layer) {
      const auto check = [](QCheckBox* c, bool on) {
        if (c->isChecked() == on) return;
        // toggled also fires for a change made in code. Unblocked, showing a border of thickness 1
        // would run the handler above and store it as 2.
        const QSignalBlocker block(c);
        c->setChecked(on);
      };
      check(cropping, layer->cropping);
      check(border, layer->border.thickness > 0);
      const QString sheet = QString("background:%1;border:1px solid #555;")
                                .arg(QString::fromStdString(layer->border.colour));
      // Setting a style sheet makes Qt work out the widget's style again, so an unchanged one is
      // skipped.
      if (swatch->styleSheet() != sheet) swatch->setStyleSheet(sheet);
      for (const auto& [spin, v] : {std::pair{thickness, layer->border.thickness},
                                    std::pair{radius, layer->border.radius}}) {
        // A field with the focus is left alone, so a refresh does not replace a number while it is
        // being typed.
        if (spin->hasFocus()) continue;
        const QSignalBlocker block(spin);
        spin->setValue(v);
      }
    }
    const QSizeF scale = cropScale(s);
    const double values[] = {p.cropX1 * scale.width(), p.cropY1 * scale.height(),
                             p.cropX2 * scale.width(), p.cropY2 * scale.height()};
    // The main picture can always be cropped; a layer only while its cropping switch is on.
    const bool cropOn = !layer || layer->cropping;
    for (int i = 0; i < 4; ++i) {
      // The range comes before the value because the scale changes with the target: a right edge
      // at 1 is 1280 for the main picture of a 1280 wide input, but 1920 for a layer in a 1920
      // wide output.
      crops[i]->setRange(0, i % 2 == 0 ? scale.width() : scale.height());
      crops[i]->setValue(std::round(values[i]));
      crops[i]->setEnabled(cropOn);
    }
    resetCrop->setEnabled(cropOn);
    // Closes the loop of a drag: the box draws the position as stored, and publishes its guide
    // lines from that.
    box->showPosition(s, p, layer != nullptr);
  });
  return page;
}

}  // namespace brv
