/*
 * Builds a two-column grid of captions and editors for one layer and turns what the operator does
 * in them into small JSON patches. The constructor picks the layer, buildRows creates the editors
 * its type needs, and fill writes the layer's values into them. Editors that a type lacks stay
 * null, and the later code tests those pointers instead of the type. Patches leave through send,
 * which is muted by updating_ while fill or sync writes, so showing a value does not count as an
 * edit. The owner calls refill to reuse the editors for another layer of the same type, and sync
 * to echo changes made elsewhere.
 */
#include "titles/designer/ui/property_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

#include "titles/colour_parse.h"
#include "titles/designer/layer_rules.h"
#include "titles/editor/ui/editor_widgets.h"
#include "titles/title_json.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/stored_choice.h"

namespace brv::titledesign {
namespace {

constexpr const char* kGrey = "color:#8A939C;";
// Used here for the caption beside Delay alone; the stored delay is a fraction, so 0.5 means 300
// ms of this length.
constexpr int kIntroLengthMs = 600;

// Rounds to the nearest whole number, halves away from zero: 10.6 gives 11 and -10.6 gives -11.
// Used for geometry, which a canvas drag can leave with a fraction.
int rounded(const json& l, const char* key, double fallback) { return int(std::lround(titles::jsonNumber(l, key, fallback))); }
// Drops the fraction toward zero: 10.6 gives 10 and -10.6 gives -10.
int truncated(const json& l, const char* key, double fallback) { return int(titles::jsonNumber(l, key, fallback)); }
QString text(const json& l, const char* key, const char* fallback) {
  return QString::fromStdString(titles::jsonString(l, key, fallback));
}

QLabel* greyLabel(const QString& caption) {
  auto* label = new QLabel(caption);
  label->setStyleSheet(kGrey);
  return label;
}

// A row of several editors: no margins, spacing 6, a trailing stretch.
QWidget* makeRow(std::initializer_list<QWidget*> widgets, int spacing = 6, bool stretch = true) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* w : widgets) layout->addWidget(w);
  if (stretch) layout->addStretch(1);
  return row;
}

// A number box at least `width` wide, and wider where the theme's padding
// and step buttons leave its widest value less room ("1.00" read "1.0(").
void fitNumberBox(QAbstractSpinBox* box, int width) {
  // The style has to be applied before sizeHint is asked, or the padding of the style sheet would
  // be missing from the width.
  box->ensurePolished();
  box->setFixedWidth(std::max(width, box->sizeHint().width()));
}

// Each entry pairs the label shown with the value stored in the layer as item data, so labels can
// be reworded without touching saved titles.
QComboBox* choiceCombo(int width, const std::vector<std::pair<QString, QString>>& entries) {
  auto* combo = new QComboBox;
  combo->setFixedWidth(width);
  for (const auto& [label, data] : entries) combo->addItem(label, data);
  return combo;
}

// The input field a layer offers title inputs.
QString fieldOf(const std::string& type, const QString& name) {
  // A text layer called Headline gives "Headline.Text", an image Logo gives "Logo.Source", and the
  // remaining types fall through to the fill colour.
  if (type == "text" || type == "ticker") return name + ".Text";
  if (type == "image") return name + ".Source";
  return name + ".Fill.Color";
}

}  // namespace

// Blanks at the ends go first, so " ff8800 " becomes "#FF8800" and "#ff8800" does not get a second
// sign.
std::string colourFromText(const QString& typed) {
  QString t = typed.trimmed();
  if (!t.startsWith('#')) t.prepend('#');
  return t.toUpper().toStdString();
}

// Taking the panel down moves the focus off its editors, whose finished
// edits would then call into the panel already half destroyed: their
// connections to it end first.
PropertyPanel::~PropertyPanel() {
  // This works because the connections in this file name the panel as their receiver or context.
  // One made with another context object would survive this loop.
  for (QObject* editor : findChildren<QObject*>()) editor->disconnect(this);
}

