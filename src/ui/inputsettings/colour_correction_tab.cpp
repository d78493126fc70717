// The Colour Correction page: lift, gamma and gain, each as a colour wheel
// with a luminance slide or as red, green, blue and luminance bars, with
// number fields for the same values; hue and saturation; a one-click
// levels correction measured on the picture; the colour chart match's
// switch and status; and preset files of the whole correction.
#include <QDoubleSpinBox>
#include "state/json_reader.h"
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <memory>

#include "app/atomic_file.h"
#include "app/registries/ui_catalog.h"
#include "app/safe_path.h"
#include "state/input_state.h"
#include "ui/inputsettings/colour_wheel.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/inputsettings/picture_measure.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/modal.h"
#include "ui/kit/slider_box.h"
#include "ui/kit/toast.h"

namespace brv {

namespace {

// Builds the page that edits one stored ColourCorrection, with wheels, bars and number fields as
// three views of the same values. The kWheels table names, through member pointers, the colour and
// luminance each column edits, and building, resetting and refreshing read the same table. Changes
// from the controls, the automatic levels and the presets go through editCorrection, which passes
// them on to edit. The refresh step copies the stored values into the controls, leaving alone a
// slide that is being dragged and a number field that has focus, and blocking signals where
// setting a field would count as an edit.
struct WheelDef {
  const char* title;
  std::array<double, 3> ColourCorrection::*colour;
  double ColourCorrection::*luma;
  double wheelRange;
  double channelMin, channelMax, channelReset;
  double lumaMin, lumaMax, lumaReset;
};
// After the two members come the wheel's range, then minimum, maximum and reset value for the
// channels and again for the luminance. Gain rests at 1 in a range of 0 to 2, while Lift and Gamma
// rest at 0. The position in this table is also the index into the page's WheelUi list.
const WheelDef kWheels[] = {
    {"Lift", &ColourCorrection::lift, &ColourCorrection::liftY, 0.5, -1, 1, 0, -0.5, 0.5, 0},
    {"Gamma", &ColourCorrection::gamma, &ColourCorrection::gammaY, 1.0, -1, 1, 0, -1, 1, 0},
    {"Gain", &ColourCorrection::gain, &ColourCorrection::gainY, 1.0, 0, 2, 1, 0, 2, 1},
};
const char* kChannelColours[] = {"#E03030", "#30C030", "#3070F0"};
const char* kChannelLetters[] = {"R", "G", "B"};

// The controls of one column. Wheel view and bars view both exist and one is hidden, so the
// luminance has two slides and a field that must show the same number.
struct WheelUi {
  ColourWheel* wheel;
  VSlide* wheelLuma;
  QWidget* wheelsView;
  QWidget* barsView;
  std::array<VSlide*, 3> channels;
  VSlide* barsLuma;
  std::array<QDoubleSpinBox*, 3> channelFields;
  QDoubleSpinBox* lumaField;
};

// A match counts with exactly 99 curve values or exactly 9 matrix values; one of the two is
// enough, and other sizes count as no match.
bool matchPresent(const ChartMatch& m) { return m.curves.size() == 99 || m.matrix.size() == 9; }

QDoubleSpinBox* smallField(double min, double max) {
  auto* f = new QDoubleSpinBox;
  f->setRange(min, max);
  f->setDecimals(2);
  f->setSingleStep(0.01);
  // As wide as its longest value needs beside the arrows, in the style it
  // is drawn with (the spin box measures its range's texts once polished);
  // 52 pixels at the least.
  f->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  f->setMinimumWidth(52);
  return f;
}

}  // namespace

// A finished match comes before kept patches, so an input with both shows the match text. With
// neither the text is empty.
QString chartMatchStatus(const ChartMatch& m) {
  const QString chart = QString::fromStdString(m.chart);
  if (matchPresent(m)) {
    const QString target = m.target == "Chart"
                               ? QString("the chart")
                               : QString("input %1").arg(QString::fromStdString(m.targetTitle));
    // Filling the five places in one call keeps a percent sign in a title from being taken for a
    // place. The differences are shown with one decimal, so 4.26 reads 4.3.
    return QString("%1, matched to %2 · ΔE2000 %3 → %4 · %5")
        .arg(chart, target, QString::number(m.deltaEBefore, 'f', 1),
             QString::number(m.deltaEAfter, 'f', 1), QString::fromStdString(m.date));
  }
  if (!m.patches.empty())
    return QString("%1 patches kept as the reference for other inputs · %2")
        .arg(chart, QString::fromStdString(m.date));
  return QString();
}

// Narrows edit to the colour correction. The function is copied into the one given to edit, so a
// caller may pass a temporary lambda.
void InputSettingsWindow::editCorrection(const std::function<void(ColourCorrection&)>& change) {
  edit([change](InputState& s) { change(s.colourCorrection); });
}

void InputSettingsWindow::openCorrectionPreset() {
  const QString path = chooseOpenFile(this, "Open Colour Correction Preset", QString(),
                                      "Colour Correction Preset (*.json);;All Files (*)");
  if (path.isEmpty()) return;
  QString reason;
  const auto text = readRegularFile(path, 1 << 20, &reason);
  if (!text) {
    showMessage(QMessageBox::Warning, "Brivane", "Unable to open preset: " + reason);
    return;
  }
  const json doc = brv::readJson(std::string_view(text->constData(), text->constData() + text->size()));
  if (doc.is_discarded()) {
    showMessage(QMessageBox::Warning, "Brivane", "Unable to open preset: the file is not JSON");
    return;
  }
  ColourCorrection read;
  if (doc.is_object()) from_json(doc, read);
  editCorrection([read](ColourCorrection& c) {
    // Wheels or bars is a choice of view, so the current one outlives the preset; the on switch
    // and the chart match are replaced with the rest.
    const std::string display = c.display;
    c = read;
    c.display = display;
  });
}

void InputSettingsWindow::saveCorrectionPreset() {
  const InputState* in = input();
  if (!in) return;
  const QString path = chooseSaveFile(this, "Save Colour Correction Preset",
                                      QString::fromStdString(in->title) + " Colour Correction.json",
                                      "Colour Correction Preset (*.json)");
  // The file dialog runs its own event loop and the input may change or vanish meanwhile, so it is
  // looked up again and the pointer from before the dialog is not used any more.
  if (path.isEmpty() || !(in = input())) return;
  json j;
  to_json(j, in->colourCorrection);
  QString reason;
  if (writeFileAtomically(path, QByteArray::fromStdString(j.dump(2)), {}, &reason) !=
      AtomicWriteResult::Written)
    showError("Unable to save preset: " + reason, "Brivane");
}

// Measures the picture together with the present lift, gain and their luminances, then stores only
// new lift and gain colours; liftY and gainY stay. Without a picture, an input or a result nothing
// changes. It also switches the correction on.
void InputSettingsWindow::basicAutoCorrect() {
  SmallPicture picture;
  if (!readPicture(picture)) return;
  const InputState* in = input();
  if (!in) return;
  const ColourCorrection& c = in->colourCorrection;
  const auto levels = autoLevels(picture, c.lift, c.liftY, c.gain, c.gainY);
  if (!levels) return;
  editCorrection([l = *levels](ColourCorrection& c) {
    c.lift = l.lift;
    c.gain = l.gain;
    c.on = true;
  });
}

QWidget* InputSettingsWindow::buildColourCorrection() {
  QVBoxLayout* layout = nullptr;
  QWidget* page = darkTabPage(layout);
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  auto* on = new Btn("ON");
  on->setMinimumWidth(46);
  auto* display = new Btn("Display: Colour Wheels");
  display->setFixedWidth(220);
  auto* presets = new Btn("Presets ▾");
  header->addWidget(on);
  header->addWidget(display);
  header->addWidget(presets);
  header->addStretch(1);
  layout->addLayout(header);

  // Shared because the refresh step outlives this function. It captures the pointer, so copies of
  // the step use the same list, which the loop below has filled by then.
  auto ui = std::make_shared<std::vector<WheelUi>>();
  auto* wheelRow = new QHBoxLayout;
  wheelRow->setSpacing(22);
  for (int w = 0; w < 3; ++w) {
    const WheelDef& look = kWheels[w];
    auto* box = new QFrame;
    box->setObjectName("wheelbox");
    box->setStyleSheet("#wheelbox{background:#293038;border:1px solid #0A0F14;border-radius:3px;}");
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 6, 8, 8);
    column->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto* title = new QLabel(look.title);
    title->setStyleSheet("font-weight:700;color:#fff;");
    auto* reset = new Btn(QString(), "Reset");
    reset->setIcon(icon("restore", QColor("#D8DADD"), 16));
    reset->setFixedSize(22, 20);
    titleRow->addWidget(title, 1);
    titleRow->addWidget(reset);
    column->addLayout(titleRow);

    WheelUi u{};
    u.wheelsView = new QWidget;
    auto* wheels = new QHBoxLayout(u.wheelsView);
    wheels->setContentsMargins(0, 0, 0, 0);
    wheels->setSpacing(4);
    u.wheel = new ColourWheel(look.wheelRange);
    u.wheel->setObjectName(QString("wheel%1").arg(look.title));
    u.wheel->setFixedSize(130, 130);
    u.wheel->setCursor(Qt::CrossCursor);
    u.wheel->setToolTip("Drag to adjust, double click to reset");
    u.wheelLuma = new VSlide(QColor(), look.lumaMin, look.lumaMax, look.lumaReset);
    u.wheelLuma->setToolTip(QString("%1 luminance").arg(look.title));
    wheels->addWidget(u.wheel);
    wheels->addWidget(u.wheelLuma);
    column->addWidget(u.wheelsView);

    u.barsView = new QWidget;
    auto* bars = new QHBoxLayout(u.barsView);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(4);
    // Bars 0 to 2 are the channels; 3 is the luminance, with the same range as the slide beside
    // the wheel.
    for (int c = 0; c < 4; ++c) {
      auto* barColumn = new QVBoxLayout;
      VSlide* slide;
      QLabel* letter;
      if (c < 3) {
        slide = new VSlide(QColor(kChannelColours[c]), look.channelMin, look.channelMax,
                           look.channelReset);
        letter = new QLabel(kChannelLetters[c]);
        letter->setStyleSheet(QString("color:%1;font-weight:700;").arg(kChannelColours[c]));
        u.channels[c] = slide;
      } else {
        slide = new VSlide(QColor(), look.lumaMin, look.lumaMax, look.lumaReset);
        letter = new QLabel("Y");
        letter->setStyleSheet("font-weight:700;color:#fff;");
        u.barsLuma = slide;
      }
      letter->setAlignment(Qt::AlignCenter);
      barColumn->addWidget(slide, 0, Qt::AlignHCenter);
      barColumn->addWidget(letter);
      bars->addLayout(barColumn);
    }
    column->addWidget(u.barsView);

    auto* spins = new QHBoxLayout;
    spins->setSpacing(4);
    for (int c = 0; c < 3; ++c) {
      u.channelFields[c] = smallField(look.channelMin, look.channelMax);
      spins->addWidget(u.channelFields[c]);
    }
    u.lumaField = smallField(look.lumaMin, look.lumaMax);
    u.lumaField->setToolTip("Luminance");
    spins->addWidget(u.lumaField);
    column->addLayout(spins);
    wheelRow->addWidget(box);

    const auto colour = look.colour;
    const auto luma = look.luma;
    u.wheel->onChange = [this, colour](const std::array<double, 3>& v) {
      editCorrection([colour, v](ColourCorrection& c) { c.*colour = v; });
    };
    // One handler serves both luminance slides and the number field, so their values are stored
    // the same way, through round3.
    const auto setLuma = [this, luma](double v) {
      editCorrection([luma, v](ColourCorrection& c) { c.*luma = round3(v); });
    };
    u.wheelLuma->onChange = setLuma;
    u.barsLuma->onChange = setLuma;
    connect(u.lumaField, &QDoubleSpinBox::valueChanged, this, setLuma);
    for (int c = 0; c < 3; ++c) {
      u.channels[c]->onChange = [this, colour, c](double v) {
        // The parentheses around cc.*colour are needed, as indexing binds tighter than .* does. c
        // is captured by value, since the loop variable is gone when the slide moves.
        editCorrection([colour, c, v](ColourCorrection& cc) { (cc.*colour)[c] = round3(v); });
      };
      connect(u.channelFields[c], &QDoubleSpinBox::valueChanged, this, [this, colour, c](double v) {
        editCorrection([colour, c, v](ColourCorrection& cc) { (cc.*colour)[c] = v; });
      });
    }
    // Goes back to the table's rest values: Gain to 1, 1, 1 and luminance 1, Lift and Gamma to 0.
    connect(reset, &QPushButton::clicked, this, [this, look] {
      editCorrection([look](ColourCorrection& c) {
        c.*look.colour = {look.channelReset, look.channelReset, look.channelReset};
        c.*look.luma = look.lumaReset;
      });
    });
    ui->push_back(u);
  }
  wheelRow->addStretch(1);
  layout->addLayout(wheelRow);
  layout->addSpacing(10);

