// The Title Editor window driven like an operator: live and draft edits,
// the field list, the colour page, template switching, presets and their
// files, the binding dialog and the window's life with its input.
#include <gtest/gtest.h>

#include "title_editor_support.h"

#include <sys/stat.h>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "titles/datasources/datasources_module.h"
#include "titles/datasources/ui/datasources_ui_module.h"
#include "ui/kit/theme.h"
#include "engine/engine.h"
#include "engine/catalog/function_engine.h"
#include "engine/module.h"
#include "state/test_hooks.h"
#include "engine/engine_test_support.h"
#include "test_support.h"
#include "titles/editor/ui/title_editor.h"
#include "titles/editor/ui/title_editor_module.h"
#include "titles/title_state_ops.h"
#include "titles/title_templates.h"
#include "titles/titles_module.h"
#include "ui/cards/input_card.h"
#include "ui/kit/window.h"
#include "ui/monitors/monitor_view.h"
#include "ui/ui_kit_support.h"

namespace brv {
namespace {

using test::ModalAnswers;
using test::press;

// Drives one Title Editor window on a title input "t" through its real widgets and then checks the
// store, the list, the labels and the toasts. The fixture starts the title, data source and editor
// modules, adds "t" and a non-title input "c", and puts "t" in Preview. A test first calls open(),
// finds widgets by object name, tool tip or text, acts on them, calls settle() so that queued
// store notices reach the window, and then compares. Modal dialogs need their answers queued in a
// ModalAnswers before the click that opens them. Store, Engine and the toasts outlive a test, so
// the constructor resets the production and the destructor takes down the window, the toasts and
// the modules.
class TitleEditorWindowTest : public ::testing::Test {
 protected:
  TitleEditorWindowTest() : context{Store::get(), Engine::get(), Engine::get().sourceTypes()} {
    test::resetProduction();
    setMonitorViewsRasterForTesting(true);
    modules.start({{"titles", &titles::init, &titles::shutdown},
                   {"datasources", &datasources::init, &datasources::shutdown},
                   {"datasources_ui", &datasources::initUi, &datasources::shutdownUi},
                   {"titleeditor_ui", &titleeditor::init, &titleeditor::shutdown}},
                  context);
    InputState& t = test::addInput("t", titleTemplateName("classic-Blue"), "Title");
    // The template brings Headline.Text and Description.Text, so the two fields pushed below land
    // at index 2 and 3. Tests rely on this order: fields[0] and list item 0 are the headline, item
    // 1 is the description, and pop_back() removes the one colour field.
    t.gt = titleStateForTemplate("classic-Blue");
    t.gt->fields.push_back(test::titleField("Logo.Source", "Image", ""));
    t.gt->fields.push_back(test::titleField("Back.Fill.Color", "Color", "#112233"));
    test::addInput("c", "Red", "Colour");
    Store::get().production.preview = "t";
    // The fields and the Preview were written straight into the production, past updateInput().
    // touch() announces them, and processPending() lets the modules react before a test takes its
    // first measurement.
    Store::get().touch();
    test::processPending();
  }
  ~TitleEditorWindowTest() override {
    // The window goes before modules.stop(), while the modules it works with are still running. It
    // may already be gone, as in tests that close it or remove its input.
    if (Window* w = titleEditorOf("t")) delete w;
    // Tests look for toasts by their text, so one left over here could satisfy a check in the next
    // test.
    test::clearToasts();
    modules.stop();
  }

