// The Display page: theme, colours, frame rate, output size and aspect, the
// four fullscreen outputs with their levels, and the input card size.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSize>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>
#include <memory>

#include "state/vocab/interface_tables.h"
#include "state/vocab/picture_tables.h"
#include "ui/settings/page_helpers.h"
#include "ui/settings/settings_window.h"

namespace brv {

namespace {

constexpr int kLabelWidth = 175;

// Screen n (from 1) named by a display text, or -1.
int screenIndex(const std::vector<ScreenInfo>& screens, const std::string& display) {
  // A text that is no number, such as "None", leaves ok false and gives -1. With three screens "2"
  // gives index 1, while "0" and "4" are out of range and give -1.
  bool ok = false;
  const int n = QString::fromStdString(display).toInt(&ok, 10);
  return ok && n >= 1 && n <= static_cast<int>(screens.size()) ? n - 1 : -1;
}

}  // namespace

// The fullscreen box is built once and serves all four outputs. Its controls reach the chosen
// output through a shared index, so changing the tab changes what they read and write; the
// refreshers then bring the widgets up to date.
QWidget* SettingsWindow::buildDisplay() {
  auto [widget, page] = settingsPage();
  // Used for the simple rows of this page: label in a fixed column, control, then a stretch that
  // keeps the control left.
  auto addRow = [page](const QString& label, QWidget* control) {
    QHBoxLayout* row = settingsRow(page, label, kLabelWidth);
    row->addWidget(control);
    row->addStretch();
    return row;
  };
  settingsSection(page, QString());
  addRow("Theme", cmb(toQStringList(kThemes), [](AppSettings& s) -> std::string& {
           return s.display.theme;
         }, 190));
  addRow("Preview Colour",
         swatch([](AppSettings& s) -> std::string& { return s.display.previewColour; }));
  addRow("Output Colour",
         swatch([](AppSettings& s) -> std::string& { return s.display.outputColour; }));
  settingsSection(page, QString());
  addRow("Master Frame Rate", cmb(toQStringList(kFrameRates), [](AppSettings& s) -> std::string& {
           return s.display.frameRate;
         }, 190));
  addRow("Output Size", cmb(toQStringList(kOutputSizes), [](AppSettings& s) -> std::string& {
           return s.display.outputSize;
         }, 190));
  addRow("Output Aspect Ratio",
         cmb(toQStringList(kAspectRatios),
             [](AppSettings& s) -> std::string& { return s.display.aspect; }, 190));
  settingsSection(page, QString());

  // Shared ownership is needed because the functions below keep using the index after buildDisplay
  // has returned.
  auto selected = std::make_shared<int>(0);
  // Looks the output up at each call. A stored reference would stay with the first tab and could
  // dangle if the settings were replaced.
  auto entry = [selected](AppSettings& s) -> FullscreenOutput& {
    return s.display.fullscreen[static_cast<std::size_t>(*selected)];
  };
  addRow("Fullscreen", settingsIndexTabs(this, {"Fullscreen 1", "Fullscreen 2", "Fullscreen 3",
                                                "Fullscreen 4"},
                                         selected));

  auto* box = new QFrame;
  box->setObjectName("fsBox");
  box->setStyleSheet("#fsBox{border:1px solid #3E4854;}");
  box->setMaximumWidth(520);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(10, 8, 10, 8);
  boxLayout->setSpacing(6);
  auto* holder = new QHBoxLayout;
  holder->setContentsMargins(0, 1, 0, 1);
  // Moves the frame to the right of the 175 pixel label column.
  holder->addSpacing(183);
  holder->addWidget(box);
  holder->addStretch();
  page->addLayout(holder);

  // Row 1: the display, with what it is.
  auto displayChoices = [this, entry]() {
    // The screens are read at each call, so a display plugged in later can appear.
    const std::vector<ScreenInfo> screens = SettingsEnvironment::get().screens();
    Choices out = {{"None", "None"}};
    const std::string current = entry(working).display;
    for (std::size_t i = 0; i < screens.size(); ++i) {
      const QString n = QString::number(i + 1);
      // With several screens the main one is left out, as Fullscreen doesn't open there. It stays
      // listed only if it is the current value, with a note, so the list can still show what is
      // set. A single screen is offered even though it is the main one.
      if (screens.size() == 1 || !screens[i].primary)
        out.emplace_back(n, n);
      else if (current == n.toStdString())
        out.emplace_back(n, n + " (main display: not used)");
    }
    return out;
  };
  // Moves an exact position along when another display is chosen, so the window keeps its place
  // relative to the display's top left corner.
  auto keepPosition = [this, entry](const std::string& before, const std::string& after) {
    FullscreenOutput& fs = entry(working);
    if (!fs.positionEnabled) return;
    const std::vector<ScreenInfo> screens = SettingsEnvironment::get().screens();
    const QRect to = screenGeometryFor(screens, after);
    // "None" or a missing display has no geometry; the old position is then kept.
    if (to.isNull()) return;
    const QRect from = screenGeometryFor(screens, before);
    if (!from.isNull()) {
      // Shifted by the distance between the two corners: from a display at left 0 to one at left
      // 1920, an x of 100 becomes 2020.
      fs.x += to.left() - from.left();
      fs.y += to.top() - from.top();
    } else {
      // Without a known old display there is no offset to keep, so the window goes to the corner
      // of the new one. Width and height stay unchanged in both cases.
      fs.x = to.left();
      fs.y = to.top();
    }
  };
  auto* row1 = new QHBoxLayout;
  row1->addWidget(new QLabel("Display"));
  row1->addWidget(cmbData(displayChoices,
                          [entry](AppSettings& s) -> std::string& { return entry(s).display; },
                          200, keepPosition, " (not connected)"));
  QLabel* description = settingsHint(QString());
  description->setObjectName("displayDescription");
  row1->addWidget(description, 1);
  boxLayout->addLayout(row1);
  // Runs on refresh and describes the display of the selected output, for example "Name
  // (1920x1080, Primary)" on a machine with one screen. An unknown display leaves the text empty.
  refreshers.push_back([this, entry, description] {
    const std::vector<ScreenInfo> screens = SettingsEnvironment::get().screens();
    const int index = screenIndex(screens, entry(working).display);
    if (index < 0) {
      description->setText(QString());
      return;
    }
    const ScreenInfo& screen = screens[static_cast<std::size_t>(index)];
    const QString note = !screen.primary         ? QString()
                         : screens.size() == 1 ? QString(", Primary")
                                               : QString(", main display: Fullscreen opens on "
                                                         "another one");
    description->setText(QString("%1 (%2x%3%4)")
                             .arg(screen.name)
                             .arg(screen.geometry.width())
                             .arg(screen.geometry.height())
                             .arg(note));
  });

  // Row 2: the name.
  auto* row2 = new QHBoxLayout;
  row2->addWidget(new QLabel("Name"));
  QLineEdit* name = line([entry](AppSettings& s) -> std::string& { return entry(s).name; }, 200,
                         false, "Name of the display");
  name->setObjectName("fullscreenName");
  row2->addWidget(name);
  row2->addStretch();
  boxLayout->addLayout(row2);

  // Row 3: the window size.
  auto* row3 = new QHBoxLayout;
  row3->addWidget(new QLabel("Size"));
  auto* size = new QComboBox;
  size->setObjectName("fullscreenSize");
  size->setFixedWidth(200);
  // "Whole display" and "Custom" carry the same invalid size of -1 and are told apart by position:
  // first and last. The fixed sizes between them have indexes 1 to 6, which the refresher below
  // relies on.
  const std::vector<std::pair<QString, QSize>> sizes = {
      {"Whole display", QSize(-1, -1)},         {"3840 x 2160", QSize(3840, 2160)},
      {"2560 x 1440", QSize(2560, 1440)},       {"1920 x 1080", QSize(1920, 1080)},
      {"1280 x 720", QSize(1280, 720)},         {"1080 x 1920 (vertical)", QSize(1080, 1920)},
      {"1024 x 768", QSize(1024, 768)},         {"Custom", QSize(-1, -1)}};
  for (const auto& [text, dims] : sizes) size->addItem(text, dims);
  row3->addWidget(size);
  row3->addWidget(settingsHint("at the display's top left; Position sets it exactly"));
  row3->addStretch();
  boxLayout->addLayout(row3);
  // activated fires for a choice by the user only, not when the refresher sets the index, so
  // showing a value doesn't write it back.
  connect(size, &QComboBox::activated, this, [this, size, entry](int index) {
    FullscreenOutput& fs = entry(working);
    const QSize dims = size->itemData(index).toSize();
    if (index == 0) {
      // Only the switch is cleared; x, y, w and h stay stored and return when Position is turned
      // on again.
      fs.positionEnabled = false;
    } else if (dims.width() < 0 || dims.height() < 0) {
      fs.positionEnabled = true;
      // "Custom" keeps the current size; 1920 x 1080 is filled in only when there is no usable
      // one.
      if (fs.w < 1 || fs.h < 1) {
        fs.w = 1920;
        fs.h = 1080;
      }
    } else {
      // A position already in use is kept and just the size changes. Otherwise the window starts
      // at the display's corner: 1280 x 720 on a display at left 1920 gets x = 1920. An unknown
      // display gives 0, 0.
      if (!fs.positionEnabled) {
        const QRect screen = screenGeometryFor(SettingsEnvironment::get().screens(), fs.display);
        fs.x = screen.isNull() ? 0 : screen.left();
        fs.y = screen.isNull() ? 0 : screen.top();
      }
      fs.w = dims.width();
      fs.h = dims.height();
      fs.positionEnabled = true;
    }
    // The position check box and the four number boxes show fields changed here, so they need a
    // refresh as well.
    refreshAll();
  });
  refreshers.push_back([this, size, entry] {
    // Keeps setCurrentIndex from sending change signals during a refresh.
    const QSignalBlocker blocker(size);
    const FullscreenOutput& fs = entry(working);
    int index = 0;
    if (fs.positionEnabled) {
      // "Custom" is assumed first and replaced if the stored size matches a fixed one: 1920 x 1080
      // gives index 3, 1900 x 1000 stays at "Custom". With the position off, index 0 remains.
      index = size->count() - 1;
      for (int i = 1; i <= 6; ++i)
        if (size->itemData(i).toSize() == QSize(fs.w, fs.h)) index = i;
    }
    size->setCurrentIndex(index);
  });

  // Row 4: the exact position.
  auto* row4 = new QHBoxLayout;
  row4->addWidget(chk("Position", [entry](AppSettings& s) -> bool& {
    return entry(s).positionEnabled;
  }));
  const std::vector<std::pair<QString, int FullscreenOutput::*>> coordinates = {
      {"X", &FullscreenOutput::x},
      {"Y", &FullscreenOutput::y},
      {"W", &FullscreenOutput::w},
      {"H", &FullscreenOutput::h}};
  for (const auto& [letter, member] : coordinates) {
    row4->addWidget(settingsHint(letter));
    // Coordinates may be negative, since displays left of or above the main one have negative
    // positions. The member pointer is copied because the function outlives the loop.
    QSpinBox* box = spin(-10000, 10000, [entry, member = member](AppSettings& s) -> int& {
      return entry(s).*member;
    }, 64);
    // The condition receives const settings, which entry doesn't accept, so the lookup is written
    // out here.
    enable(box, [selected](const AppSettings& s) {
      return s.display.fullscreen[static_cast<std::size_t>(*selected)].positionEnabled;
    });
    row4->addWidget(box);
  }
  row4->addStretch();
  boxLayout->addLayout(row4);

  // Row 5: window behaviour.
  auto* row5 = new QHBoxLayout;
  row5->addSpacing(68);
  row5->addWidget(chk("Hide Cursor", [entry](AppSettings& s) -> bool& {
    return entry(s).hideCursor;
  }));
  row5->addWidget(chk("On Top", [entry](AppSettings& s) -> bool& { return entry(s).onTop; }));
  row5->addWidget(chk("Minimise", [entry](AppSettings& s) -> bool& {
    return entry(s).minimise;
  }));
  row5->addStretch();
  boxLayout->addLayout(row5);

  // Row 6: the levels of the selected fullscreen output.
  boxLayout->addWidget(levels(
      [selected](AppSettings& s) -> std::array<int*, 2> {
        // Two null pointers stand for "no output selected"; the check comes first so that the
        // index is never used beyond the array.
        if (*selected >= static_cast<int>(s.display.fullscreen.size())) return {nullptr, nullptr};
        FullscreenOutput& fs = s.display.fullscreen[static_cast<std::size_t>(*selected)];
        return {&fs.blackLevel, &fs.whiteLevel};
      },
      "levels.fullscreen", 82, "this Fullscreen"));

  settingsSection(page, QString());
  addRow("Input Size", cmb(toQStringList(kInputSizes), [](AppSettings& s) -> std::string& {
           return s.display.inputSize;
         }, 190));
  page->addStretch(1);
  return widget;
}

}  // namespace brv