  auto* hue = new SliderBox("Hue", -180, 180, 1, 0, 0.0, QColor(), 40, 200);
  auto* sat = new SliderBox("Sat", -1, 1, 0.01, 2, 0.0, QColor(), 40, 200);
  layout->addWidget(hue);
  layout->addWidget(sat);
  auto* autoRow = new QHBoxLayout;
  autoRow->setSpacing(6);
  auto* autoCorrect = new Btn("Basic Auto Correct");
  auto* matchButton = new Btn(
      "Match with a Colour Chart...",
      "Point the camera at a colour chart (ColorChecker, SpyderCheckr): Brivane matches the "
      "camera to the chart or to another input");
  autoRow->addWidget(autoCorrect);
  autoRow->addWidget(matchButton);
  autoRow->addStretch(1);
  layout->addLayout(autoRow);
  auto* matchRow = new QHBoxLayout;
  matchRow->setSpacing(6);
  auto* chartMatch = new Btn("Chart Match", "Turn the colour chart match on or off");
  auto* status = new QLabel;
  status->setObjectName("chartMatchStatus");
  status->setStyleSheet("color:#C8CDD2;");
  auto* remove =
      new Btn("Remove", "Remove the colour chart match and the patches kept for other inputs");
  matchRow->addWidget(chartMatch);
  matchRow->addWidget(status, 1);
  matchRow->addWidget(remove);
  layout->addLayout(matchRow);
  layout->addStretch(1);

