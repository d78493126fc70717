// The teleprompter's controller window and the talent's display: the empty
// state, adding an input, the key map, the status line, the debounced
// script edits (also across an input switch), the display's screen choice
// and its mirror key.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "../../scoreboard/scoreboard_prompter_fixture.h"
#include "show/prompter/prompter_params.h"
#include "show/prompter/prompter_runtime.h"
#include "show/prompter/prompter_script.h"
#include "show/prompter/ui/prompter_ui.h"
#include "ui/monitors/gl_view.h"

namespace brv {
namespace {

using prompter::PrompterParams;

class PrompterWindowsTest : public test::ScoreTest {
 protected:
  void TearDown() override {
    prompter::closePrompterDisplay();
    if (QWidget* w = prompter::prompterController()) delete w;
    test::processPending();
    ScoreTest::TearDown();
  }
  QWidget* open(const std::string& key = {}) {
    prompter::openPrompterController(key);
    test::processPending();
    return prompter::prompterController();
  }
  template <class T>
  T* child(const char* name) {
    return prompter::prompterController()->findChild<T*>(name);
  }
  QPushButton* button(const QString& text) {
    for (QPushButton* b : prompter::prompterController()->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  QString status() { return child<QLabel>("prompterStatus")->text(); }
  // A key press, then the refresh the window's timer would make.
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, QWidget* to = nullptr) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(to ? to : prompter::prompterController(), &press);
    if (prompter::prompterController()) prompter::openPrompterController({});
  }
  // Lets real time pass for the window's own timers.
  void wait(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  std::string addPrompter(const std::string& k, const std::string& text) {
    PrompterParams p;
    p.text = text;
    addTyped(k, "Teleprompter", json(p));
    Store::get().renumber();
    Store::get().update([](ProductionState&) {}, false);
    test::processPending();
    return k;
  }
};

TEST_F(PrompterWindowsTest, EmptyThenAddTeleprompter) {
  open();
  EXPECT_EQ(child<QComboBox>("prompterInput")->count(), 0);
  EXPECT_EQ(status(),
            "No Teleprompter input \u2014 click Add Teleprompter or Add Input \u25B8 Teleprompter.");
  for (QPushButton* b : prompter::prompterController()->findChildren<QPushButton*>()) {
    const bool free = b->text() == "Add Teleprompter" || b->text() == "Close";
    if (!b->text().isEmpty()) {
      EXPECT_EQ(b->isEnabled(), free) << b->text().toStdString();
    }
  }
  EXPECT_FALSE(child<QPlainTextEdit>("prompterEditor")->isEnabled());

  button("Add Teleprompter")->click();
  test::processPending();
  ASSERT_EQ(Store::get().production.inputs.size(), 1u);
  const InputState& in = Store::get().production.inputs[0];
  EXPECT_EQ(in.title, "Teleprompter");
  EXPECT_EQ(prompter::prompterParams(in).text, prompter::defaultScript().toStdString());
  EXPECT_EQ(child<QListWidget>("prompterSections")->count(), 4);
  EXPECT_EQ(child<QListWidget>("prompterSections")->item(1)->text(), "2.  Headlines");
  EXPECT_TRUE(button("Play")->isEnabled());
}

TEST_F(PrompterWindowsTest, KeysStatusAndCountdown) {
  addPrompter("tp", "intro\n# One\nA\nB\nC");
  open();
  EXPECT_TRUE(status().startsWith("Line 1 / 7   \u00b7   Top   \u00b7   "));
  key(Qt::Key_Space, Qt::ControlModifier);
  EXPECT_FALSE(prompter::promptRt("tp")->playing);
  key(Qt::Key_Space);
  EXPECT_TRUE(prompter::promptRt("tp")->playing);
  EXPECT_NE(button("Starting 3"), nullptr);
  advance(1500);
  prompter::openPrompterController({});  // refresh now
  EXPECT_NE(button("Starting 2"), nullptr);
  key(Qt::Key_Up);
  EXPECT_EQ(prompter::prompterParams("tp").speed, 70);
  key(Qt::Key_PageDown);
  EXPECT_DOUBLE_EQ(prompter::promptPos("tp"), 1);
  EXPECT_EQ(child<QListWidget>("prompterSections")->currentRow(), 0);
  key(Qt::Key_Space);
  EXPECT_FALSE(prompter::promptRt("tp")->playing);
  run("PrompterSpeed", "0");
  prompter::openPrompterController({});
  EXPECT_TRUE(status().endsWith("--:-- remaining at this speed")) << status().toStdString();
  run("PrompterSpeed", "60");
  prompter::openPrompterController({});
  // From line 1 to the last, 6: five lines at one a second.
  EXPECT_TRUE(status().contains("0:05 remaining")) << status().toStdString();
}

TEST_F(PrompterWindowsTest, ScriptEditsAreDebouncedAndStayWithTheirInput) {
  addPrompter("a", "script A");
  addPrompter("b", "script B");
  open("a");
  auto* editor = child<QPlainTextEdit>("prompterEditor");
  auto* debounce = child<QTimer>("prompterEditTimer");
  ASSERT_NE(debounce, nullptr);
  EXPECT_TRUE(debounce->isSingleShot());
  EXPECT_GE(debounce->interval(), 100);
  EXPECT_EQ(editor->toPlainText(), "script A");
  // The pause the edit waits for is made long here, so that a busy machine
  // cannot end it before the checks: typing waits, and nothing is written.
  debounce->setInterval(3600 * 1000);
  editor->setPlainText("typed for A");
  EXPECT_TRUE(debounce->isActive());
  test::processPending();
  EXPECT_EQ(prompter::prompterParams("a").text, "script A");
  // Switching inputs while the edit waits: A keeps its script, the editor
  // shows B's, and nothing is written into B, even once the wait would have
  // ended (an interval of 0 restarts a timer still running to end at once).
  prompter::openPrompterController("b");
  EXPECT_FALSE(debounce->isActive());
  debounce->setInterval(0);
  test::processPending();
  wait(50);
  EXPECT_EQ(prompter::prompterParams("a").text, "script A");
  EXPECT_EQ(prompter::prompterParams("b").text, "script B");
  EXPECT_EQ(editor->toPlainText(), "script B");
  // Typing for B lands in B once its wait ends.
  editor->setPlainText("typed for B");
  QElapsedTimer t;
  t.start();
  while (prompter::prompterParams("b").text != "typed for B" && t.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(prompter::prompterParams("b").text, "typed for B");
  EXPECT_EQ(prompter::prompterParams("a").text, "script A");
  // Escape in the editor hands the keys back to the window.
  editor->setFocus();
  key(Qt::Key_Escape, Qt::NoModifier, editor);
  EXPECT_TRUE(prompter::prompterController()->isVisible());
}

TEST_F(PrompterWindowsTest, DisplayScreenClampAndMirrorKey) {
  addPrompter("tp", "text");
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_FALSE(screens.isEmpty());
  prompter::showPrompterOnDisplay("tp", -1, true);
  ASSERT_TRUE(prompter::prompterDisplayOpen());
  auto* view = static_cast<GLView*>(prompter::prompterDisplay());
  EXPECT_EQ(view->screen(), screens.first());
  EXPECT_TRUE(view->mirror);
  QKeyEvent m(QEvent::KeyPress, Qt::Key_M, Qt::ShiftModifier, "M");
  QApplication::sendEvent(view, &m);
  EXPECT_FALSE(view->mirror);
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  QApplication::sendEvent(view, &space);
  EXPECT_TRUE(prompter::promptRt("tp")->playing);

  prompter::showPrompterOnDisplay("tp", 99, false);  // replaces the open one
  test::processPending();
  ASSERT_TRUE(prompter::prompterDisplayOpen());
  EXPECT_EQ(prompter::prompterDisplay()->screen(), screens.last());
  prompter::showPrompterOnDisplay("", 0, false);
  test::processPending();
  EXPECT_FALSE(prompter::prompterDisplayOpen());
}

}  // namespace
}  // namespace brv
