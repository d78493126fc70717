// The Colour Key page: the chroma key with its colour (chosen in a dialog,
// picked from the preview, or found in the picture by the three automatic
// presets), strength, spill filter, edge smoothing and channel amounts; the
// luma key; and the input that serves as key or fill.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "state/input_state.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/inputsettings/picture_measure.h"
#include "ui/inputsettings/sync_widgets.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/slider_box.h"

namespace brv {

namespace {

// One row of settings that a preset button stores at once. The key colour is not among them, since
// it is measured from the picture at the time of the press.
struct KeyPreset {
  double chromaKey;
  bool filter;
  double filterAmount;
  bool antiAliasing;
  const char* level;
};
// Button 1 uses the first row, button 3 the last, and chroma key strength rises from 0.32 to 0.55.
// The first row still carries a filter amount and a level although both switches are off: those
// are the values in force once the user ticks the boxes.
constexpr KeyPreset kKeyPresets[] = {
    {0.32, false, 0.4, false, "Low"},
    {0.42, true, 0.5, true, "Low"},
    {0.55, true, 0.8, true, "Medium"},
};

Btn* iconButton(const QString& name, const QString& tip) {
  auto* b = new Btn(QString(), tip);
  b->setIcon(icon(name, Qt::black, 16));
  b->setFixedSize(28, 24);
  return b;
}

}  // namespace

// Stores a preset in a single edit, so that colour and settings arrive together. The picture is
// measured before the edit begins. When no picture can be read, the colour already stored stays
// and the other settings still apply. The red, green and blue amounts, the luma key and the fill
// input are left as they are.
void InputSettingsWindow::applyKeyPreset(int index) {
  // An index outside the table falls to the nearest row: 7 gives the third preset, -1 the first.
  const KeyPreset& p = kKeyPresets[std::clamp(index, 0, 2)];
  SmallPicture picture;
  std::optional<std::string> colour;
  if (smallPictureReader()(key_, picture)) colour = dominantKeyColour(picture);
  edit([p, colour](InputState& s) {
    ColourKey& k = s.colourKey;
    k.enabled = true;
    if (colour) k.colour = *colour;
    k.chromaKey = p.chromaKey;
    k.chromaFilter = p.filter;
    k.chromaFilterAmount = p.filterAmount;
    k.antiAliasing = p.antiAliasing;
    k.antiAliasingLevel = p.level;
  });
}

// Builds the widgets, then connects each to an edit of the stored colour key, then adds a refresh
// step that shows the stored state. The widgets hold no settings of their own, so a new control
// needs both halves: an edit when the user changes it and a line in the refresh step.
QWidget* InputSettingsWindow::buildColourKey() {
  QWidget* page = standardPage();
  // The cast is unchecked and relies on standardPage() giving its page a QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(page->layout());

  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  auto* enabled = new QCheckBox("Colour Key");
  auto* swatch = new QPushButton;
  swatch->setFixedSize(44, 22);
  Btn* pick = iconButton("edit", "Select the key colour from the preview");
  Btn* dialog = iconButton("bars", "Color");
  auto* colourText = new QLabel;
  colourText->setStyleSheet("font-family:Menlo,Consolas,monospace;");
  for (QWidget* w : std::initializer_list<QWidget*>{enabled, swatch, pick, dialog, colourText})
    top->addWidget(w);
  top->addStretch(1);
  layout->addLayout(top);

  auto* chroma = new QGroupBox("Chroma Key");
  chroma->setObjectName("chromaKeyGroup");
  auto* chromaRow = new QHBoxLayout(chroma);
  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  auto* right = new QVBoxLayout;
  right->setSpacing(4);
  chromaRow->addLayout(left, 1);
  chromaRow->addLayout(right, 0);
  auto* strength = new SliderBox("Chroma Key", 0, 1, 0.01, 2, std::nullopt, QColor(), 120, 200);
  left->addWidget(strength);
  auto* filterRow = new QHBoxLayout;
  filterRow->setSpacing(6);
  auto* filter = new QCheckBox("Chroma Key Filter");
  filter->setFixedWidth(120);
  auto* filterAmount = new SliderBox(QString(), 0, 1, 0.01, 2, std::nullopt, QColor(), 0, 200);
  filterRow->addWidget(filter);
  filterRow->addWidget(filterAmount, 1);
  left->addLayout(filterRow);
  auto* aaRow = new QHBoxLayout;
  aaRow->setSpacing(6);
  auto* antiAliasing = new QCheckBox("Anti Aliasing");
  antiAliasing->setFixedWidth(120);
  auto* level = new QComboBox;
  // These texts are also the stored values: the slot below saves the item's text and the presets
  // name the same words. Changing one here means changing the table and the stored states too.
  level->addItems({"Low", "Medium", "High"});
  aaRow->addWidget(antiAliasing);
  aaRow->addWidget(level);
  aaRow->addStretch(1);
  left->addLayout(aaRow);
  auto* presetRow = new QHBoxLayout;
  presetRow->setSpacing(6);
  auto* presetLabel = new QLabel("Auto Chroma Key Presets");
  presetLabel->setFixedWidth(160);
  presetRow->addWidget(presetLabel);
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(QString::number(i + 1));
    b->setFixedWidth(30);
    presetRow->addWidget(b);
    // The button's index is captured by value, because the loop variable is gone when the click
    // comes. The label is one higher: button 2 applies row 1.
    connect(b, &QPushButton::clicked, this, [this, i] { applyKeyPreset(i); });
  }
  auto* reset = new QPushButton("Reset");
  presetRow->addWidget(reset);
  presetRow->addStretch(1);
  left->addLayout(presetRow);
  using Channel = double ColourKey::*;
  const std::pair<const char*, const char*> channelNames[] = {
      {"Red", "#FF6B6B"}, {"Green", "#3CC83C"}, {"Blue", "#5A9BFF"}};
  // Pointers to members let one loop serve three channels. The order must match channelNames, or a
  // slider would change another colour than its label says.
  const Channel channelFields[] = {&ColourKey::red, &ColourKey::green, &ColourKey::blue};
  std::vector<std::pair<SliderBox*, Channel>> channels;
  for (int c = 0; c < 3; ++c) {
    auto* box = new SliderBox(channelNames[c].first, 0, 1, 0.01, 2, std::nullopt,
                              QColor(channelNames[c].second), 50, 140);
    right->addWidget(box);
    channels.push_back({box, channelFields[c]});
  }
  right->addStretch(1);
  layout->addWidget(chroma);