  // Flips the stored value, not the button; the button gets its look from the refresh step.
  connect(on, &QPushButton::clicked, this,
          [this] { editCorrection([](ColourCorrection& c) { c.on = !c.on; }); });
  connect(display, &QPushButton::clicked, this, [this] {
    // Anything but ColourWheels counts as bars, here and in the refresh step, so an unknown text
    // shows bars and the next click gives wheels.
    editCorrection([](ColourCorrection& c) {
      c.display = c.display == "ColourWheels" ? "ColourBars" : "ColourWheels";
    });
  });
  hue->onChange = [this](double v) {
    // Stores whole numbers, so 12.6 becomes 13.
    editCorrection([v](ColourCorrection& c) { c.hue = std::round(v); });
  };
  sat->onChange = [this](double v) { editCorrection([v](ColourCorrection& c) { c.saturation = v; }); };
  connect(autoCorrect, &QPushButton::clicked, this, [this] { basicAutoCorrect(); });
  connect(matchButton, &QPushButton::clicked, this, [this] {
    if (auto& open = UiCatalog::openColourMatch())
      open(key_);
    else
      showToast("colourMatch: coming in the next build", 2500);
  });
  connect(chartMatch, &QPushButton::clicked, this, [this] {
    editCorrection([](ColourCorrection& c) {
      // Switching the match on also switches the correction on, since the button is lit only when
      // both are; switching it off leaves the correction as it is.
      c.match.enabled = !c.match.enabled;
      if (c.match.enabled) c.on = true;
    });
  });
  // Replaces the whole match, so curves, matrix, kept patches and the switch go back to their
  // defaults together.
  connect(remove, &QPushButton::clicked, this,
          [this] { editCorrection([](ColourCorrection& c) { c.match = ChartMatch(); }); });
  connect(presets, &QPushButton::clicked, this, [this, presets] {
    QMenu menu(this);
    QAction* open = menu.addAction("Open");
    QAction* save = menu.addAction("Save");
    QAction* clear = menu.addAction("Clear");
    menu.addSeparator();
    QAction* reset = menu.addAction("Reset");
    QAction* chosen = runMenu(menu, presets->mapToGlobal(QPoint(0, presets->height())));
    if (chosen == open) openCorrectionPreset();
    if (chosen == save) saveCorrectionPreset();
    if (chosen == clear)
      editCorrection([](ColourCorrection& c) {
        // Clear starts from defaults but keeps the on switch, the view and the chart match; Reset
        // below drops these as well.
        ColourCorrection fresh;
        fresh.on = c.on;
        fresh.display = c.display;
        fresh.match = c.match;
        c = fresh;
      });
    if (chosen == reset) editCorrection([](ColourCorrection& c) { c = ColourCorrection(); });
  });

