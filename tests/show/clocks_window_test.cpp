// The Production Clocks window and the clock title inputs.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTest>

#include "app/module_ext.h"
#include "show/clocks/clock_titles.h"
#include "show/clocks/ui/clocks_window.h"
#include "show/clocks/prod_clock.h"
#include "show_fixture.h"
#include "ui/kit/button.h"

namespace brv::test {
namespace {

using namespace show;

class ClocksWindowTest : public ShowTest {
 protected:
  void TearDown() override {
    if (ProductionClocksWindow* w = productionClocksWindow()) w->close();
    processPending();
    ShowTest::TearDown();
  }
};

TEST_F(ClocksWindowTest, OneWindowEditsTheSettings) {
  openProductionClocks();
  ProductionClocksWindow* w = productionClocksWindow();
  ASSERT_NE(w, nullptr);
  openProductionClocks();
  EXPECT_EQ(productionClocksWindow(), w);

  ProductionClocksWindow::Ed& ed = w->eds[0];
  EXPECT_FALSE(ed.offset->isHidden());
  EXPECT_TRUE(ed.eventStart->isHidden());
  ed.type->activated(clockTypes().indexOf("Event"));
  EXPECT_EQ(loadClocks()[0].type, "Event");
  EXPECT_FALSE(ed.eventStart->isHidden());
  EXPECT_TRUE(ed.offset->isHidden());
  EXPECT_TRUE(ed.ampm->isHidden());
  ed.type->activated(clockTypes().indexOf("Recording"));
  EXPECT_TRUE(ed.eventStart->isHidden() && ed.offset->isHidden());

  // Typing saves each keystroke; size and clocks keep each other.
  ed.caption->setFocus();
  QTest::keyClicks(ed.caption, "Ab");
  EXPECT_EQ(loadClocks()[0].label, "Ab");
  EXPECT_EQ(ed.caption->text(), "Ab");
  w->sizeBox->setCurrentText("Large");
  w->sizeBox->activated(w->sizeBox->currentIndex());
  EXPECT_EQ(clocksSize(), "Large");
  EXPECT_EQ(loadClocks()[0].label, "Ab");

  w->showBox->setChecked(true);
  EXPECT_TRUE(Store::get().settings.options.transitionDisplay.productionClocks);
  Store::get().updateSettings([](AppSettings& s) { s.options.transitionDisplay.productionClocks = false; });
  EXPECT_FALSE(w->showBox->isChecked());

  // A stored type or precision outside the lists shows as stored, unchanged,
  // and choosing the item shown keeps it.
  editClock(1, [](ProdClock& c) {
    c.type = "Sundial";
    c.precision = "Hours";
  });
  EXPECT_EQ(w->eds[1].type->currentText(), "Sundial");
  EXPECT_EQ(w->eds[1].precision->currentText(), "Hours");
  w->eds[1].type->activated(w->eds[1].type->currentIndex());
  w->eds[1].precision->activated(w->eds[1].precision->currentIndex());
  EXPECT_EQ(loadClocks()[1].type, "Sundial");
  EXPECT_EQ(loadClocks()[1].precision, "Hours");
}

TEST_F(ClocksWindowTest, ClockTitleInputsAreFedOncePerChange) {
  editClock(1, [](ProdClock& c) {
    c.type = "Clock";
    c.precision = "Fractions";
  });
  const std::size_t before = Store::get().production.inputs.size();
  createClockInput(1);
  createClockInput(1);
  ASSERT_EQ(Store::get().production.inputs.size(), before + 2);
  const InputState& made = Store::get().production.inputs[before];
  EXPECT_EQ(made.type, "Title");
  EXPECT_EQ(made.title, "Production Clock 2");
  EXPECT_EQ(*made.source.params, (nlohmann::json{{"productionClock", 2}}));
  // The title templates belong to the titles module, which these tests do
  // not start: give the inputs the timer template's one field.
  Store::get().update(
      [&](ProductionState& p) {
        for (std::size_t i = before; i < before + 2; ++i) {
          ASSERT_TRUE(p.inputs[i].gt.has_value());
          if (p.inputs[i].gt->fields.empty()) {
            TitleField field;
            field.name = "Time.Text";
            p.inputs[i].gt->fields.push_back(field);
          }
        }
      },
      false);
  InputFeeder* feeder = inputFeeder();
  ASSERT_NE(feeder, nullptr);
  feeder->tick();
  for (std::size_t i = before; i < before + 2; ++i)
    EXPECT_EQ(Store::get().production.inputs[i].gt->fields[0].value, "12:00:00");  // no tenths
  // Unchanged digits: no update, the production not marked.
  const int updates = feeder->updates();
  Store::get().production.unsaved = false;
  advance(300);
  feeder->tick();
  EXPECT_EQ(feeder->updates(), updates);
  // Both inputs change in one update.
  advance(1000);
  feeder->tick();
  EXPECT_EQ(feeder->updates(), updates + 1);
  EXPECT_EQ(Store::get().production.inputs[before].gt->fields[0].value, "12:00:01");
  EXPECT_EQ(Store::get().production.inputs[before + 1].gt->fields[0].value, "12:00:01");
  EXPECT_FALSE(Store::get().production.unsaved);
  // A number other than 1 or 2 is not fed.
  Store::get().update([&](ProductionState& p) { p.inputs[before].source.params = nlohmann::json{{"productionClock", 3}}; },
                      false);
  advance(1000);
  feeder->tick();
  EXPECT_EQ(Store::get().production.inputs[before].gt->fields[0].value, "12:00:01");
  EXPECT_EQ(Store::get().production.inputs[before + 1].gt->fields[0].value, "12:00:02");
}

}  // namespace
}  // namespace brv::test
