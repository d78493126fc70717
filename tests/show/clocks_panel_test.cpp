// The production clocks under the T-bar and in the status bar.
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

#include "app/module_ext.h"
#include "show/clocks/ui/clocks_panel.h"
#include "show/clocks/prod_clock.h"
#include "show_fixture.h"
#include "ui/transitions/tbar.h"

namespace brv::test {
namespace {

using show::ClockView;

void clocksOn(bool on) {
  Store::get().updateSettings(
      [on](AppSettings& s) { s.options.transitionDisplay.productionClocks = on; });
}

class ClocksPanelTest : public ShowTest {};

// While no strip is placed (one placed before went with its window) the
// status label shows the clocks.
TEST_F(ClocksPanelTest, StatusLabelWithoutStrip) {
  QMainWindow window;  // no T-bar: no strip
  show::installProductionClocks(&window);
  EXPECT_FALSE(show::productionClocksInstalled());
  QWidget* label = show::createProductionClocksStatus(&window);
  show::editClock(0, [](show::ProdClock& c) { c.label = "<b>x</b>"; });
  clocksOn(true);
  const QString html = show::productionClocksStatusHtml();
  EXPECT_EQ(html.toStdString(),
            "<span style='color:#7F8890'>&lt;B&gt;X&lt;/B&gt;</span> <b style='color:#ffffff'>12:00:00</b>"
            "&nbsp;&nbsp;&nbsp;<span style='color:#7F8890'>REMAINING</span> "
            "<b style='color:#5C6670'>00:00:00</b>");
  EXPECT_TRUE(waitFor([&] { return !label->isHidden(); }));
  EXPECT_EQ(static_cast<QLabel*>(label)->text(), html);
  clocksOn(false);
  EXPECT_TRUE(waitFor([&] { return label->isHidden(); }));
}


TEST_F(ClocksPanelTest, StripFollowsTheTBarLayoutAndSize) {
  for (bool across : {true, false}) {
    QMainWindow window;
    auto* central = new QWidget(&window);
    QBoxLayout* box = across ? static_cast<QBoxLayout*>(new QHBoxLayout(central))
                             : static_cast<QBoxLayout*>(new QVBoxLayout(central));
    box->addWidget(new TBar(central));
    auto* note = new QLabel(QStringLiteral("note"), central);
    box->addWidget(note);
    window.setCentralWidget(central);
    clocksOn(true);
    show::installProductionClocks(&window);
    auto* strip = window.findChild<QWidget*>(QStringLiteral("productionClocks"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(box->indexOf(strip), 2);  // after the collapsed label
    EXPECT_EQ(note->maximumHeight(), 0);
    const auto tiles = strip->findChildren<ClockView*>();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0]->minimumWidth(), across ? 120 : 80);
    EXPECT_EQ(tiles[0]->height(), 34);
    show::setClocksSize(QStringLiteral("Extra Large"));  // the settings signal refreshes
    EXPECT_EQ(tiles[0]->height(), 64);
    EXPECT_EQ(tiles[1]->height(), 64);

    // A very long caption is elided; the strip keeps its width.
    window.resize(800, 400);
    window.show();
    processPending();
    const int width = strip->width();
    show::editClock(0, [](show::ProdClock& c) { c.label = std::string(10000, 'W'); });
    processPending();
    EXPECT_EQ(strip->width(), width);
    EXPECT_FALSE(tiles[0]->grab().isNull());

    clocksOn(false);
    EXPECT_FALSE(strip->isVisibleTo(central));
    show::editClock(0, [](show::ProdClock& c) { c.label.clear(); });
    show::setClocksSize(QStringLiteral("Normal"));
    EXPECT_TRUE(show::productionClocksInstalled());
  }
  EXPECT_FALSE(show::productionClocksInstalled());  // the strips went with their windows
}

}  // namespace
}  // namespace brv::test
