// The filter bar between the monitors and the input cards: the category
// squares, Input Search, and the buttons of the bottom panel's tabs.
#include <QHBoxLayout>

#include "app/store.h"
#include "state/vocab/interface_tables.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/input_dialogs.h"
#include "ui/main/bar_helpers.h"
#include "ui/main/category_square.h"
#include "ui/main_window.h"

namespace brv {

namespace {

Btn* tabButton(const QString& text, const QString& tip, const QString& icon, const char* colour,
               int size, QWidget* parent) {
  auto* b = new Btn(text, tip, parent);
  b->setIcon(brv::icon(icon, QColor(colour), size));
  return b;
}

}  // namespace

// Creates the squares and buttons that refreshFilterBar() later updates through the window's
// members, so it has to run first. A square's position in `squares` must equal its category index,
// because the refresh compares the two.
QWidget* MainWindow::buildFilterBar() {
  auto* bar = new QWidget(this);
  bar->setFixedHeight(28);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(6, 0, 6, 0);
  layout->setSpacing(4);
  for (int i = 0; i < 7; ++i) {
    squares.push_back(new CategorySquare(i, bar));
    layout->addWidget(squares.back());
  }
  searchButton = new Btn(QString(), "Input Search", bar);
  searchButton->setIcon(icon("search", QColor("#D8DADD"), 16));
  searchButton->setFixedSize(24, 20);
  connect(searchButton, &QPushButton::clicked, this, [] { openInputSearch(); });
  layout->addWidget(searchButton);
  layout->addStretch(1);
  listButton = tabButton("List", "Show or hide the List input items", "menu", "#D8DADD", 16, bar);
  replayButton = tabButton("Instant Replay", "Show or hide the Instant Replay controller",
                           "record", "#E04040", 12, bar);
  mixerButton =
      tabButton("Audio Mixer", "Show or hide audio mixer pane", "speaker", "#D8DADD", 16, bar);
  // A click passes an empty name while List is showing and "List" otherwise, so one button both
  // opens and closes the tab.
  connect(listButton, &QPushButton::clicked, this,
          [this] { showBottomTab(listShown_ ? QString() : QString("List")); });
  connect(replayButton, &QPushButton::clicked, this, [this] {
    const UiState& ui = Store::get().production.ui;
    // Both tests are needed: a visible replay panel behind another tab is brought forward by the
    // click, and only the tab in front is closed.
    showBottomTab(ui.replayVisible && ui.bottomTab == "Replay" ? QString() : QString("Replay"));
  });
  connect(mixerButton, &QPushButton::clicked, this, [this] {
    const UiState& ui = Store::get().production.ui;
    showBottomTab(ui.audioMixerVisible && ui.bottomTab == "Audio" ? QString() : QString("Audio"));
  });
  for (QWidget* w : std::initializer_list<QWidget*>{listButton, replayButton, mixerButton})
    layout->addWidget(w);
  return bar;
}

void MainWindow::refreshFilterBar() {
  const ProductionState& p = Store::get().production;
  const UiState& ui = p.ui;
  for (int i = 0; i < int(squares.size()); ++i) {
    CategorySquare* square = squares[i];
    const bool selected = ui.categoryFilter == i;
    // `selected` is a plain field with no setter, so the repaint must be requested here, and only
    // when the value has changed.
    if (square->selected != selected) {
      square->selected = selected;
      square->update();
    }
    QString name;
    // Only a name that differs from the built-in one is drawn. Category 2 renamed to "Guests" gets
    // that text, and renamed back it gets an empty string, which shrinks the square to 22 px.
    // Index 0 stays blank whatever its name, and the size checks must precede the comparison.
    if (i > 0 && i < int(p.categoryNames.size()) && i < int(kCategoryNames.size()) &&
        p.categoryNames[i] != kCategoryNames[i])
      name = QString::fromStdString(p.categoryNames[i]);
    square->setName(name);
  }
  searchButton->setOn(!ui.search.empty());

  // This flag lives in the settings and not in the production, unlike the other states shown here.
  const bool panelVisible = Store::get().settings.options.transitionDisplay.visible;
  transitionPanelButton->main->setOn(panelVisible);
  transitionPanelButton->arrow->setOn(panelVisible);
  mixerButton->setOn(ui.audioMixerVisible);
  replayButton->setLive(ui.replayVisible);
  const bool replayInput = hasInputOfType(p, "Replay"), listInput = hasInputOfType(p, "List");
  // isHidden() equal to the wanted visibility means that the button is in the wrong state.
  // isVisible() would not do, as it is also false while the window itself is not shown.
  if (replayButton->isHidden() == replayInput) replayButton->setVisible(replayInput);
  if (listButton->isHidden() == listInput) listButton->setVisible(listInput);
  // List lights up only when neither the mixer nor the replay panel is flagged visible, even if
  // listShown_ is still set.
  listButton->setOn(listInput && listShown_ && !ui.audioMixerVisible && !ui.replayVisible);
}

}  // namespace brv