  auto* luma = new QGroupBox("Luma Key");
  auto* lumaColumn = new QVBoxLayout(luma);
  auto* lumaKey = new SliderBox("Luma Key", 0, 1, 0.01, 2, 0.0, QColor(), 120, 200);
  lumaColumn->addWidget(lumaKey);
  auto* fillRow = new QHBoxLayout;
  fillRow->setSpacing(6);
  auto* fillLabel = new QLabel("Key/Fill Input");
  fillLabel->setFixedWidth(120);
  auto* fill = new QComboBox;
  fill->setObjectName("keyFillInput");
  fillRow->addWidget(fillLabel);
  fillRow->addWidget(fill);
  fillRow->addStretch(1);
  lumaColumn->addLayout(fillRow);
  layout->addWidget(luma);
  layout->addStretch(1);

  // Narrows an edit of the input to its colour key. The slots below take a copy of this lambda, as
  // the local is gone by the time they run.
  const auto keyEdit = [this](std::function<void(ColourKey&)> f) {
    edit([f](InputState& s) { f(s.colourKey); });
  };
  connect(enabled, &QCheckBox::toggled, this,
          [keyEdit](bool on) { keyEdit([on](ColourKey& k) { k.enabled = on; }); });
  // Shared by the swatch and the dialog button. It does nothing without an input, and a cancelled
  // dialog, which returns an invalid colour, leaves the stored one alone.
  const auto chooseColour = [this, keyEdit] {
    const InputState* in = input();
    if (!in) return;
    // The qualifier is needed because the lambda has the same name as the function it calls.
    const QColor chosen =
        brv::chooseColour(this, QColor(QString::fromStdString(in->colourKey.colour)), "Color");
    if (!chosen.isValid()) return;
    // QColor gives lower-case hex, so "#00ff00" is stored as "#00FF00".
    const std::string colour = chosen.name().toUpper().toStdString();
    keyEdit([colour](ColourKey& k) { k.colour = colour; });
  };
  connect(swatch, &QPushButton::clicked, this, chooseColour);
  connect(dialog, &QPushButton::clicked, this, chooseColour);
  // A second press disarms the pick again. The button then shows the state read back from the
  // window, not an assumed one. No colour is stored here.
  connect(pick, &QPushButton::clicked, this, [this, pick] {
    setKeyPickArmed(!keyPickArmed());
    pick->setOn(keyPickArmed());
  });
  strength->onChange = [keyEdit](double v) { keyEdit([v](ColourKey& k) { k.chromaKey = v; }); };
  connect(filter, &QCheckBox::toggled, this,
          [keyEdit](bool on) { keyEdit([on](ColourKey& k) { k.chromaFilter = on; }); });
  filterAmount->onChange = [keyEdit](double v) {
    keyEdit([v](ColourKey& k) { k.chromaFilterAmount = v; });
  };
  connect(antiAliasing, &QCheckBox::toggled, this,
          [keyEdit](bool on) { keyEdit([on](ColourKey& k) { k.antiAliasing = on; }); });
  connect(level, &QComboBox::currentTextChanged, this, [keyEdit](const QString& text) {
    const std::string v = text.toStdString();
    keyEdit([v](ColourKey& k) { k.antiAliasingLevel = v; });
  });
  for (const auto& [box, field] : channels) {
    // field refers into the local vector, which is gone when the slider moves, so the member
    // pointer is copied for the callback to hold.
    const Channel f = field;
    box->onChange = [keyEdit, f](double v) { keyEdit([f, v](ColourKey& k) { k.*f = v; }); };
  }
  lumaKey->onChange = [keyEdit](double v) { keyEdit([v](ColourKey& k) { k.lumaKey = v; }); };
  // activated comes only from a choice by the user, so refilling the list in the refresh step does
  // not store anything. The item's data, not its text, is the input's key; the entry with empty
  // data clears the setting.
  connect(fill, &QComboBox::activated, this, [keyEdit, fill](int index) {
    const std::string key = fill->itemData(index).toString().toStdString();
    keyEdit([key](ColourKey& k) {
      if (key.empty())
        k.keyFillInput.reset();
      else
        k.keyFillInput = key;
    });
  });
  // Puts the chroma settings back by replacing the whole struct, so fields added to ColourKey
  // later are reset as well. The fill input and luma key belong to the other group and are carried
  // over. The key ends up on, whatever the default is.
  connect(reset, &QPushButton::clicked, this, [keyEdit] {
    keyEdit([](ColourKey& k) {
      const auto fillInput = k.keyFillInput;
      const double lumaValue = k.lumaKey;
      k = ColourKey();
      k.enabled = true;
      k.keyFillInput = fillInput;
      k.lumaKey = lumaValue;
    });
  });