PropertyPanel::PropertyPanel(const json& doc, int index) {
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(2, 2, 2, 2);
  grid_->setHorizontalSpacing(8);
  grid_->setVerticalSpacing(4);
  grid_->setColumnMinimumWidth(0, 74);
  // Stays null unless the document is an object holding a "layers" array, so a malformed document
  // ends at the placeholder like a bad index does.
  const json* layers = doc.is_object() && doc.contains("layers") && doc["layers"].is_array() ? &doc["layers"] : nullptr;
  if (!layers || index < 0 || index >= int(layers->size())) {
    // The placeholder leaves index_ at -1, row_ at 0 and the editor pointers null; refill,
    // captions and sync recognise it by these.
    grid_->addWidget(greyLabel("Select a layer to edit its properties."), 0, 0, 1, 2);
    grid_->setRowStretch(1, 1);
    return;
  }
  index_ = index;
  type_ = titles::jsonString((*layers)[index], "type", "text");
  // The editors must exist before fill writes to them. Nothing can be sent meanwhile, since the
  // owner sets onPatch after construction.
  buildRows();
  fill((*layers)[index]);
  // The empty row below the last one takes the spare height, which keeps the editors together at
  // the top.
  grid_->setRowStretch(row_, 1);
}

// Changes nothing when it returns false, so the owner can still replace the panel. A placeholder
// is refused too, because it has no editors to fill.
bool PropertyPanel::refill(const json& doc, int index) {
  if (index_ < 0 || !doc.is_object() || !doc.contains("layers") || !doc["layers"].is_array()) return false;
  const json& layers = doc["layers"];
  if (index < 0 || index >= int(layers.size()) || titles::jsonString(layers[index], "type", "text") != type_)
    return false;
  // From here on patches and renames carry the new index, though the editors are the same objects.
  index_ = index;
  fill(layers[index]);
  return true;
}

// The common exit for patches. It drops them while fill or sync is writing, and also before the
// owner has set onPatch.
void PropertyPanel::send(const json& patch) {
  if (!updating_ && onPatch) onPatch(index_, patch);
}

// Adding to the grid hands both widgets to the panel as children, so they are freed with it.
void PropertyPanel::addRow(const QString& caption, QWidget* editor) {
  grid_->addWidget(new QLabel(caption), row_, 0);
  grid_->addWidget(editor, row_, 1);
  ++row_;
}

// Reads the labels back from column 0 rather than keeping a second list that could drift from the
// rows.
QStringList PropertyPanel::captions() const {
  QStringList out;
  for (int r = 0; r < row_; ++r)
    if (QLayoutItem* item = grid_->itemAtPosition(r, 0))
      if (auto* label = qobject_cast<QLabel*>(item->widget())) out << label->text();
  return out;
}

// The range is set before the connection is made, because a minimum of 1 moves the box off its
// initial 0 and would report that as an edit.
QSpinBox* PropertyPanel::makeSpin(int min, int max, const char* key, int width) {
  auto* spin = new QSpinBox;
  spin->setRange(min, max);
  fitNumberBox(spin, width);
  // Copied into a string that the lambda owns, so the callback does not depend on how long the
  // caller's pointer lives.
  const std::string k = key;
  QObject::connect(spin, &QSpinBox::valueChanged, this, [this, k](int v) { send({{k, v}}); });
  return spin;
}

// Returns the row and stores the two editors through the out pointers, which are the members that
// fill and sync later test for null. Swatch and field write the same key.
QWidget* PropertyPanel::makeColourRow(const char* key, titles::Swatch** swatch, QLineEdit** edit) {
  const std::string k = key;
  *swatch = new titles::Swatch(nullptr, 26, 20);
  (*swatch)->onPicked = [this, k](const QColor& c) { send({{k, titles::cssHex(c).toStdString()}}); };
  *edit = new QLineEdit;
  (*edit)->setFixedWidth(84);
  // The lambda needs the editor itself; `edit` is the address of the caller's pointer.
  QLineEdit* line = *edit;
  QObject::connect(line, &QLineEdit::editingFinished, this, [this, k, line] {
    const std::string colour = colourFromText(line->text());
    // Shows the stored form at once, since sync leaves a field alone while it has the focus.
    line->setText(QString::fromStdString(colour));
    send({{k, colour}});
  });
  return makeRow({*swatch, *edit});
}

