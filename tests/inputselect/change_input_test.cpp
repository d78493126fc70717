// Changing an input's source: closing the dialog any way but OK brings the
// input back whole; OK replaces it keeping its settings.
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/inputs/input_list.h"
#include "inputselect_support.h"
#include "state/production_state.h"
#include "ui/inputselect/change_input.h"

namespace brv::test {
namespace {

class ChangeInputTest : public InputSelectTest {
 protected:
  // Sets something in each area a restore could lose: source, title, audio and layers. Callers get
  // the key and look the input up again, as its contents are replaced during the tests.
  std::string addColour() {
    InputSource source;
    source.colour = "#FF0000";
    source.colourMode = "Colour";
    InputState* in = Engine::get().inputList().add("Colour", source, "Red");
    in->title = "Studio Red";
    in->audio.headphones = true;
    in->layers.resize(2);
    in->layers[1].input = "other";
    return in->key;
  }
};

TEST_F(ChangeInputTest, EveryWayOfClosingRestoresTheInput) {
  const std::string key = addColour();
  // A full copy, so the later comparison covers every field the state's equality looks at and is
  // untouched by what the dialog does to the live input.
  const InputState before = *store.input(key);
  for (int way = 0; way < 3; ++way) {
    InputSelect* dialog = changeInputSource(Engine::get(), key, false, false);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->currentName(), "Colour");
    EXPECT_TRUE(dialog->number->isHidden());
    // While the window is open the input is already a blank without its colour. The restore
    // afterwards therefore has real work to do and is not just an input left alone.
    EXPECT_EQ(store.input(key)->type, "Blank");
    EXPECT_FALSE(store.input(key)->source.colour.has_value());
    // Turns null once the dialog is destroyed. The dialog deletes itself some time after closing,
    // so the test waits for that before comparing.
    QPointer<InputSelect> guard(dialog);
    if (way == 0) {
      dialog->reject();
    } else if (way == 1) {
      QTest::keyClick(dialog->categories, Qt::Key_Escape);
    } else {
      dialog->close();
    }
    EXPECT_TRUE(waitFor([&] { return guard.isNull(); }));
    EXPECT_EQ(*store.input(key), before) << way;
  }
}

TEST_F(ChangeInputTest, OkReplacesTheSourceKeepingTheSettings) {
  const std::string key = addColour();
  const int number = store.input(key)->number;
  InputSelect* dialog = changeInputSource(Engine::get(), key, false, false);
  ASSERT_NE(dialog, nullptr);
  dialog->selectPage("Web Browser");
  dialog->findChild<QLineEdit*>("browserUrl")->setText("example.org");
  dialog->ok();
  // Read before pending events are processed, since the closed dialog may be destroyed by them.
  EXPECT_TRUE(dialog->replaced);
  processPending();
  const InputState* in = store.input(key);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->type, "Browser");
  EXPECT_EQ(in->source.url.value_or(""), "https://example.org");
  EXPECT_EQ(in->number, number);
  EXPECT_EQ(in->layers.size(), 2u);       // kept
  EXPECT_NE(in->title, "Studio Red");     // the new type's title
}

// A controller's RemoveInput while the question or the Change window is
// open: the program goes on, the window closes and says why, and nothing
// comes back.
TEST_F(ChangeInputTest, TheInputRemovedWhileChangeIsOpen) {
  const auto remove = [](const std::string& key) {
    Engine::get().functions().execute(makeCall("RemoveInput", key), CallOrigin::Tcp);
  };
  std::string key = addColour();
  {
    // The input is removed while the question is still open, and only then is "Yes" pressed. The
    // key was valid when asked about and is gone when answered, so no dialog may come back.
    ModalAnswers answers({[&](QWidget& modal) {
      remove(key);
      clickModalButton(modal, "Yes");
    }});
    EXPECT_EQ(changeInputSource(Engine::get(), key, true, false), nullptr);
    EXPECT_EQ(answers.count(), 1);
  }
  EXPECT_FALSE(store.input(key));

  key = addColour();
  // Drops messages left from the first half, so the text found below belongs to the window closed
  // here.
  clearToasts();
  QPointer<InputSelect> dialog = changeInputSource(Engine::get(), key, false, false);
  ASSERT_TRUE(dialog);
  remove(key);
  EXPECT_TRUE(waitFor([&] { return dialog.isNull(); })) << "the window closes";
  EXPECT_FALSE(store.input(key)) << "closing it brings nothing back";
  EXPECT_TRUE(toastTexts().join('\n').contains("is gone: its Change window closed"))
      << toastTexts().join('\n').toStdString();
}

TEST_F(ChangeInputTest, DecliningOrAnUnknownKeyChangesNothing) {
  const std::string key = addColour();
  const InputState before = *store.input(key);
  {
    // The third argument set to true brings up the question; the other tests pass false and go
    // straight to the dialog.
    ModalAnswers answers({press("No")});
    EXPECT_EQ(changeInputSource(Engine::get(), key, true, false), nullptr);
    // Must stop the test on failure, because the next line reads the first recorded question.
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.seen[0].startsWith("Change"));
  }
  EXPECT_EQ(*store.input(key), before);
  EXPECT_EQ(changeInputSource(Engine::get(), "nobody", false, false), nullptr);
}

}  // namespace
}  // namespace brv::test
