// Every dialog and menu the Title Editor opens over its title, open while a
// controller removes the title or an open replaces the show: the program
// goes on, the dialog closes, and the editor goes once it has returned.
#include <gtest/gtest.h>

#include "title_editor_support.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/presets.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "state/function_call.h"
#include "test_support.h"
#include "titles/editor/ui/title_editor.h"
#include "titles/title_templates.h"
#include "titles/titles_module.h"
#include "ui/kit/window.h"
#include "ui/monitors/monitor_view.h"
#include "ui/ui_kit_support.h"

namespace brv {
namespace {

using test::ModalAnswers;

// A show of one colour input, and the title "t" over it with its editor open.
class TitleEditorGoneTest : public ::testing::Test {
 protected:
  TitleEditorGoneTest() : context{Store::get(), Engine::get(), Engine::get().sourceTypes()} {
    test::resetProduction();
    setMonitorViewsRasterForTesting(true);
    modules.start({{"titles", &titles::init, &titles::shutdown}}, context);
    test::addInput("c", "Colour", "Colour");
    test::processPending();
    otherShow = dir.filePath("other.brvp");
    Presets::get().save(otherShow, false);
    InputState& t = test::addInput("t", "Lower third", "Title");
    t.gt = titleStateForTemplate("classic-Blue");
    t.gt->presets = {"{}"};
    Store::get().renumber();
    test::processPending();
    editor = showTitleEditor(Engine::get(), "t");
  }
  ~TitleEditorGoneTest() override {
    delete editor.data();
    modules.stop();
  }

  QAbstractButton* editorButton(const QString& text) {
    for (QAbstractButton* b : editor->findChildren<QAbstractButton*>())
      if (b->isVisible() &&
          (b->text() == text || (qobject_cast<QToolButton*>(b) && b->toolTip() == text)))
        return b;
    return nullptr;
  }

  // The step that takes the title away while `modal` runs: a controller's
  // RemoveInput, or an open of a show without it. The dialog must close by
  // itself; one that stays is closed after a while, and the case fails.
  ModalAnswers::Step takeAway(bool byOpen, bool* stayed) {
    return [this, byOpen, stayed](QWidget& modal) {
      QPointer<QWidget> shown(&modal);
      QTimer::singleShot(30000, &modal, [shown, stayed] {
        if (!shown || !shown->isVisible()) return;
        *stayed = true;
        shown->close();
      });
      if (byOpen)
        Presets::get().open(otherShow, false);
      else
        Engine::get().functions().execute(makeCall("RemoveInput", "t"), CallOrigin::Tcp);
    };
  }

  QTemporaryDir dir;
  QString otherShow;
  ModuleContext context;
  ModuleHost modules;
  QPointer<Window> editor;
};

TEST_F(TitleEditorGoneTest, ADialogOverTheTitleClosesWhenTheTitleGoes) {
  struct Case {
    const char* name;
    const char* button;
    // Steps before the one that takes the title away (a menu's entry).
    std::vector<ModalAnswers::Step> before;
  };
  const Case cases[] = {
      {"Countdown Settings", "Settings", {}},
      {"Font", "Font", {}},
      {"Text colour", "Text colour", {}},
      {"Clocks menu", "Clocks ▾", {}},
      {"Clock options", "Clocks ▾", {test::pick("More Options")}},
      {"Data Source binding", "Data Source", {}},
      {"Import presets", "Import", {}},
      {"Export presets", "Export", {}},
      {"Clear presets question", "Clear", {}},
  };
  for (bool byOpen : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (byOpen ? ", the show replaced" : ", the title removed"));
      if (!editor) {
        InputState& t = test::addInput("t", "Lower third", "Title");
        t.gt = titleStateForTemplate("classic-Blue");
        t.gt->presets = {"{}"};
        Store::get().renumber();
        test::processPending();
        editor = showTitleEditor(Engine::get(), "t");
      }
      ASSERT_TRUE(editor);
      // The operator's clicks make the editor the active window, which a
      // question is asked over.
      QApplication::setActiveWindow(editor);
      QAbstractButton* button = editorButton(c.button);
      ASSERT_TRUE(button) << c.button;
      bool stayed = false;
      std::vector<ModalAnswers::Step> steps = c.before;
      steps.push_back(takeAway(byOpen, &stayed));
      {
        ModalAnswers answers(std::move(steps));
        button->click();
        EXPECT_EQ(answers.count(), int(c.before.size()) + 1)
            << answers.seen.join('\n').toStdString();
      }
      EXPECT_FALSE(stayed) << "the dialog stayed open over a title that is gone";
      // Back in the loop the editor was closed from, it goes.
      EXPECT_TRUE(test::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !editor;
      })) << "the editor closes";
      EXPECT_FALSE(std::as_const(Store::get()).input("t"));
    }
  }
}

}  // namespace
}  // namespace brv