// Common rows come first, then those of the type, then the animation rows. fill relies on editors
// being created in groups: a fontCombo means size, weight and italic exist, an alignCombo means
// valign, wrap and shrink do.
void PropertyPanel::buildRows() {
  const std::string& type = type_;
  layerNameEdit = new QLineEdit;
  layerNameEdit->setObjectName("tdLayerName");
  QObject::connect(layerNameEdit, &QLineEdit::editingFinished, this, [this] {
    // A panel being taken down sends nothing.
    if (!layerNameEdit->isVisible() || !onRename) return;
    onRename(index_, layerNameEdit->text());
  });
  addRow("Name", layerNameEdit);
  typeText_ = greyLabel(QString());
  // The line contains the layer's name, which may hold angle brackets; plain text keeps them from
  // being read as markup.
  typeText_->setTextFormat(Qt::PlainText);
  addRow("Type", typeText_);
  addRow("X", xSpin = makeSpin(-20000, 20000, "x", 70));
  addRow("Y", ySpin = makeSpin(-20000, 20000, "y", 70));
  addRow("Width", wSpin = makeSpin(1, 20000, "w", 70));
  addRow("Height", hSpin = makeSpin(1, 20000, "h", 70));

  rotationSlider = new QSlider(Qt::Horizontal);
  // The slider covers half the range of the box. A stored 270 shows as 180 on the slider and 270
  // in the box, and the layer keeps 270 because filling sends nothing.
  rotationSlider->setRange(-180, 180);
  rotationSlider->setFixedWidth(110);
  rotationSpin = makeSpin(-360, 360, "rotation", 56);
  QObject::connect(rotationSlider, &QSlider::valueChanged, this, [this](int v) { send({{"rotation", v}}); });
  addRow("Rotation", makeRow({rotationSlider, rotationSpin}));

  opacitySlider = new QSlider(Qt::Horizontal);
  // The slider counts whole percent while the layer stores a fraction: position 37 sends 0.37, and
  // fill multiplies by 100 to come back.
  opacitySlider->setRange(0, 100);
  opacitySlider->setFixedWidth(110);
  opacitySpin = new QDoubleSpinBox;
  opacitySpin->setRange(0, 1);
  opacitySpin->setSingleStep(0.05);
  opacitySpin->setDecimals(2);
  fitNumberBox(opacitySpin, 56);
  QObject::connect(opacitySlider, &QSlider::valueChanged, this, [this](int v) { send({{"opacity", v / 100.0}}); });
  QObject::connect(opacitySpin, &QDoubleSpinBox::valueChanged, this, [this](double v) { send({{"opacity", v}}); });
  addRow("Opacity", makeRow({opacitySlider, opacitySpin}));

  if (type == "text") {
    textEdit = new QPlainTextEdit;
    textEdit->setFixedHeight(64);
    // This signal also fires when fill sets the text, so it depends on the updating_ guard in
    // send.
    QObject::connect(textEdit, &QPlainTextEdit::textChanged, this,
                     [this] { send({{"text", textEdit->toPlainText().toStdString()}}); });
    addRow("Text", textEdit);
  } else if (type == "ticker") {
    tickerEdit = new QLineEdit;
    // textEdited reports typing alone, not setText, and sends the text at every keystroke.
    QObject::connect(tickerEdit, &QLineEdit::textEdited, this,
                     [this](const QString& t) { send({{"text", t.toStdString()}}); });
    addRow("Text", tickerEdit);
  }
  if (type == "text" || type == "ticker") {
    fontCombo = new QComboBox;
    fontCombo->setEditable(true);
    // Fires for typing as well as picking, and for the clearing and refilling of the list in fill,
    // which updating_ mutes.
    QObject::connect(fontCombo, &QComboBox::currentTextChanged, this, [this](const QString& t) {
      const QString font = t.trimmed();
      // An emptied box is a state on the way to another name, so the layer keeps its last font
      // meanwhile.
      if (!font.isEmpty()) send({{"font", font.toStdString()}});
    });
    addRow("Font", fontCombo);

    sizeSpin = makeSpin(4, 1000, "size", 60);
    std::vector<std::pair<QString, QString>> weights;
    for (const QString& w : weightChoices())
      weights.push_back({w == "400" ? "400 Normal" : w == "700" ? "700 Bold" : w, w});
    weightCombo = choiceCombo(92, weights);
    // activated comes from the operator's choice, not from selecting an item in code; the same
    // holds for the other fixed-choice boxes.
    QObject::connect(weightCombo, &QComboBox::activated, this,
                     [this](int i) { send({{"weight", weightCombo->itemData(i).toString().toStdString()}}); });
    italicCheck = new QCheckBox("Italic");
    QObject::connect(italicCheck, &QCheckBox::toggled, this, [this](bool on) { send({{"italic", on}}); });
    addRow("Size", makeRow({sizeSpin, weightCombo, italicCheck}));
    addRow("Colour", makeColourRow("colour", &colourSwatch, &colourEdit));
  }
  if (type == "text") {
    // The stored words differ from the labels: "Centre" is saved as "center" and "Middle" as
    // "middle".
    alignCombo = choiceCombo(80, {{"Left", "left"}, {"Centre", "center"}, {"Right", "right"}});
    valignCombo = choiceCombo(80, {{"Top", "top"}, {"Middle", "middle"}, {"Bottom", "bottom"}});
    QObject::connect(alignCombo, &QComboBox::activated, this,
                     [this](int i) { send({{"align", alignCombo->itemData(i).toString().toStdString()}}); });
    QObject::connect(valignCombo, &QComboBox::activated, this,
                     [this](int i) { send({{"valign", valignCombo->itemData(i).toString().toStdString()}}); });
    addRow("Align", makeRow({alignCombo, valignCombo}));
    wrapCheck = new QCheckBox("Word wrap");
    wrapCheck->setToolTip("Long text breaks into lines at the layer's width (the box's height holds the lines)");
    shrinkCheck = new QCheckBox("Shrink to fit");
    shrinkCheck->setToolTip("Text that does not fit the layer's box is drawn smaller until it does");
    QObject::connect(wrapCheck, &QCheckBox::toggled, this, [this](bool on) { send({{"wrap", on}}); });
    QObject::connect(shrinkCheck, &QCheckBox::toggled, this, [this](bool on) { send({{"shrink", on}}); });
    addRow("Fit", makeRow({wrapCheck, shrinkCheck}));
  }
  if (type == "ticker") {
    speedSpin = makeSpin(0, 2000, "speed", 60);
    addRow("Speed", makeRow({speedSpin, greyLabel("px / second")}));
  }
  if (type == "rect" || type == "ellipse") {
    addRow("Fill", makeColourRow("fill", &fillSwatch, &fillEdit));
    addRow("Stroke", makeColourRow("stroke", &strokeSwatch, &strokeEdit));
    addRow("Stroke Width", strokeWidthSpin = makeSpin(0, 200, "strokeWidth", 60));
  }
  if (type == "rect") addRow("Radius", radiusSpin = makeSpin(0, 2000, "radius", 60));
  if (type == "image") {
    srcEdit = new QLineEdit;
    auto* browse = new Btn("Browse");
    QObject::connect(srcEdit, &QLineEdit::editingFinished, this,
                     [this] { send({{"src", srcEdit->text().trimmed().toStdString()}}); });
    QObject::connect(browse, &QPushButton::clicked, this, [this] {
      const QString file = chooseOpenFile(this, "Browse", QString(),
                                          "Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.tif *.tiff *.tga *.svg);;"
                                          "All files (*)");
      if (file.isEmpty()) return;
      // setText does not raise editingFinished, so the chosen file has to be sent explicitly on
      // the next line.
      srcEdit->setText(file);
      send({{"src", file.toStdString()}});
    });
    // Built without the trailing stretch, so that the path field can take the free width instead.
    // The cast holds because makeRow gives its row a QHBoxLayout.
    QWidget* row = makeRow({srcEdit, browse}, 4, false);
    static_cast<QHBoxLayout*>(row->layout())->setStretch(0, 1);
    addRow("Image", row);
  }

  animationCombo = new QComboBox;
  animationCombo->setFixedWidth(100);
  animationCombo->addItems(animationChoices());
  // This list has no separate data: the text of the item is itself the stored value.
  QObject::connect(animationCombo, &QComboBox::activated, this,
                   [this](int i) { send({{"animation", animationCombo->itemText(i).toStdString()}}); });
  addRow("Animation", animationCombo);
  delaySpin = new QDoubleSpinBox;
  // The upper limit stays below 1, so a delayed layer still has at least 5 percent of the intro
  // left to animate in.
  delaySpin->setRange(0, 0.95);
  delaySpin->setSingleStep(0.05);
  delaySpin->setDecimals(2);
  fitNumberBox(delaySpin, 60);
  QObject::connect(delaySpin, &QDoubleSpinBox::valueChanged, this, [this](double v) { send({{"delay", v}}); });
  addRow("Delay", makeRow({delaySpin,
                           greyLabel(QString("fraction of the %1 ms intro").arg(kIntroLengthMs))}));
}

