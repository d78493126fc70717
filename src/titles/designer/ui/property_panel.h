// The property panel of the Title Designer: the editors of the selected
// layer's keys, rows chosen by its type (position, size, rotation, opacity,
// text and font, colours, shape, image, animation and delay). Every edit
// leaves as a patch of the layer through `onPatch`; renaming goes through
// `onRename`, since a name must stay unique in the document.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

#include "state/json_map.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QSpinBox;

namespace brv::titles {
class Swatch;
}

namespace brv::titledesign {

class PropertyPanel : public QWidget {
 public:
  // The panel of layer `index` of the document, or the placeholder when
  // the index names no layer.
  PropertyPanel(const json& doc, int index);
  ~PropertyPanel() override;

  std::function<void(int, const json&)> onPatch;
  std::function<void(int, const QString&)> onRename;

  // Shows layer `index` of the document in these editors when it is of the
  // same type as the one the panel was built for; false otherwise (build a
  // new panel then).
  bool refill(const json& doc, int index);

  int index() const { return index_; }
  // The row captions, top to bottom (the placeholder has none).
  QStringList captions() const;
  // Writes the layer's geometry, rotation, opacity and colours into the
  // editors the operator is not using; the other editors keep their values
  // until the panel is built again.
  void sync(const json& layer);

  QLineEdit* layerNameEdit = nullptr;
  QSpinBox *xSpin = nullptr, *ySpin = nullptr, *wSpin = nullptr, *hSpin = nullptr;
  QSlider* rotationSlider = nullptr;
  QSpinBox* rotationSpin = nullptr;
  QSlider* opacitySlider = nullptr;
  QDoubleSpinBox* opacitySpin = nullptr;
  QPlainTextEdit* textEdit = nullptr;
  QLineEdit* tickerEdit = nullptr;
  QComboBox* fontCombo = nullptr;
  QSpinBox* sizeSpin = nullptr;
  QComboBox* weightCombo = nullptr;
  QCheckBox *italicCheck = nullptr, *wrapCheck = nullptr, *shrinkCheck = nullptr;
  titles::Swatch* colourSwatch = nullptr;
  QLineEdit* colourEdit = nullptr;
  QComboBox *alignCombo = nullptr, *valignCombo = nullptr;
  QSpinBox* speedSpin = nullptr;
  titles::Swatch* fillSwatch = nullptr;
  QLineEdit* fillEdit = nullptr;
  titles::Swatch* strokeSwatch = nullptr;
  QLineEdit* strokeEdit = nullptr;
  QSpinBox *strokeWidthSpin = nullptr, *radiusSpin = nullptr;
  QLineEdit* srcEdit = nullptr;
  QComboBox* animationCombo = nullptr;
  QDoubleSpinBox* delaySpin = nullptr;

 private:
  void send(const json& patch);
  void addRow(const QString& caption, QWidget* editor);
  QSpinBox* makeSpin(int min, int max, const char* key, int width);
  QWidget* makeColourRow(const char* key, titles::Swatch** swatch, QLineEdit** edit);
  void buildRows();
  // Writes every editor from the layer (sending nothing).
  void fill(const json& layer);

  QGridLayout* grid_ = nullptr;
  QLabel* typeText_ = nullptr;
  std::string type_;
  int index_ = -1;
  int row_ = 0;
  bool updating_ = false;
};

// "#" put in front unless present, upper case: what a typed colour stores.
std::string colourFromText(const QString& typed);

}  // namespace brv::titledesign