  // Captures the widget pointers and the channel vector by value, since the step runs long after
  // this function has returned.
  addRefreshStep([=, this](const InputState& s) {
    const ColourKey& k = s.colourKey;
    // Without the blocker, setChecked would emit toggled, and showing a stored value would start
    // another edit.
    const auto check = [](QCheckBox* box, bool on) {
      if (box->isChecked() == on) return;
      const QSignalBlocker block(box);
      box->setChecked(on);
    };
    check(enabled, k.enabled);
    const QString colour = QString::fromStdString(k.colour);
    const QString sheet = QString("background:%1;border:1px solid #555;").arg(colour);
    // Setting a style sheet makes Qt style the widget anew, so it is done only when the colour has
    // changed.
    if (swatch->styleSheet() != sheet) swatch->setStyleSheet(sheet);
    colourText->setText(colour);
    // The group's controls follow the key; its presets row stays usable,
    // since a preset turns the key on.
    for (QWidget* c : std::initializer_list<QWidget*>{strength, filter, antiAliasing})
      c->setEnabled(k.enabled);
    for (const auto& channel : channels) channel.first->setEnabled(k.enabled);
    strength->setValue(k.chromaKey);
    check(filter, k.chromaFilter);
    filterAmount->setValue(k.chromaFilterAmount);
    // Needs both switches: with the key on and the filter off, the amount still shows its value
    // but can't be moved.
    filterAmount->setEnabled(k.enabled && k.chromaFilter);
    check(antiAliasing, k.antiAliasing);
    syncCombo(level, QString::fromStdString(k.antiAliasingLevel));
    level->setEnabled(k.enabled && k.antiAliasing);
    for (const auto& [box, field] : channels) box->setValue(k.*field);
    lumaKey->setValue(k.lumaKey);
    // The list is left alone while the user has it open, so that entries don't change under the
    // pointer. Otherwise it is filled first and the selection set after, as the stored key can
    // only be found among the present items.
    if (!(fill->hasFocus() && fill->view()->isVisible())) {
      refillInputList(fill, key_, "None");
      syncInputCombo(fill, QString::fromStdString(k.keyFillInput.value_or("")));
    }
    // The pick can also be armed or ended away from this button, so each refresh sets its look
    // again.
    pick->setOn(keyPickArmed());
  });
  return page;
}

}  // namespace brv