// Setting values raises the editors' change signals, and without the flag each would send the
// layer its own, possibly clamped or rounded, value back as an edit. The fallbacks are what a
// layer without the key shows.
void PropertyPanel::fill(const json& l) {
  updating_ = true;
  const QString name = text(l, "name", "");
  layerNameEdit->setText(name);
  typeText_->setText(QString::fromStdString(typeLabel(type_)) + " · field “" + fieldOf(type_, name) + "”");
  xSpin->setValue(rounded(l, "x", 0));
  ySpin->setValue(rounded(l, "y", 0));
  wSpin->setValue(rounded(l, "w", 1));
  hSpin->setValue(rounded(l, "h", 1));
  rotationSlider->setValue(truncated(l, "rotation", 0));
  rotationSpin->setValue(truncated(l, "rotation", 0));
  opacitySlider->setValue(int(std::lround(titles::jsonNumber(l, "opacity", 1) * 100)));
  opacitySpin->setValue(titles::jsonNumber(l, "opacity", 1));
  if (textEdit) textEdit->setPlainText(text(l, "text", ""));
  if (tickerEdit) tickerEdit->setText(text(l, "text", ""));
  if (fontCombo) {
    QStringList fonts = fontChoices();
    const QString font = text(l, "font", "Segoe UI");
    // A font missing from the list is put in front, so a title made with other fonts still shows
    // the name it stores.
    if (!fonts.contains(font)) fonts.prepend(font);
    fontCombo->clear();
    fontCombo->addItems(fonts);
    fontCombo->setCurrentText(font);
    sizeSpin->setValue(truncated(l, "size", 48));
    selectStoredValue(weightCombo, text(l, "weight", "600"));
    italicCheck->setChecked(titles::jsonFlag(l, "italic", false));
  }
  if (alignCombo) {
    selectStoredValue(alignCombo, text(l, "align", "left"));
    selectStoredValue(valignCombo, text(l, "valign", "middle"));
    wrapCheck->setChecked(titles::jsonFlag(l, "wrap", false));
    shrinkCheck->setChecked(titles::jsonFlag(l, "shrink", false));
  }
  if (speedSpin) speedSpin->setValue(truncated(l, "speed", 150));
  // Skips the colours the layer type has no row for, so the three calls below need no test of the
  // type.
  const auto colour = [&](titles::Swatch* swatch, QLineEdit* edit, const char* key) {
    if (!swatch) return;
    swatch->setColour(titles::parseColour(titles::jsonString(l, key, "#FFFFFF"), Qt::white));
    edit->setText(text(l, key, "#FFFFFF"));
  };
  colour(colourSwatch, colourEdit, "colour");
  colour(fillSwatch, fillEdit, "fill");
  colour(strokeSwatch, strokeEdit, "stroke");
  if (strokeWidthSpin) strokeWidthSpin->setValue(truncated(l, "strokeWidth", 0));
  if (radiusSpin) radiusSpin->setValue(truncated(l, "radius", 0));
  if (srcEdit) srcEdit->setText(text(l, "src", ""));
  selectStoredValue(animationCombo, text(l, "animation", "Fade"));
  delaySpin->setValue(titles::jsonNumber(l, "delay", 0));
  updating_ = false;
}