  // The expectation does not stop the test: on failure a null pointer is returned, and child(),
  // tool() and button() would then dereference a missing window.
  Window* open() {
    Window* w = showTitleEditor(Engine::get(), "t");
    EXPECT_TRUE(w);
    return w;
  }
  // Looks the window up anew at each call, so it needs an open editor but follows one that was
  // closed and reopened. A wrong name or type records a failure and returns null, which the caller
  // does not check.
  template <typename T>
  T* child(const char* name) {
    T* w = titleEditorOf("t")->findChild<T*>(name);
    EXPECT_TRUE(w) << name;
    return w;
  }
  QToolButton* tool(const QString& tip) {
    for (QToolButton* b : titleEditorOf("t")->findChildren<QToolButton*>())
      if (b->toolTip() == tip) return b;
    ADD_FAILURE() << "no tool " << tip.toStdString();
    return nullptr;
  }
  // Matches the visible caption exactly and takes the first hit, so renaming a button in the
  // window breaks these tests, and two buttons with the same caption would be ambiguous.
  QPushButton* button(const QString& text) {
    for (QPushButton* b : titleEditorOf("t")->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
  }
  // Gives a reference into the stored state, so assigning through it changes the title without
  // going through updateInput(). Fetch it again after a step that may replace the fields. With no
  // field to refer to it throws, which fails the test.
  TitleField& field(const std::string& name) {
    for (TitleField& f : Store::get().input("t")->gt->fields)
      if (f.name == name) return f;
    throw std::runtime_error("no field " + name);
  }
  // Tests compare two readings, never the absolute number: the difference is how many edits a step
  // made, and no difference proves that nothing was written.
  std::uint64_t edits() const { return Store::get().editRevision(); }
  void settle() { test::processPending(); }

  ModuleContext context;
  ModuleHost modules;
};

TEST_F(TitleEditorWindowTest, LiveTypingIsOneUpdatePerKeyAndKeepsTheCursor) {
  Window* w = open();
  EXPECT_EQ(w->windowTitle(), "Title Editor: Title 0- The Classic Blue");
  EXPECT_EQ(showTitleEditor(Engine::get(), "t"), w);  // raised, not doubled
  auto* text = child<QPlainTextEdit>("teText");
  text->setPlainText("");
  // Emptying the box is itself a live edit. It is settled before the count is read, so that the
  // three updates expected below are those of H, e and y.
  settle();
  const auto before = edits();
  text->setFocus();
  QTest::keyClicks(text, "Hey");
  settle();
  EXPECT_EQ(field("Headline.Text").value, "Hey");
  EXPECT_EQ(edits() - before, 3u);
  EXPECT_TRUE(Store::get().production.unsaved);

  // The cursor stays where it was when the store refreshes the window.
  QTextCursor cursor = text->textCursor();
  // With "Hey" and the cursor at 1, typing "o" must give "Hoey" with the cursor at 2. A refresh
  // that set the whole text again would send the cursor back to the start.
  cursor.setPosition(1);
  text->setTextCursor(cursor);
  QTest::keyClicks(text, "o");
  settle();
  EXPECT_EQ(field("Headline.Text").value, "Hoey");
  EXPECT_EQ(text->textCursor().position(), 2);

  // A change made elsewhere shows without a rebuild of the list.
  auto* list = child<QListWidget>("teFields");
  // The item's address is kept as a witness: a list that was cleared and filled again would hold a
  // different item in row 0, even if it looked the same.
  QListWidgetItem* first = list->item(0);
  Store::get().updateInput("t", [](InputState& in) { in.gt->fields[0].value = "From TCP <img src=x>"; }, true);
  settle();
  EXPECT_EQ(text->toPlainText(), "From TCP <img src=x>");
  EXPECT_EQ(list->item(0), first);
  // A QLabel left to detect its format could take a value such as the one above for rich text.
  // Plain text shows the tag as typed characters.
  EXPECT_EQ(child<QLabel>("teStatus")->textFormat(), Qt::PlainText);
}

// A controller's SetText to the headline the operator is typing in, or
// holds a draft of, never mixes with the operator's text: the operator's
// text stays in the box (and on air, live), the sent text is told above it
// with Take and Keep Mine, and the controller is answered that it is held.
// One to a field the operator is not editing goes to air.
TEST_F(TitleEditorWindowTest, ARemoteSetTextToTheFieldBeingEditedIsHeldForTheOperator) {
  Window* w = open();
  // Whether a sent text is held depends here on the keyboard focus, which needs a window that is
  // shown, active and exposed. The focus is waited for below for the same reason.
  w->show();
  QApplication::setActiveWindow(w);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  auto* text = child<QPlainTextEdit>("teText");
  auto* notice = child<QLabel>("teRemoteChange");
  auto* take = child<QPushButton>("teTakeHeld");
  auto* keep = child<QPushButton>("teKeepMine");
  auto* choice = child<QWidget>("teHeldRow");
  // Sends SetText as a TCP caller and returns what that caller is answered: an empty string when
  // the text went to air, the "Held" sentence when it waits for the operator. It settles first, so
  // the notice is up to date on return.
  const auto remote = [&](const std::string& name, const std::string& value) {
    FunctionCall call = makeCall("SetText", "t", value);
    call.set("SelectedName", name);
    const std::string answer = Engine::get().functions().execute(call, CallOrigin::Tcp);
    settle();
    return answer;
  };
  const std::string held =
      "Held: the operator is editing Headline.Text of Input 1 (Title 0- The Classic Blue) in the "
      "Title Editor; the text waits there for the operator to take it or keep their own";
  text->setFocus();
  ASSERT_TRUE(test::waitFor([&] { return text->hasFocus(); }));
  text->selectAll();
  // The selection is replaced by "S", the remote text arrives, and "LOWLY NOW" follows. The result
  // "SLOWLY NOW" proves that the remote text neither replaced the box's content nor moved its
  // cursor in mid-word.
  QTest::keyClicks(text, "S");
  settle();
  EXPECT_TRUE(notice->isHidden()) << "the operator's own typing";
  EXPECT_EQ(remote("Description.Text", "Elsewhere"), "");
  EXPECT_EQ(field("Description.Text").value, "Elsewhere") << "another field goes to air";
  EXPECT_TRUE(notice->isHidden());

  EXPECT_EQ(remote("Headline.Text", "Remote 64"), held);
  EXPECT_TRUE(Engine::get().functions().nothingMatched()) << "answered in place of Completed";
  QTest::keyClicks(text, "LOWLY NOW");
  settle();
  EXPECT_EQ(text->toPlainText(), "SLOWLY NOW");
  EXPECT_EQ(field("Headline.Text").value, "SLOWLY NOW") << "on air: the operator's text alone";
  ASSERT_FALSE(notice->isHidden()) << "offered while the operator types on";
  EXPECT_EQ(notice->text().toStdString(),
            "Headline.Text was sent from a remote caller (TCP) while you type in it: "
            "\u201CRemote 64\u201D. Your text stays here and on air: Take puts that text in its "
            "place.");
  EXPECT_FALSE(choice->isHidden());
  QTest::mouseClick(keep, Qt::LeftButton);
  settle();
  EXPECT_TRUE(notice->isHidden());
  EXPECT_TRUE(choice->isHidden());
  EXPECT_EQ(field("Headline.Text").value, "SLOWLY NOW");
  // Clicking Keep Mine must not take the focus away. The operator can type on, and the next remote
  // text is still held, which the step below depends on.
  EXPECT_TRUE(text->hasFocus()) << "the box keeps the focus";

  // Taken, the sent text goes to air and into the box in place of the
  // operator's.
  EXPECT_EQ(remote("Headline.Text", "Remote 65"), held);
  QTest::mouseClick(take, Qt::LeftButton);
  settle();
  EXPECT_EQ(field("Headline.Text").value, "Remote 65");
  EXPECT_EQ(text->toPlainText(), "Remote 65");
  EXPECT_TRUE(notice->isHidden());

  // With the box left, a controller's text goes to air as sent.
  text->clearFocus();
  EXPECT_EQ(remote("Headline.Text", "After"), "");
  EXPECT_EQ(field("Headline.Text").value, "After");
  EXPECT_EQ(text->toPlainText(), "After");

  // A draft stays the operator's: the sent text waits beside it, and
  // Update puts the draft on air, dropping it.
  QTest::mouseClick(button("Live"), Qt::LeftButton);
  text->setFocus();
  text->selectAll();
  QTest::keyClicks(text, "Mine");
  // The focus is dropped on purpose: with Live off, the pending draft alone is enough for the next
  // remote text to be held.
  text->clearFocus();
  EXPECT_EQ(remote("Headline.Text", "Theirs\nsecond line"), held);
  EXPECT_EQ(text->toPlainText(), "Mine");
  EXPECT_EQ(field("Headline.Text").value, "After") << "nothing of either on air yet";
  ASSERT_FALSE(notice->isHidden());
  // The line break in the sent text appears as the sign U+23CE, so a text of several lines is
  // quoted on one line. The wording also differs from the live case, since here neither text is on
  // air.
  EXPECT_EQ(notice->text().toStdString(),
            "Headline.Text was sent from a remote caller (TCP) while you edit it: "
            "\u201CTheirs\u23CEsecond line\u201D. Your draft stays here: Update puts it on air, "
            "Take puts that text there instead.");
  QTest::mouseClick(button("Update"), Qt::LeftButton);
  settle();
  EXPECT_EQ(field("Headline.Text").value, "Mine");
  EXPECT_TRUE(notice->isHidden());
  EXPECT_TRUE(choice->isHidden());

  // Or Take puts the sent text there and drops the draft.
  text->setFocus();
  text->selectAll();
  QTest::keyClicks(text, "Draft");
  EXPECT_EQ(remote("Headline.Text", "Theirs"), held);
  QTest::mouseClick(take, Qt::LeftButton);
  settle();
  EXPECT_EQ(field("Headline.Text").value, "Theirs");
  EXPECT_EQ(text->toPlainText(), "Theirs");
  EXPECT_FALSE(button("Update")->isEnabled()) << "no draft left";
}

TEST_F(TitleEditorWindowTest, DraftWaitsForUpdateAndCheckBoxesActAtOnce) {
  open();
  auto* text = child<QPlainTextEdit>("teText");
  QPushButton* live = button("Live");
  QPushButton* update = button("Update");
  // isHidden() tells whether the button itself was hidden, whatever the state of its window, so
  // the check does not depend on the window being on screen.
  EXPECT_TRUE(update->isHidden());
  QTest::mouseClick(live, Qt::LeftButton);
  EXPECT_FALSE(update->isHidden());
  // Turning Live off brings Update up, but it stays disabled until there is a draft to send.
  EXPECT_FALSE(update->isEnabled());
  const std::string stored = field("Headline.Text").value;
  const auto before = edits();
  text->selectAll();
  QTest::keyClicks(text, "Draft");
  // The draft survives refreshes from elsewhere.
  Store::get().updateInput("t", [](InputState& in) { in.gt->selectedPreset = 0; }, false);
  settle();
  EXPECT_EQ(text->toPlainText(), "Draft");
  EXPECT_EQ(field("Headline.Text").value, stored);
  EXPECT_EQ(edits(), before);
  EXPECT_TRUE(update->isEnabled());

  // Unticking a field hides it on air at once, draft or not.
  auto* list = child<QListWidget>("teFields");
  // Row 1 is Description.Text. Its tick is the field's visible flag, which skips the draft: it
  // reaches the store while the headline's draft is still waiting.
  list->item(1)->setCheckState(Qt::Unchecked);
  settle();
  EXPECT_FALSE(field("Description.Text").visible);

  QTest::mouseClick(update, Qt::LeftButton);
  settle();
  EXPECT_EQ(field("Headline.Text").value, "Draft");

  // Switching Live back on commits what is pending.
  text->selectAll();
  QTest::keyClicks(text, "Again");
  QTest::mouseClick(live, Qt::LeftButton);
  settle();
  EXPECT_EQ(field("Headline.Text").value, "Again");
  EXPECT_TRUE(update->isHidden());

  // The Live button keeps its 30 px under the application's style sheet,
  // on and off. Another theme first: the theme already current is not
  // applied again, and the sheet may have been cleared since (below).
  theme::applyTheme("Blue", "#FF8C00", "#006400");
  theme::applyTheme("Charcoal8", "#FF8C00", "#006400");
  // The height is settled by layout and style sheet once the window is shown. Live is on at this
  // point, so round 0 measures it off and round 1 on again.
  titleEditorOf("t")->show();
  for (int round = 0; round < 2; ++round) {
    QTest::mouseClick(live, Qt::LeftButton);
    settle();
    EXPECT_EQ(live->height(), 30) << round;
  }
  // The style sheet belongs to the whole application, so it is cleared here to keep it from
  // changing sizes in later tests.
  qApp->setStyleSheet(QString());

  // Closing with a draft pending drops it.
  QTest::mouseClick(live, Qt::LeftButton);
  text->selectAll();
  QTest::keyClicks(text, "Lost");
  titleEditorOf("t")->close();
  // close() leaves the deletion of the window to the event loop. It has to run before
  // titleEditorOf() can be expected to return null.
  test::flushDeletes();
  settle();
  EXPECT_FALSE(titleEditorOf("t"));
  EXPECT_EQ(field("Headline.Text").value, "Again");
}

TEST_F(TitleEditorWindowTest, ColourAndImagePagesAndMissingKinds) {
  open();
  QTest::mouseClick(button("Color"), Qt::LeftButton);
  auto* pages = child<QStackedWidget>("tePages");
  // The pages are told apart by index: 1 for images, 2 for colours and 3 for the message shown
  // when the title has no field of the chosen kind.
  EXPECT_EQ(pages->currentIndex(), 2);
  auto* colour = child<QLineEdit>("teColour");
  EXPECT_EQ(colour->text(), "#112233");
  colour->setText("ff8800");
  // setText() does not emit editingFinished, so the test emits it by hand in place of Enter or
  // leaving the box. "ff8800" is stored in the normal form "#FF8800", with the hash sign and
  // capitals.
  Q_EMIT colour->editingFinished();
  settle();
  EXPECT_EQ(field("Back.Fill.Color").value, "#FF8800");
  const auto before = edits();
  Q_EMIT colour->editingFinished();  // unchanged: nothing written
  settle();
  EXPECT_EQ(edits(), before);

  QTest::mouseClick(button("Images"), Qt::LeftButton);
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_EQ(child<QLabel>("teImagePreview")->text(), "No image");
  auto* image = child<QLineEdit>("teImage");
  image->setText("/nowhere/x.png");
  Q_EMIT image->editingFinished();
  settle();
  // The path is stored although no picture can be read from it. The failure shows in the preview
  // label and does not undo the edit.
  EXPECT_EQ(field("Logo.Source").value, "/nowhere/x.png");
  EXPECT_EQ(child<QLabel>("teImagePreview")->text(), "Unable to load image");

  // A title without colour fields shows the message page.
  Store::get().updateInput("t", [](InputState& in) { in.gt->fields.pop_back(); }, true);
  settle();
  QTest::mouseClick(button("Color"), Qt::LeftButton);
  EXPECT_EQ(pages->currentIndex(), 3);
  EXPECT_EQ(child<QLabel>("teMessage")->text(), "This template has no colour fields.");
  EXPECT_EQ(child<QLabel>("teStatus")->text(), "");
  EXPECT_FALSE(tool("Data Source")->isEnabled());
}

TEST_F(TitleEditorWindowTest, StylingWritesTheSelectedTextField) {
  open();
  // The colour of a title field is the template's until one is chosen.
  field("Headline.Text").fontSize = 48;
  tool("Increase font size")->click();
  settle();
  // One step up from 48 gives 53, and one step down must return to exactly 48.
  EXPECT_EQ(field("Headline.Text").fontSize, 53);
  tool("Decrease font size")->click();
  settle();
  EXPECT_EQ(field("Headline.Text").fontSize, 48);

  {
    // The dialog runs modally inside click(), so the handler has to be in place beforehand. The
    // count afterwards catches a button that opened no dialog, in which case the checks in the
    // handler would never have run.
    ModalAnswers answers({[](QWidget& modal) {
      auto* dialog = qobject_cast<QColorDialog*>(&modal);
      ASSERT_TRUE(dialog);
      EXPECT_EQ(dialog->objectName(), "colourDialog");  // the themed one, parented to the window
      dialog->setCurrentColor(QColor(255, 0, 0, 128));
      dialog->accept();
    }});
    tool("Text colour")->click();
    EXPECT_EQ(answers.count(), 1);
  }
  settle();
  // The alpha comes last: 128 is hex 80, so half transparent red is "#FF000080". Qt's own form
  // with alpha puts it first, as "#80FF0000".
  EXPECT_EQ(field("Headline.Text").colour, "#FF000080");

  // The font dialog: OK writes every style key, also the untouched ones.
  field("Headline.Text").fontWeight = "Bold";
  field("Headline.Text").underline = true;
  {
    ModalAnswers answers({[](QWidget& modal) {
      auto* weights = modal.findChild<QListWidget*>("fontWeights");
      EXPECT_EQ(weights->currentItem()->text(), "Bold");
      for (QCheckBox* box : modal.findChildren<QCheckBox*>())
        if (box->text() == "Underline") box->setChecked(false);
      clickModalButton(modal, "OK");
    }});
    tool("Font")->click();
  }
  settle();
  const TitleField& f = field("Headline.Text");
  EXPECT_EQ(f.fontWeight, "Bold");
  // An unticked underline is stored as no value, not as false. Style, line spacing and font, which
  // the handler left alone, are written with the values the dialog showed.
  EXPECT_FALSE(f.underline.has_value());
  EXPECT_EQ(f.fontStyle, "Normal");
  EXPECT_EQ(f.lineSpacing, 1.0);
  EXPECT_TRUE(f.font.has_value());
  // Cancel writes nothing.
  const auto before = edits();
  {
    ModalAnswers answers({press("Cancel")});
    tool("Font")->click();
  }
  EXPECT_EQ(edits(), before);
}

TEST_F(TitleEditorWindowTest, TemplateSwitchRenamesOnlyTheTemplatesTitle) {
  open();
  auto* combo = child<QComboBox>("teTemplate");
  auto* text = child<QPlainTextEdit>("teText");
  // A header row does nothing.
  QStandardItemModel* model = qobject_cast<QStandardItemModel*>(combo->model());
  ASSERT_TRUE(model);
  EXPECT_EQ(model->item(0)->flags(), Qt::NoItemFlags);
  // Header rows share the list with the templates, so a template's row is found by the id stored
  // as its data and not by counting.
  const auto rowOf = [&](const std::string& id) {
    return combo->findData(QString::fromStdString(id));
  };
  // activated is the signal of a choice made by the user and is not emitted by setCurrentIndex(),
  // so the test emits it. Row 0 is a header and must leave the template as it was.
  Q_EMIT combo->activated(0);
  QTest::mouseClick(button("Live"), Qt::LeftButton);
  text->selectAll();
  QTest::keyClicks(text, "pending");
  Q_EMIT combo->activated(rowOf("classic-Green"));
  settle();
  EXPECT_EQ(Store::get().input("t")->gt->templateId, "classic-Green");
  EXPECT_EQ(Store::get().input("t")->title, titleTemplateName("classic-Green"));
  EXPECT_FALSE(button("Update")->isEnabled());  // the draft went with the switch

  // The title followed the first switch because it still was the template's name. Once the
  // operator has given a name of their own, a switch changes the template and leaves that name.
  Store::get().input("t")->title = "My lower third";
  Q_EMIT combo->activated(rowOf("classic-Blue"));
  settle();
  EXPECT_EQ(Store::get().input("t")->gt->templateId, "classic-Blue");
  EXPECT_EQ(Store::get().input("t")->title, "My lower third");
}

TEST_F(TitleEditorWindowTest, PresetsStepThroughTheEngineAndFilesAreChecked) {
  open();
  Store::get().updateInput("t", [](InputState& in) {
    in.gt->presets = {R"({"Headline.Text":"One"})", R"({"Headline.Text":"Two"})"};
    in.gt->selectedPreset = 1;
  }, true);
  settle();
  auto* list = child<QListWidget>("tePresetList");
  ASSERT_EQ(list->count(), 2);
  // A row shows the preset's number counted from 1, three spaces, and its text: index 1 gives "2
  // Two".
  EXPECT_EQ(list->item(1)->text(), "2   Two");
  // With two presets and index 1 selected, Next goes to index 0 and writes "One". Previous from
  // there goes back to index 1 and writes "Two".
  QTest::mouseClick(button("Next ▶"), Qt::LeftButton);  // wraps to the first
  settle();
  EXPECT_EQ(field("Headline.Text").value, "One");
  QTest::mouseClick(button("◀ Previous"), Qt::LeftButton);  // wraps to the last
  settle();
  EXPECT_EQ(field("Headline.Text").value, "Two");

  QTemporaryDir dir;
  const QString big = dir.filePath("big.json");
  {
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // resize() gives the file its 20 MiB without writing any content, which is enough to have it
    // refused.
    f.resize(20LL * 1024 * 1024);
  }
  const QString bad = dir.filePath("bad.json");
  test::writeFile(bad, "{ not json");
  const QString fifo = dir.filePath("pipe.json");
  // Opening a named pipe for reading normally blocks until someone writes to it. The import has to
  // refuse it, or the window, and this test, would hang.
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  const auto presets = Store::get().input("t")->gt->presets;
  for (const auto& [path, message] :
       {std::pair{big, "Unable to import presets: cannot read " + big},
        {fifo, "Unable to import presets: cannot read " + fifo},
        {bad, QString("Unable to import presets: ")}}) {
    // Two modal windows follow each other: the file dialog, answered with the path, and the error
    // message, closed with OK. seen[1] is the text of the second.
    ModalAnswers answers({test::fileAnswer(path), press("OK")});
    QTest::mouseClick(button("Import"), Qt::LeftButton);
    ASSERT_EQ(answers.count(), 2) << path.toStdString();
    EXPECT_TRUE(answers.seen[1].contains(message)) << answers.seen[1].toStdString();
    settle();
    EXPECT_EQ(Store::get().input("t")->gt->presets, presets);
  }

  const QString csv = dir.filePath("names.csv");
  test::writeFile(csv, "Ann, Producer\nBob\n");
  {
    ModalAnswers answers({test::fileAnswer(csv)});
    QTest::mouseClick(button("Import"), Qt::LeftButton);
  }
  settle();
  // The CSV's two lines become two presets, although they differ in their number of columns. They
  // are added to the two already there, making four.
  EXPECT_EQ(Store::get().input("t")->gt->presets.size(), 4u);
  EXPECT_TRUE(test::toastTexts().contains("2 preset(s) imported"));

  // Export where the file cannot be written: an error, and the old file
  // stays. (Root writes into read-only folders: then the folder is a file.)
  QDir(dir.path()).mkdir("ro");
  const QString old = dir.filePath("ro/old.json");
  test::writeFile(old, "old");
  ASSERT_EQ(chmod(dir.filePath("ro").toLocal8Bit().constData(), 0500), 0);
  QFile probe(dir.filePath("ro/probe"));
  // Permissions do not stop root, which the probe detects by managing to create a file. The target
  // then lies below names.csv, a plain file, where no user can create anything.
  const bool root = probe.open(QIODevice::WriteOnly);
  const QString target = root ? dir.filePath("names.csv/out.json") : old;
  {
    ModalAnswers answers({test::fileAnswer(target), press("OK")});
    QTest::mouseClick(button("Export"), Qt::LeftButton);
    ASSERT_EQ(answers.count(), 2);
    EXPECT_TRUE(answers.seen[1].contains("Unable to write " + target)) << answers.seen[1].toStdString();
  }
  // Write permission is given back so that the temporary folder can be removed at the end.
  chmod(dir.filePath("ro").toLocal8Bit().constData(), 0700);
  EXPECT_EQ(test::readFile(old), "old");
}

TEST_F(TitleEditorWindowTest, BindingDialogPutsTheCellInTheField) {
  Store::get().update([](ProductionState& p) {
    DataSource s;
    s.id = "src";
    s.name = "Guests";
    s.type = "Excel/CSV";
    s.updateMs = 0;
    // A number stands where the bindings will be kept as an object. Binding must cope with that
    // and replace it, as the comparison of options below shows.
    s.options = 42;
    s.tables = {DataTable{"Sheet1", {"Headline", "Description"}, {{"Ann", "Host"}}}};
    s.selectedTable = 0;
    s.selectedRow = 0;
    p.dataSources = {s};
  }, true);
  settle();
  open();
  {
    ModalAnswers answers({[](QWidget& modal) {
      const auto combos = modal.findChildren<QComboBox*>();
      // Entry 0 is "None", so index 1 is the first data source. The preview then reads row 0 of
      // the column Headline, which is "Ann", before OK writes anything.
      combos[0]->setCurrentIndex(1);
      EXPECT_EQ(modal.findChild<QLineEdit*>("bindPreview")->text(), "Ann");
      clickModalButton(modal, "OK");
    }});
    tool("Data Source")->click();
    EXPECT_EQ(answers.count(), 1);
  }
  settle();
  EXPECT_EQ(field("Headline.Text").value, "Ann");
  EXPECT_EQ(field("Headline.Text").dataSource->id, "src");
  // The source records the binding under a key made of "bind", the input's key and the field's
  // name, joined by bars, with the column's name as the value.
  EXPECT_EQ(Store::get().production.dataSources[0].options,
            json({{"bind|t|Headline.Text", "Headline"}}));
  EXPECT_TRUE(tool("Data Source")->isChecked());
  EXPECT_TRUE(child<QLabel>("teStatus")->text().contains("· Data Source: Guests ▸ Headline (Row Selected)"));
  EXPECT_TRUE(child<QListWidget>("teFields")->item(0)->text().endsWith("  ⛁"));
}

// "Apply to all Fields in this Title" works whichever is chosen first: the
// data source or the box. Choosing "None" first and then the box unbinds
// every text field.
TEST_F(TitleEditorWindowTest, BindingDialogAppliesToAllFieldsInEitherOrder) {
  Store::get().update(
      [](ProductionState& p) {
        DataSource s;
        s.id = "src";
        s.name = "Guests";
        s.type = "Excel/CSV";
        s.updateMs = 0;
        s.tables = {DataTable{"Sheet1", {"Headline", "Description"}, {{"Ann", "Host"}}}};
        s.selectedTable = 0;
        s.selectedRow = 0;
        p.dataSources = {s};
      },
      true);
  settle();
  open();
  // Runs the dialog once: source 0 is "None" and 1 is Guests. With boxFirst the box is ticked
  // before the source is chosen, and ticking it again afterwards changes nothing. The box must
  // stay enabled whichever source is chosen.
  const auto run = [&](int sourceIndex, bool boxFirst) {
    ModalAnswers answers({[&](QWidget& modal) {
      auto* all = modal.findChild<QCheckBox*>();
      ASSERT_TRUE(all);
      const auto combos = modal.findChildren<QComboBox*>();
      if (boxFirst) {
        EXPECT_TRUE(all->isEnabled());
        all->setChecked(true);
      }
      combos[0]->setCurrentIndex(sourceIndex);
      EXPECT_TRUE(all->isEnabled()) << "source " << sourceIndex;
      all->setChecked(true);
      clickModalButton(modal, "OK");
    }});
    tool("Data Source")->click();
    EXPECT_EQ(answers.count(), 1);
    settle();
  };
  run(1, false);
  EXPECT_TRUE(field("Headline.Text").dataSource && field("Description.Text").dataSource);
  // The dialog was opened for the headline, yet the description took "Host": with the box ticked,
  // a field gets the column that bears its own name.
  EXPECT_EQ(field("Description.Text").value, "Host");
  run(0, false);  // "None" first, then the box
  EXPECT_FALSE(field("Headline.Text").dataSource);
  EXPECT_FALSE(field("Description.Text").dataSource);
  EXPECT_EQ(field("Description.Text").value, "Host");  // the text stays
  run(1, true);                                        // the box first, then the source
  EXPECT_TRUE(field("Headline.Text").dataSource && field("Description.Text").dataSource);
}

TEST_F(TitleEditorWindowTest, SpellingUnderlinesWhileOnAndGrabIsForTheHarnessOnly) {
  open();
  auto* text = child<QPlainTextEdit>("teText");
  text->setPlainText("Teh cat\n\nsat on teh mat");
  // Counts the spelling marks in the layouts of the text blocks, since they are laid over the
  // display and are not part of the document's own formats. "Teh" and "teh" in separate blocks
  // give 2, and the empty line between them adds none.
  const auto underlined = [&] {
    int n = 0;
    for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next())
      for (const QTextLayout::FormatRange& r : b.layout()->formats())
        n += r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline;
    return n;
  };
  EXPECT_EQ(underlined(), 0);
  QToolButton* spelling = tool("Spelling");
  // Where the button is disabled, spelling cannot be switched on and this part is passed over.
  if (spelling->isEnabled()) {
    spelling->click();
    EXPECT_TRUE(spelling->isChecked());
    EXPECT_EQ(underlined(), 2);
    spelling->click();
    EXPECT_EQ(underlined(), 0);
  }

