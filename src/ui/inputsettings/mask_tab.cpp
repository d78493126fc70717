// The Mask page: the shape that cuts the input's picture, its centre, size,
// corner rounding, feathering and inversion; for the split shapes the angle
// of the line, which folds the tilt an older rounding value adds into it.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "state/input_state.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/inputsettings/picture_geometry.h"
#include "ui/kit/slider_box.h"
#include "ui/kit/stored_choice.h"

namespace brv {

// Builds the slider rows from one table, in which a member pointer ties each slider to its field
// of the mask. The same pointer serves to write the field, to read it back in the refresh step and
// to pick out the rows that only some shapes show.
QWidget* InputSettingsWindow::buildMask() {
  QWidget* page = standardPage();
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  auto* shapeRow = new QHBoxLayout;
  shapeRow->setSpacing(6);
  auto* shapeLabel = new QLabel("Shape");
  shapeLabel->setFixedWidth(96);
  auto* shape = new QComboBox;
  shape->setObjectName("maskShape");
  shape->setFixedWidth(200);
  // The first text is stored in the input, the second is shown. The refresh step tests the stored
  // ones for "None" and for the prefix "Split", so the keys must keep these forms.
  const std::pair<const char*, const char*> shapes[] = {
      {"None", "None"},
      {"Ellipse", "Circle / Ellipse"},
      {"Rounded", "Rounded Rectangle"},
      {"Diamond", "Diamond"},
      {"Hexagon", "Hexagon"},
      {"SplitLeft", "Split: keep the left"},
      {"SplitRight", "Split: keep the right"}};
  for (const auto& [key, text] : shapes) shape->addItem(text, QString(key));
  shapeRow->addWidget(shapeLabel);
  shapeRow->addWidget(shape);
  shapeRow->addStretch(1);
  layout->addLayout(shapeRow);

  using Field = double MaskState::*;
  // The columns are the label, the range, the step, the decimals shown, the slider's reset value
  // and the field.
  struct RowDef {
    const char* label;
    double min, max, step;
    int decimals;
    double reset;
    Field field;
  };
  const RowDef rows[] = {
      {"Centre X", 0, 1, 0.005, 3, 0.5, &MaskState::x},
      {"Centre Y", 0, 1, 0.005, 3, 0.5, &MaskState::y},
      {"Width", 0.02, 4, 0.01, 2, 1, &MaskState::w},
      {"Height", 0.02, 2, 0.01, 2, 1, &MaskState::h},
      {"Corners", 0, 1, 0.01, 2, 0.1, &MaskState::radius},
      {"Angle", -180, 180, 1, 0, 0, &MaskState::angle},
      {"Feather", 0, 0.5, 0.005, 3, 0, &MaskState::feather},
  };
  std::vector<std::pair<SliderBox*, Field>> boxes;
  for (const RowDef& r : rows) {
    auto* box = new SliderBox(r.label, r.min, r.max, r.step, r.decimals, r.reset, QColor(), 90, 200);
    layout->addWidget(box);
    boxes.push_back({box, r.field});
    const Field f = r.field;
    box->onChange = [this, f](double v) {
      edit([f, v](InputState& s) {
        // The slider shows the angle with the tilt included, so the tilt must go once that value
        // is stored. With angle 10 and radius 0.6 it shows 10 + 45 = 55; moved to 60, it stores 60
        // and radius 0.1, whose tilt is 0. With the old radius it would jump to 105.
        s.mask.*f = v;
        if (f == &MaskState::angle) s.mask.radius = 0.1;  // the tilt is now in the angle
      });
    };
  }
  auto* invertRow = new QHBoxLayout;
  invertRow->setSpacing(6);
  invertRow->addSpacing(96);
  auto* invert = new QCheckBox("Invert (cut the shape out)");
  auto* reset = new QPushButton("Reset");
  reset->setObjectName("maskReset");
  invertRow->addWidget(invert);
  invertRow->addWidget(reset);
  invertRow->addStretch(1);
  layout->addLayout(invertRow);
  auto* hint = new QLabel(
      "Width and height are in picture heights: equal values make a circle. Feather softens the "
      "edge. For a picture as the mask (white = visible), choose that input as Key Fill Input on "
      "the Colour Key tab.");
  hint->setWordWrap(true);
  layout->addWidget(hint);
  layout->addStretch(1);

  connect(shape, &QComboBox::activated, this, [this, shape](int index) {
    const std::string key = shape->itemData(index).toString().toStdString();
    edit([key](InputState& s) { s.mask.shape = key; });
  });
  connect(invert, &QCheckBox::toggled, this,
          [this](bool on) { edit([on](InputState& s) { s.mask.invert = on; }); });
  connect(reset, &QPushButton::clicked, this, [this] {
    // Takes the defaults of `MaskState`, not the table's reset values, and keeps the shape, so a
    // reset does not switch the mask off.
    edit([](InputState& s) {
      const std::string kept = s.mask.shape;
      s.mask = MaskState();
      s.mask.shape = kept;
    });
  });

  addRefreshStep([shape, boxes, invert](const InputState& s) {
    const MaskState& m = s.mask;
    {
      const QSignalBlocker block(shape);
      selectStoredValue(shape, QString::fromStdString(m.shape));
    }
    // `rfind` from position 0 can match only at the start, so this holds for both "SplitLeft" and
    // "SplitRight".
    const bool split = m.shape.rfind("Split", 0) == 0;
    const bool on = m.shape != "None";
    for (const auto& [box, field] : boxes) {
      // Only the angle needs converting for display; the other sliders show their field as stored.
      box->setValue(field == &MaskState::angle ? shownMaskAngle(m) : m.*field);
      box->setEnabled(on);
      // A split has a line but no size or corners, so it swaps these three rows for the angle.
      // With "None" the rows are disabled, and the angle stays hidden.
      if (field == &MaskState::w || field == &MaskState::h || field == &MaskState::radius)
        box->setVisible(!split);
      if (field == &MaskState::angle) box->setVisible(split);
    }
    // The checkbox is connected to `toggled`, which would write the value straight back without
    // the blocker.
    if (invert->isChecked() != m.invert) {
      const QSignalBlocker block(invert);
      invert->setChecked(m.invert);
    }
    invert->setEnabled(on);
  });
  return page;
}

}  // namespace brv