// Called after a patch has been applied, including patches this panel sent. That closes the loop
// between paired editors: moving the opacity slider to 37 puts 0.37 in the box, and updating_
// stops the box from answering.
void PropertyPanel::sync(const json& l) {
  if (!xSpin) return;
  updating_ = true;
  const auto setSpin = [](QSpinBox* spin, int value) {
    // A box with the focus is left alone, since rewriting it would disturb half-typed digits and
    // the cursor.
    if (!spin->hasFocus() && spin->value() != value) spin->setValue(value);
  };
  setSpin(xSpin, rounded(l, "x", 0));
  setSpin(ySpin, rounded(l, "y", 0));
  setSpin(wSpin, rounded(l, "w", 1));
  setSpin(hSpin, rounded(l, "h", 1));
  setSpin(rotationSpin, rounded(l, "rotation", 0));
  // While the handle is held the slider is the source of the value, so it is not moved under the
  // mouse.
  if (!rotationSlider->isSliderDown()) rotationSlider->setValue(truncated(l, "rotation", 0));
  if (!opacitySlider->isSliderDown())
    opacitySlider->setValue(int(std::lround(titles::jsonNumber(l, "opacity", 1) * 100)));
  if (!opacitySpin->hasFocus()) opacitySpin->setValue(titles::jsonNumber(l, "opacity", 1));
  const auto syncColour = [&](titles::Swatch* swatch, QLineEdit* edit, const char* key) {
    if (!swatch) return;
    swatch->setColour(titles::parseColour(titles::jsonString(l, key, "#FFFFFF"), Qt::white));
    // The swatch above follows the layer at once, but the text waits while someone is typing a
    // colour in it.
    if (!edit->hasFocus()) edit->setText(text(l, key, "#FFFFFF"));
  };
  syncColour(colourSwatch, colourEdit, "colour");
  syncColour(fillSwatch, fillEdit, "fill");
  syncColour(strokeSwatch, strokeEdit, "stroke");
  updating_ = false;
}

}  // namespace brv::titledesign
