// The Colour Adjust page: gains per channel and saturation, the input
// stretch and output levels (each pair kept apart by at least 1), alpha,
// two flags, and the automatic white balance and stretch measured on the
// input's own picture.
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "state/input_state.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/inputsettings/picture_measure.h"
#include "ui/kit/slider_box.h"
#include "ui/kit/toast.h"

namespace brv {

namespace {

// The slider boxes' labels are this wide; the rows of buttons and boxes
// below them start a little to the right of where the labels end.
constexpr int kLabelWidth = 90;
constexpr int kRowIndent = 96;

// A row of buttons under the slider boxes, with a gap after it.
QHBoxLayout* buttonRow(QVBoxLayout* layout, const QStringList& texts, QList<QPushButton*>& out) {
  // Appends the new buttons to out in the order of texts. buildColourAdjust passes one list
  // through all its rows and later finds buttons by number, so the order of the calls and of the
  // texts fixes those numbers.
  auto* r = new QHBoxLayout;
  r->setSpacing(6);
  r->addSpacing(kRowIndent);
  for (const QString& t : texts) {
    auto* b = new QPushButton(t);
    r->addWidget(b);
    out << b;
  }
  r->addStretch(1);
  layout->addLayout(r);
  layout->addSpacing(10);
  return r;
}

}  // namespace

// Fills picture and returns true, or shows a toast and returns false. hasVideo is asked only after
// the reader succeeded, so it does not look at a picture that was not filled. Callers stop on
// false and leave the settings as they are.
bool InputSettingsWindow::readPicture(SmallPicture& picture) {
  if (!smallPictureReader()(key_, picture) || !hasVideo(picture)) {
    showToast("No video to analyse", 2500);
    return false;
  }
  return true;
}

QWidget* InputSettingsWindow::buildColourAdjust() {
  QWidget* page = standardPage();
  // The cast is not checked at run time: standardPage has to give a page whose layout is a
  // QVBoxLayout.
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  using Field = double ColourAdjust::*;
  // One slider row. The member pointer says which ColourAdjust value the row edits and shows, so
  // one handler and one refresh loop serve the whole table.
  struct RowDef {
    const char* label;
    const char* colour;
    double min, max, step;
    int decimals;
    std::optional<double> reset;
    Field field;
  };
  // The order matters: the loop puts the button rows after entries 3, 5 and 7, and the tooltips go
  // to boxes 6 and 7. The loop's 9 is the number of entries here.
  const RowDef rowDefs[] = {
      {"Red", "#FF6B6B", -1, 1, 0.01, 2, std::nullopt, &ColourAdjust::red},
      {"Green", "#3CC83C", -1, 1, 0.01, 2, std::nullopt, &ColourAdjust::green},
      {"Blue", "#5A9BFF", -1, 1, 0.01, 2, std::nullopt, &ColourAdjust::blue},
      {"Saturation", "#CC80FF", -1, 1, 0.01, 2, std::nullopt, &ColourAdjust::saturation},
      {"Black Stretch", nullptr, 0, 255, 1, 0, std::nullopt, &ColourAdjust::blackStretch},
      {"White Stretch", nullptr, 0, 255, 1, 0, std::nullopt, &ColourAdjust::whiteStretch},
      {"Black Level", nullptr, 0, 255, 1, 0, 0.0, &ColourAdjust::blackLevel},
      {"White Level", nullptr, 0, 255, 1, 0, 255.0, &ColourAdjust::whiteLevel},
      {"Alpha", nullptr, 0, 255, 1, 0, 255.0, &ColourAdjust::alpha},
  };
  std::vector<std::pair<SliderBox*, Field>> boxes;
  QList<QPushButton*> buttons;
  for (int i = 0; i < 9; ++i) {
    const RowDef& s = rowDefs[i];
    auto* box = new SliderBox(s.label, s.min, s.max, s.step, s.decimals, s.reset,
                              s.colour ? QColor(s.colour) : QColor(), kLabelWidth, 200);
    layout->addWidget(box);
    boxes.push_back({box, s.field});
    const Field field = s.field;
    box->onChange = [this, field](double v) {
      edit([field, v](InputState& st) {
        ColourAdjust& c = st.colourAdjust;
        double x = v;  // each end of a pair stays 1 away from the other, as stored
        // With white stretch at 200, dragging black to 230 stores 199; with black at 100, dragging
        // white to 50 stores 101. As the gap of 1 holds beforehand, the result also stays within 0
        // to 255.
        if (field == &ColourAdjust::blackStretch) x = std::min(x, c.whiteStretch - 1);
        if (field == &ColourAdjust::whiteStretch) x = std::max(x, c.blackStretch + 1);
        if (field == &ColourAdjust::blackLevel) x = std::min(x, c.whiteLevel - 1);
        if (field == &ColourAdjust::whiteLevel) x = std::max(x, c.blackLevel + 1);
        c.*field = x;
      });
    };
    // The rows leave these button numbers: 0 and 1 for white balance and reset, 2 to 4 for the
    // stretch, 5 and 6 for the levels.
    if (i == 3) buttonRow(layout, {"Auto White Balance", "Reset"}, buttons);
    if (i == 5) buttonRow(layout, {"Auto", "0-255", "16-235"}, buttons);
    if (i == 7) buttonRow(layout, {"0-255", "16-235"}, buttons);
  }
  boxes[6].first->setToolTip(
      "Black becomes this level (0 = unchanged): the picture is packed into Black Level – White "
      "Level");
  boxes[7].first->setToolTip(
      "White becomes this level (255 = unchanged): the picture is packed into Black Level – "
      "White Level");
  auto* flags = new QHBoxLayout;
  flags->addSpacing(kRowIndent);
  auto* premultiplied = new QCheckBox("Premultiplied Alpha");
  auto* rec709 = new QCheckBox("Rec. 601 to 709");
  flags->addWidget(premultiplied);
  flags->addWidget(rec709);
  flags->addStretch(1);
  layout->addLayout(flags);
  layout->addStretch(1);

  connect(buttons[0], &QPushButton::clicked, this, [this] {  // Auto White Balance
    SmallPicture picture;
    if (!readPicture(picture)) return;
    // input() can give null, so it is checked before the current gains are read. They go into the
    // measurement together with the picture.
    const InputState* in = input();
    if (!in) return;
    const auto& c = in->colourAdjust;
    const auto gains = autoWhiteBalance(picture, {c.red, c.green, c.blue});
    // An empty result changes nothing; otherwise the three gains are written in one edit, and
    // saturation stays.
    if (!gains) return;
    edit([g = *gains](InputState& s) {
      s.colourAdjust.red = g[0];
      s.colourAdjust.green = g[1];
      s.colourAdjust.blue = g[2];
    });
  });
  // Clears just the first block, the three gains and saturation; stretch, levels, alpha and the
  // flags keep their values.
  connect(buttons[1], &QPushButton::clicked, this, [this] {
    edit([](InputState& s) {
      s.colourAdjust.red = s.colourAdjust.green = s.colourAdjust.blue = 0;
      s.colourAdjust.saturation = 0;
    });
  });
  connect(buttons[2], &QPushButton::clicked, this, [this] {  // Auto stretch
    SmallPicture picture;
    if (!readPicture(picture)) return;
    const InputState* in = input();
    if (!in) return;
    const auto stretch =
        autoStretch(picture, in->colourAdjust.blackStretch, in->colourAdjust.whiteStretch);
    if (!stretch) return;
    edit([s = *stretch](InputState& st) {
      st.colourAdjust.blackStretch = s.first;
      st.colourAdjust.whiteStretch = s.second;
    });
  });
  // Sets both ends in one edit instead of through the sliders, whose limit looks at the other end:
  // going from 240–255 to 16–235 with white first would stop white at 241.
  const auto pair = [this](QPushButton* b, Field low, Field high, double a, double z) {
    connect(b, &QPushButton::clicked, this, [this, low, high, a, z] {
      edit([=](InputState& s) {
        s.colourAdjust.*low = a;
        s.colourAdjust.*high = z;
      });
    });
  };
  pair(buttons[3], &ColourAdjust::blackStretch, &ColourAdjust::whiteStretch, 0, 255);
  pair(buttons[4], &ColourAdjust::blackStretch, &ColourAdjust::whiteStretch, 16, 235);
  pair(buttons[5], &ColourAdjust::blackLevel, &ColourAdjust::whiteLevel, 0, 255);
  pair(buttons[6], &ColourAdjust::blackLevel, &ColourAdjust::whiteLevel, 16, 235);
  connect(premultiplied, &QCheckBox::toggled, this,
          [this](bool on) { edit([on](InputState& s) { s.colourAdjust.premultiplied = on; }); });
  connect(rec709, &QCheckBox::toggled, this,
          [this](bool on) { edit([on](InputState& s) { s.colourAdjust.rec601to709 = on; }); });

  addRefreshStep([boxes, premultiplied, rec709](const InputState& s) {
    for (const auto& [box, field] : boxes) box->setValue(s.colourAdjust.*field);
    const std::pair<QCheckBox*, bool> flags[] = {{premultiplied, s.colourAdjust.premultiplied},
                                                 {rec709, s.colourAdjust.rec601to709}};
    for (const auto& [box, on] : flags) {
      if (box->isChecked() == on) continue;
      // Without the blocker setChecked would emit toggled and start another edit from inside the
      // refresh.
      const QSignalBlocker block(box);
      box->setChecked(on);
    }
  });
  return page;
}

}  // namespace brv