  QTemporaryDir dir;
  const std::string png = dir.filePath("editor.png").toStdString();
  const auto grab = [&] {
    try {
      Engine::get().functions().execute(makeCall("__TitleEditorGrab", "t", png));
      return std::string("ok");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  EXPECT_NE(grab(), "ok");
  // The flag is global, so it is put back to false straight after the call, before later tests can
  // see it.
  TestHooks::harnessActive() = true;
  EXPECT_EQ(grab(), "ok");
  TestHooks::harnessActive() = false;
  EXPECT_EQ(QImage(QString::fromStdString(png)).width(), titleEditorOf("t")->width());
}

TEST_F(TitleEditorWindowTest, APastedMegabyteIsOneUpdate) {
  open();
  auto* text = child<QPlainTextEdit>("teText");
  // A megabyte of prose in lines, as pasted from a document.
  QString huge;
  while (huge.size() < (1 << 20)) huge += QString("The quick brown fox jumps over the lazy dog. ").repeated(8) + "\n";
  // Cut to exactly 1048576 characters. They are all ASCII, so the stored UTF-8 value must have the
  // same number of bytes.
  huge.truncate(1 << 20);
  const auto before = edits();
  text->selectAll();
  // Replacing the selection in one insertion is a single change to the document, unlike
  // keyClicks(), which makes one per key.
  text->insertPlainText(huge);
  settle();
  EXPECT_EQ(edits() - before, 1u);
  EXPECT_EQ(field("Headline.Text").value.size(), std::size_t(1 << 20));
}

TEST_F(TitleEditorWindowTest, TheWindowFollowsItsInputAndTheOpeners) {
  // Not a title: a toast and no window.
  EXPECT_FALSE(showTitleEditor(Engine::get(), "c"));
  EXPECT_TRUE(test::toastTexts().contains("Red is not a title"));
  EXPECT_FALSE(showTitleEditor(Engine::get(), "nothing"));

  // The window id opens the Preview's title; without one, a toast.
  Store::get().production.preview = "c";
  DialogRegistry::open("titleEditor");
  EXPECT_FALSE(titleEditorOf("t"));
  EXPECT_TRUE(test::toastTexts().contains("Put a title input in Preview to open its Title Editor"));
  Store::get().production.preview = "t";
  DialogRegistry::open("titleEditor");
  ASSERT_TRUE(titleEditorOf("t"));
  // The registry holds a function that finds the window, so it has to be called to get the
  // pointer.
  EXPECT_EQ(DialogRegistry::windows()["titleEditor"](), titleEditorOf("t"));
  titleEditorOf("t")->close();
  test::flushDeletes();
  // The input card's menu entry opens it (no "coming in the next build").
  {
    InputCard card(Engine::get(), "t", 208, nullptr);
    QMenu menu;
    ASSERT_TRUE(card.fillThumbMenu(menu));
    for (QAction* action : menu.actions())
      if (action->text() == "Title Editor") action->trigger();
  }
  ASSERT_TRUE(titleEditorOf("t"));
  for (const QString& toast : test::toastTexts()) EXPECT_FALSE(toast.contains("coming in the next build"));

  // Removing the input closes the window; nothing is written.
  QTest::mouseClick(button("Live"), Qt::LeftButton);
  // Live is off, so "zz" is a pending draft when its input disappears. The window must drop it and
  // not write to an input that no longer exists.
  QTest::keyClicks(child<QPlainTextEdit>("teText"), "zz");
  // "t" was added first, so the first input is the one being edited.
  Store::get().update([](ProductionState& p) { p.inputs.erase(p.inputs.begin()); }, true);
  settle();
  test::flushDeletes();
  EXPECT_FALSE(titleEditorOf("t"));
  EXPECT_FALSE(Store::get().input("t"));
}

}  // namespace
}  // namespace brv
