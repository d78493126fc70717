// The Outputs page: the picture and overlays of every fullscreen output and
// numbered output, its network outputs, the additional NDI / OMT outputs
// and the two MultiView layouts.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "engine/plan/multiview_layouts.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/window_registry.h"
#include "ui/settings/output_slot_widgets.h"
#include "ui/settings/page_helpers.h"
#include "ui/settings/settings_window.h"

namespace brv {

// Builds the page from top to bottom: a grid with four fullscreen rows and eight output rows, a
// second grid of toggles, then the MultiView picker. Most controls are bound to their setting by a
// small lambda that takes an AppSettings and returns a reference to the field, so one lambda
// serves both reading and writing. Controls wired by hand change `working` and call refreshAll,
// and the closures pushed onto `refreshers` bring such widgets back in line with `working`. The
// tabs, layout buttons and layout name share one selected index.
QWidget* SettingsWindow::buildOutputs() {
  auto [widget, page] = settingsPage();
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(5);
  // Column 5 holds the descriptions and takes the spare width, so the control columns stay
  // together at the left.
  grid->setColumnStretch(5, 1);
  grid->addWidget(columnHeading("Source"), 0, 2);
  auto* heads = new QHBoxLayout;
  heads->setSpacing(4);
  for (const char* text : {"NDI", "OMT", "Syphon", "SRT"}) {
    QLabel* head = columnHeading(text);
    // The width of 34 and the spacing of 4 repeat those of the toggles in the rows below; change
    // them together or the headings no longer stand over their buttons.
    head->setFixedWidth(34);
    head->setAlignment(Qt::AlignCenter);
    heads->addWidget(head);
  }
  heads->addStretch();
  grid->addLayout(heads, 0, 3);
  grid->addWidget(columnHeading("Overlays"), 0, 4);
  grid->addWidget(columnHeading("Description"), 0, 5);
  auto refresh = [this] { refreshAll(); };

  // These take grid rows 1 to 4, under the headings in row 0. Column 3 stays empty because a
  // fullscreen output has no network toggles here.
  for (int k = 0; k < 4; ++k) {
    const auto index = static_cast<std::size_t>(k);
    const int row = 1 + k;
    grid->addWidget(numberBadge(k + 1), row, 0);
    grid->addWidget(new QLabel("Fullscreen"), row, 1);
    grid->addWidget(sourceBox([index](AppSettings& s) -> std::string& {
                      return s.display.fullscreen[index].source;
                    }),
                    row, 2);
    // The return type is spelled out because a lambda without it would return a copy of the
    // vector, and changes to the overlays would be lost.
    grid->addWidget(overlaysButton([this, index]() -> std::vector<bool>& {
                      return working.display.fullscreen[index].overlays;
                    },
                                   refresh, refreshers),
                    row, 4);
    grid->addWidget(settingsHint(QString("Display %1").arg(k + 1)), row, 5);
  }

  for (int i = 0; i < 8; ++i) {
    const auto index = static_cast<std::size_t>(i);
    // Outputs follow the fullscreen rows: i = 0 lands in row 5 and i = 7 in row 12.
    const int row = 5 + i;
    // Holds only the index, by value, so the lambdas that copy it stay valid after the loop and
    // look the slot up afresh in whichever settings they are given.
    auto slot = [index](AppSettings& s) -> OutputSlot& { return s.outputs.slots[index]; };
    grid->addWidget(numberBadge(i + 1), row, 0);
    grid->addWidget(new QLabel("Output"), row, 1);
    grid->addWidget(sourceBox([slot](AppSettings& s) -> std::string& { return slot(s).source; }),
                    row, 2);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(4);
    controls->addWidget(tog([slot](AppSettings& s) -> bool& { return slot(s).ndi; }, "NDI",
                            QString(), 34));
    controls->addWidget(tog([slot](AppSettings& s) -> bool& { return slot(s).omt; }, "OMT",
                            QString(), 34));
    // Syphon is a macOS service: the toggle shows the stored value only,
    // greyed, and says why it cannot act.
    QPushButton* syphon = tog([slot](AppSettings& s) -> bool& { return slot(s).syphon; },
                              "Syphon is a macOS service; it is not available here", QString(), 34);
    syphon->setEnabled(false);
    controls->addWidget(syphon);
    // Wired by hand because SRT is kept in two flags, while a toggle made by tog is bound to one.
    QPushButton* srt = toggleButton(QString(), 34);
    srt->setToolTip("SRT");
    connect(srt, &QPushButton::clicked, this, [this, slot] {
      OutputSlot& s = slot(working);
      // Either flag counts as on. With srt false and srtSettings.enabled true the button is lit,
      // so `on` becomes false and the click clears both; with both false it sets both. After a
      // click the two flags agree.
      const bool on = !(s.srt || s.srtSettings.enabled);
      s.srt = on;
      s.srtSettings.enabled = on;
      refreshAll();
    });
    refreshers.push_back([this, srt, slot] {
      const OutputSlot& s = slot(working);
      setToggleState(srt, s.srt || s.srtSettings.enabled);
    });
    controls->addWidget(srt);
    QPushButton* gear = gearButton("Output Settings");
    // The dialog name carries the zero-based index: the row with badge 1 opens "outputSettings:0".
    connect(gear, &QPushButton::clicked, this,
            [i] { openDialogByName(QString("outputSettings:%1").arg(i)); });
    controls->addWidget(gear);
    controls->addStretch();
    grid->addLayout(controls, row, 3);
    grid->addWidget(overlaysButton([this, index]() -> std::vector<bool>& {
                      return working.outputs.slots[index].overlays;
                    },
                                   refresh, refreshers),
                    row, 4);
    grid->addWidget(settingsHint(i == 0 ? QString("Record / Stream / External")
                                        : QString("External %1").arg(i + 1)),
                    row, 5);
  }
  page->addLayout(grid);

  page->addSpacing(10);
  page->addWidget(sectionBanner("Additional Outputs"));
  auto* extra = new QGridLayout;
  extra->setHorizontalSpacing(8);
  extra->setColumnMinimumWidth(0, 200);
  extra->setColumnStretch(5, 1);
  // Pointers to members let one loop build both rows from the same code.
  const std::vector<std::tuple<QString, bool OutputsSettings::*, bool OutputsSettings::*>> rows = {
      {"Cameras / Calls / Audio Inputs", &OutputsSettings::cameraNdi, &OutputsSettings::cameraOmt},
      {"Audio Outputs", &OutputsSettings::audioNdi, &OutputsSettings::audioOmt}};
  for (int r = 0; r < 2; ++r) {
    const auto& [label, ndi, omt] = rows[static_cast<std::size_t>(r)];
    extra->addWidget(new QLabel(label), r, 0);
    extra->addWidget(new QLabel("NDI"), r, 1);
    // The init-capture copies the member pointer out of `rows`, which is gone once this function
    // returns, while the toggle goes on using the lambda.
    extra->addWidget(tog([ndi = ndi](AppSettings& s) -> bool& { return s.outputs.*ndi; },
                         QString(), QString(), 34),
                     r, 2);
    extra->addWidget(new QLabel("OMT"), r, 3);
    extra->addWidget(tog([omt = omt](AppSettings& s) -> bool& { return s.outputs.*omt; },
                         QString(), QString(), 34),
                     r, 4);
  }
  page->addLayout(extra);

  page->addSpacing(10);
  page->addWidget(sectionBanner("MultiView Layout"));
  // Shared ownership keeps the index alive for the closures that run after this function has
  // returned. It is zero-based: "MultiView 2" is 1.
  auto selected = std::make_shared<int>(0);
  // Reads the index at each call, so one set of controls edits whichever MultiView is selected at
  // that moment.
  auto mv = [selected](AppSettings& s) -> MultiViewSettings& {
    return s.outputs.multiView[static_cast<std::size_t>(*selected)];
  };
  auto* tabsRow = new QHBoxLayout;
  tabsRow->addWidget(settingsIndexTabs(this, {"MultiView 1", "MultiView 2"}, selected));
  tabsRow->addStretch();
  page->addLayout(tabsRow);

  // The layout buttons (and Legacy after them) wrap to a second row rather
  // than widen the page past the window.
  auto* layoutsRow = new FlowLayout;
  layoutsRow->setSpacing(4);
  std::vector<QPushButton*> buttons;
  // A stored preset is a position in this table, so reordering the table would change what saved
  // presets mean.
  const auto& table = kMultiviewLayouts.list();
  for (std::size_t n = 0; n < table.size(); ++n) {
    auto* button = new QPushButton;
    button->setFixedSize(66, 41);
    button->setIcon(QIcon(multiViewLayoutIcon(static_cast<int>(n), 58)));
    button->setIconSize(QSize(58, 33));
    button->setStyleSheet(styleToggleButton(false, 41));
    button->setToolTip(QString::fromStdString(table[n].name));
    connect(button, &QPushButton::clicked, this, [this, mv, n] {
      mv(working).preset = static_cast<int>(n);
      refreshAll();
    });
    layoutsRow->addWidget(button);
    buttons.push_back(button);
  }
  QPushButton* legacy = tog([mv](AppSettings& s) -> bool& { return mv(s).legacy; },
                            "zAro keeps its old MultiView renderer for older graphics cards; "
                            "Brivane has a single renderer",
                            "Legacy", 58);
  // Stays greyed, yet still shows the stored flag of the selected MultiView.
  legacy->setEnabled(false);
  layoutsRow->addWidget(legacy);
  page->addLayout(layoutsRow);
  QLabel* layoutName = settingsHint(QString());
  layoutName->setObjectName("multiViewLayoutName");
  page->addWidget(layoutName);
  auto* customise = new QPushButton("Customise Layout");
  customise->setFixedSize(300, 24);
  // The index is read at the click, not while building: with the second tab selected this opens
  // "customiseLayout:1".
  connect(customise, &QPushButton::clicked, this,
          [selected] { openDialogByName(QString("customiseLayout:%1").arg(*selected)); });
  page->addWidget(customise);
  page->addStretch(1);

  // Takes its own copy of `buttons`, whose order matches the layout table, so the position in the
  // list is the preset number to compare with.
  refreshers.push_back([this, mv, buttons, layoutName] {
    const int preset = mv(working).preset;
    for (std::size_t n = 0; n < buttons.size(); ++n)
      setStyleSheetIfChanged(buttons[n], styleToggleButton(preset == static_cast<int>(n), 41));
    const auto& layouts = kMultiviewLayouts.list();
    // With an empty table the upper bound below would be -1, and std::clamp is undefined when the
    // upper bound lies under the lower one.
    if (layouts.empty()) return;
    // Only the name is clamped; the buttons compare the raw value. With ten layouts, a preset of
    // 12 shows the name of layout 9 and lights no button.
    const int index = std::clamp(preset, 0, static_cast<int>(layouts.size()) - 1);
    layoutName->setText(QString::fromStdString(layouts[static_cast<std::size_t>(index)].name));
  });
  return widget;
}

}  // namespace brv
