// Every dialog and menu the Input Settings window opens over its input,
// open while a controller removes the input or an open replaces the show:
// the program goes on, the dialog closes, and the window goes once it has
// returned.
#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "../ui/ui_kit_support.h"
#include "app/presets.h"
#include "engine/catalog/function_engine.h"
#include "input_settings_support.h"

namespace brv::test {
namespace {

class InputSettingsGone : public InputSettingsFixture {
 protected:
  void SetUp() override {
    InputSettingsFixture::SetUp();
    // A show of the other two inputs.
    store.update([](ProductionState& p) { p.inputs.erase(p.inputs.begin()); }, false);
    settle();
    otherShow = dir.filePath("other.brvp");
    Presets::get().save(otherShow, false);
    putBack();
  }
  void putBack() {
    if (std::as_const(store).input("a")) return;
    InputState in;
    in.key = "a";
    in.title = "Input a";
    in.type = "Colour";
    store.update([&](ProductionState& p) { p.inputs.insert(p.inputs.begin(), in); }, false);
    store.renumber();
    settle();
  }
  QAbstractButton* button(QWidget* window, const QString& text) {
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
      if (b->isVisible() && (b->text() == text || b->toolTip() == text)) return b;
    return nullptr;
  }

  QString otherShow;
};

TEST_F(InputSettingsGone, ADialogOverTheInputClosesWhenTheInputGoes) {
  struct Case {
    const char* tab;
    const char* button;
    // Steps before the one that takes the input away (a menu's entry).
    std::vector<ModalAnswers::Step> before;
  };
  const Case cases[] = {
      {"General", "Copy From...", {}},
      {"Colour Key", "Color", {}},
      {"Colour Correction", "Presets ▾", {}},
      {"Colour Correction", "Presets ▾", {pick("Open")}},
      {"Effects", "Add Effect", {}},
      {"Layers", "Add", {}},
      {"Layers", "Import", {}},
      {"Layers", "Export", {}},
  };
  for (bool byOpen : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.tab) + " " + c.button + " " + std::to_string(c.before.size()) +
                   (byOpen ? ", the show replaced" : ", the input removed"));
      putBack();
      QPointer<InputSettingsWindow> window = open("a", c.tab);
      ASSERT_TRUE(window);
      QApplication::setActiveWindow(window);
      settle();
      QAbstractButton* b = button(window, c.button);
      ASSERT_TRUE(b) << c.button;
      bool stayed = false;
      std::vector<ModalAnswers::Step> steps = c.before;
      steps.push_back([&](QWidget& modal) {
        QPointer<QWidget> shown(&modal);
        // A dialog that stays is closed after a while, and the case fails.
        QTimer::singleShot(30000, &modal, [shown, &stayed] {
          if (!shown || !shown->isVisible()) return;
          stayed = true;
          shown->close();
        });
        if (byOpen)
          Presets::get().open(otherShow, false);
        else
          Engine::get().functions().execute(makeCall("RemoveInput", "a"), CallOrigin::Tcp);
      });
      {
        ModalAnswers answers(std::move(steps));
        b->click();
        EXPECT_EQ(answers.count(), int(c.before.size()) + 1)
            << answers.seen.join('\n').toStdString();
      }
      EXPECT_FALSE(stayed) << "the dialog stayed open over an input that is gone";
      EXPECT_TRUE(waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !window;
      })) << "the window closes";
      EXPECT_FALSE(std::as_const(store).input("a"));
    }
  }
}

}  // namespace
}  // namespace brv::test