  addRefreshStep([=](const InputState& s) {
    const ColourCorrection& c = s.colourCorrection;
    on->setOn(c.on);
    const bool wheelsShown = c.display == "ColourWheels";
    display->setText(wheelsShown ? "Display: Colour Wheels" : "Display: Colour Bars");
    for (int w = 0; w < 3; ++w) {
      const WheelUi& u = (*ui)[w];
      const auto& values = c.*kWheels[w].colour;
      const double luma = c.*kWheels[w].luma;
      u.wheelsView->setVisible(wheelsShown);
      u.barsView->setVisible(!wheelsShown);
      u.wheel->showValues(values);
      u.wheel->setEnabled(c.on);
      // A slide the user is dragging is not moved, or it would jump under the pointer.
      for (VSlide* slide : {u.wheelLuma, u.barsLuma})
        if (!slide->isSliderDown()) slide->showValue(luma);
      for (int ch = 0; ch < 3; ++ch) {
        if (!u.channels[ch]->isSliderDown()) u.channels[ch]->showValue(values[ch]);
        // Setting the value while someone types would replace the half-written text.
        if (!u.channelFields[ch]->hasFocus()) {
          // setValue emits valueChanged, which writes to the record. The field has two decimals,
          // so a stored 0.123 would show as 0.12 and come back as 0.12.
          const QSignalBlocker block(u.channelFields[ch]);
          u.channelFields[ch]->setValue(values[ch]);
        }
      }
      if (!u.lumaField->hasFocus()) {
        const QSignalBlocker block(u.lumaField);
        u.lumaField->setValue(luma);
      }
    }
    hue->setValue(c.hue);
    sat->setValue(c.saturation);
    const bool present = matchPresent(c.match);
    // The switch appears only with a match to use. Remove also appears when just patches are kept,
    // as they can be dropped too.
    chartMatch->setVisible(present);
    chartMatch->setOn(c.on && c.match.enabled && present);
    remove->setVisible(!c.match.patches.empty() || present);
    status->setText(chartMatchStatus(c.match));
  });
  return page;
}

}  // namespace brv
