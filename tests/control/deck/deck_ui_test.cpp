/*
 * Drives the deck window, its button grid and the button editor through Qt events and direct
 * calls, then checks the result in the deck data, the toasts and the painted pixels. The fixture
 * builds a rig with three inputs, and openGrid() gives the grid a settled size, since click
 * positions come from its cell rectangles. Clicks run the actions of a button or open its editor,
 * and the editor writes back to the same deck data that the grid shows. Menus and questions are
 * modal, so a ModalAnswers object has to exist before the call that opens one. Button and page
 * indexes count from 0, while titles and the hidden functions count from 1.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolTip>
#include <QHelpEvent>
#include <QTableWidget>

#include "app/registries/dialog_registry.h"
#include "control/deck/ui/deck_editor.h"
#include "control/deck/deck_fixture.h"
#include "control/deck/ui/deck_pages.h"
#include "control/deck/deck_paint.h"
#include "control/deck/ui/deck_window.h"
#include "ui/kit/button.h"
#include "ui/ui_kit_support.h"

namespace brv::test {
namespace {

// The event is delivered synchronously, so its effect can be checked on the next line. `held` is
// the button state after the event: LeftButton for a press or a drag, NoButton for a release.
void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
  QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

void click(QWidget* w, QPointF at) {
  mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
  mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Returns the first button whose text matches exactly, or nullptr. Callers use the result without
// a check, so a renamed caption crashes the test instead of failing an expectation.
QPushButton* buttonIn(QWidget* root, const QString& text) {
  for (QPushButton* b : root->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

class DeckUi : public ::testing::Test {
 protected:
  void SetUp() override {
    rig = std::make_unique<DeckRig>();
    addInput("k1", "One");
    addInput("k2", "Two");
    addInput("k3", "Three");
  }
  // The editor and the window are global to the deck, not owned by the fixture, so they are
  // deleted here or the next test would find them open. They go before the rig because they work
  // on its deck.
  void TearDown() override {
    if (DeckButtonEditor* e = deckButtonEditor()) delete e;
    if (Window* w = buttonDeckWindow()) delete w;
    clearToasts();
    rig.reset();
  }
  DeckGrid* openGrid() {
    openButtonDeck();
    DeckGrid* grid = buttonDeckGrid();
    EXPECT_NE(grid, nullptr);
    // Cell sizes depend on the grid's width, so the size is fixed and the pending layout work done
    // before a test asks for a cellRect().
    buttonDeckWindow()->resize(820, 470);
    processPending();
    return grid;
  }
  std::unique_ptr<DeckRig> rig;
};

TEST_F(DeckUi, GridGeometryClicksEditsAndDrags) {
  Deck& deck = rig->deck();
  // Only the actions are set. The label "CUT", which the drag further down looks for, does not
  // come from this line.
  deck.data.pages[0].buttons[6].actions = {deckAction("DeckProbe", 0, "", "cut")};
  deck.save();
  DeckGrid* grid = openGrid();
  const QRectF first = grid->cellRect(0);
  EXPECT_DOUBLE_EQ(first.x(), 8);
  // The 16 is a margin of 8 px on both sides, and the 30 is five gaps of 6 px between six columns.
  // A grid 820 px wide would give (820 - 46) / 6 = 129 px per button.
  EXPECT_DOUBLE_EQ(first.width(), (grid->width() - 16.0 - 30) / 6);
  EXPECT_EQ(grid->cellAt(first.center()), 0);
  // Point (7, 7) lies in the 8 px margin, just outside the first button.
  EXPECT_EQ(grid->cellAt(QPointF(7, 7)), -1);
  EXPECT_EQ(grid->cellAt(QPointF(first.right() + 3, first.center().y())), -1);  // the gap
  // Index 17 is the last of the 18 buttons in 6 columns and 3 rows.
  EXPECT_EQ(grid->cellAt(grid->cellRect(17).center()), 17);

  // A click presses a button; press on one and release on another does nothing.
  click(grid, grid->cellRect(6).center());
  ASSERT_EQ(deckProbeCalls().size(), 1u);
  EXPECT_EQ(grid->flashIndex, 6);
  // The flash ends by itself some time after the click, so this waits for it.
  EXPECT_TRUE(waitFor([&] { return grid->flashIndex == -1; }));
  mouse(grid, QEvent::MouseButtonPress, grid->cellRect(6).center(), Qt::LeftButton);
  mouse(grid, QEvent::MouseButtonRelease, grid->cellRect(7).center(), Qt::NoButton);
  // The count is still 1 from the click before, so neither button 6 nor button 7 ran. The next
  // check shows that empty buttons did not open an editor either.
  EXPECT_EQ(deckProbeCalls().size(), 1u);
  EXPECT_EQ(deckButtonEditor(), nullptr);

  // An empty button opens the editor.
  click(grid, grid->cellRect(16).center());
  ASSERT_NE(deckButtonEditor(), nullptr);
  EXPECT_EQ(deckButtonEditor()->index, 16);
  EXPECT_EQ(deckButtonEditor()->windowTitle(), "Deck Button — Page 1, Button 17");

  // Edit mode through the Edit button: a click edits.
  buttonIn(buttonDeckWindow(), "Edit")->click();
  EXPECT_TRUE(grid->editMode);
  auto* status = buttonDeckWindow()->findChild<QLabel*>();
  EXPECT_EQ(status->text(), "Edit mode — click to edit · drag to swap · right-click for more");
  click(grid, grid->cellRect(6).center());
  // Still one call: in edit mode the click opens the editor and does not run the button.
  EXPECT_EQ(deckProbeCalls().size(), 1u);
  ASSERT_NE(deckButtonEditor(), nullptr);
  EXPECT_EQ(deckButtonEditor()->index, 6);

  // 6 px of movement is still a click; more drags. Dropping on an empty
  // button moves the dragged one there.
  const QPointF from = grid->cellRect(6).center();
  mouse(grid, QEvent::MouseButtonPress, from, Qt::LeftButton);
  // The distance is the sum of both axes: 3 + 3 = 6 is still a click, 4 + 3 = 7 starts the drag.
  // Measured as a straight line, the second move would be only 5 px.
  mouse(grid, QEvent::MouseMove, from + QPointF(3, 3), Qt::LeftButton);
  EXPECT_FALSE(grid->dragging);
  mouse(grid, QEvent::MouseMove, from + QPointF(4, 3), Qt::LeftButton);
  EXPECT_TRUE(grid->dragging);
  const QPointF to = grid->cellRect(17).center();
  mouse(grid, QEvent::MouseMove, to, Qt::LeftButton);
  EXPECT_EQ(grid->dropIndex, 17);
  // Copied before the release, so that the check below shows the drop raised the revision exactly
  // once.
  const auto rev = deck.rev;
  mouse(grid, QEvent::MouseButtonRelease, to, Qt::NoButton);
  EXPECT_FALSE(grid->dragging);
  EXPECT_EQ(deck.data.pages[0].buttons[17].label, "CUT");
  EXPECT_TRUE(deck.data.pages[0].buttons[6].empty());
  EXPECT_EQ(deck.rev, rev + 1);

  // An empty button cannot be dragged.
  mouse(grid, QEvent::MouseButtonPress, grid->cellRect(6).center(), Qt::LeftButton);
  // Button 6 is the empty one here, because the drop above moved its content to 17.
  mouse(grid, QEvent::MouseMove, grid->cellRect(0).center(), Qt::LeftButton);
  EXPECT_FALSE(grid->dragging);
  mouse(grid, QEvent::MouseButtonRelease, grid->cellRect(0).center(), Qt::NoButton);
}

TEST_F(DeckUi, ButtonMenuDuplicatesCopiesPastesAndClears) {
  Deck& deck = rig->deck();
  rig->useButtons({labelled("A", {deckAction("DeckProbe")}), labelled("B"), DeckButton{}, labelled("D")}, 1, 4);
  DeckGrid* grid = openGrid();
  // Each call makes its own ModalAnswers, which lives just as long as the menu it answers. A
  // leftover answer can therefore not reach the next menu.
  const auto choose = [&](int index, const char* entry) {
    ModalAnswers answers({pick(entry)});
    grid->showButtonMenu(index, QPoint(10, 10));
  };
  // From index 3 the search passes the end, finds 0 and 1 taken and stops at 2.
  choose(3, "Duplicate");  // wraps to the first empty button after it
  EXPECT_EQ(deck.data.pages[0].buttons[2].label, "D");
  clearToasts();
  // Index 2 now holds the copy of D, so the four buttons are full and Duplicate can only report
  // it. The toasts were cleared to make sure the message comes from this call.
  choose(0, "Duplicate");
  EXPECT_TRUE(toastTexts().contains("No empty button left on this page"));
  choose(0, "Copy");
  choose(1, "Paste");
  // Paste replaces the occupied button B as a whole, not just its label.
  EXPECT_EQ(deck.data.pages[0].buttons[1], deck.data.pages[0].buttons[0]);
  choose(1, "Clear");
  EXPECT_EQ(deck.data.pages[0].buttons[1], DeckButton{});
  choose(0, "Press");
  // One call in total: copying, pasting and clearing a button do not run its actions.
  EXPECT_EQ(deckProbeCalls().size(), 1u);
  {
    // Button 1 was cleared above, so the entries that need content are off. Paste stays on because
    // the copy of button 0 is still held. The menu is closed without a choice so that
    // showButtonMenu() can return.
    ModalAnswers answers({[](QWidget& m) {
      auto* menu = qobject_cast<QMenu*>(&m);
      QStringList texts;
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text() + (a->isEnabled() ? "" : " (off)");
      EXPECT_EQ(texts, (QStringList{"New Button…", "Duplicate (off)", "Copy (off)", "Paste", "Clear (off)"}));
      m.close();
    }});
    grid->showButtonMenu(1, QPoint(10, 10));
  }
}

TEST_F(DeckUi, WindowFollowsTheDeckAndItsFunctions) {
  DeckGrid* grid = openGrid();
  auto* tabs = buttonDeckWindow()->findChild<QTabBar*>();
  EXPECT_EQ(tabs->count(), 1);
  addDeckPage();
  EXPECT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(1), "Page 2");
  // Adding a page also makes it the current one, so the test has to switch back through the tabs,
  // which writes the page into the deck.
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(buttonDeckWindow()->findChild<QLabel*>()->text(), "Page 2 of 2 · right-click a button to edit");
  tabs->setCurrentIndex(0);
  EXPECT_EQ(rig->deck().data.page, 0);

  // A title change repaints through the signature poll.
  grid->poll();
  // Taken after an explicit poll, so that it already covers the page changes above. Otherwise the
  // wait could end on one of those instead of the new title.
  const QByteArray before = grid->lastSignature;
  // The title is written straight into the store, with no save or signal from the test, so the
  // grid has to notice it by polling.
  Store::get().input("k1")->title = "Renamed";
  EXPECT_TRUE(waitFor([&] { return grid->lastSignature != before; }));
  EXPECT_TRUE(grid->lastSignature.contains("Renamed"));

  // Hidden functions drive the window; DeckShowHide closes and reopens it.
  EXPECT_EQ(rig->run("__DeckEdit", ""), "ok");
  // The function may answer "ok" before the window has changed, so the effect is waited for.
  EXPECT_TRUE(waitFor([&] { return grid->editMode; }));
  EXPECT_EQ(rig->run("__DeckEditor", "abc"), "ok");
  // A value that is not a number falls back to the first button. A number counts from 1, so "3"
  // below opens index 2.
  EXPECT_TRUE(waitFor([&] { return deckButtonEditor() && deckButtonEditor()->index == 0; }));
  EXPECT_EQ(rig->run("__DeckEditor", "3"), "ok");
  EXPECT_TRUE(waitFor([&] { return deckButtonEditor() && deckButtonEditor()->index == 2; }));
  // DeckShowHide closes the visible window and opens it again.
  EXPECT_EQ(rig->run("DeckShowHide", ""), "ok");
  // Closing may either hide the window or delete it, and both count as closed.
  EXPECT_TRUE(waitFor([] { return !buttonDeckWindow() || !buttonDeckWindow()->isVisible(); }));
  EXPECT_EQ(rig->run("DeckShowHide", ""), "ok");
  EXPECT_TRUE(waitFor([] { return buttonDeckWindow() && buttonDeckWindow()->isVisible(); }));

  // The tool tip lists the actions, the tally and the light rule.
  DeckButton tip = labelled("T", {deckAction("DeckProbe", 0, "2", "x"), deckAction("Cut", 500)});
  tip.tally = "1";
  tip.state = "Overlay2";
  tip.stateInput = "3";
  rig->useButtons({tip});
  // The window was closed and opened again, so the earlier grid pointer may be stale and is
  // fetched anew.
  grid = buttonDeckGrid();
  const QPoint at = grid->cellRect(0).center().toPoint();
  QHelpEvent help(QEvent::ToolTip, at, grid->mapToGlobal(at));
  EXPECT_TRUE(QCoreApplication::sendEvent(grid, &help));
  EXPECT_EQ(QToolTip::text(),
            "DeckProbe Input=2 Value=x\n(+500 ms) Cut\nTally: input 1\nLights with: Overlay2 3");

  // Remote callers never reach them.
  EXPECT_THROW(rig->engine.functions().execute(makeCall("__DeckEdit", "", ""), CallOrigin::Remote), ApiError);
}

TEST_F(DeckUi, EditorRoundTripAndTheChangedButtonQuestion) {
  Deck& deck = rig->deck();
  // The fields are chosen to show which ones OK rewrites: named and upper-case colours come back
  // as lower-case hex, while the unknown `lit` value is kept as it is.
  DeckButton b = labelled("Line 1\nLine 2", {deckAction("DeckProbe", 250, "2", "v"), deckAction("DeckProbe2")});
  b.bg = "red";
  b.fg = "#FFFFFF";
  b.lit = "Bogus";
  b.tally = "3";
  b.state = "InputAudio";
  DeckButton bad = labelled("Bad");
  bad.bg = "nonsense";
  bad.fg = "nonsense";
  rig->useButtons({b, bad, labelled("Other")});

  openDeckButtonEditor(0, 0);
  DeckButtonEditor* editor = deckButtonEditor();
  ASSERT_NE(editor, nullptr);
  // The picker shows number and title together, but only the number "3" is saved.
  EXPECT_EQ(editor->tallyPicker->currentText(), "3 - Three");
  EXPECT_EQ(editor->stateList->currentText(), "Input Audio On");
  EXPECT_TRUE(editor->stateInputPicker->isEnabled());
  EXPECT_EQ(editor->table->rowCount(), 2);
  editor->stateList->setCurrentIndex(1);  // Recording: no input
  EXPECT_FALSE(editor->stateInputPicker->isEnabled());
  editor->stateList->setCurrentIndex(9);  // Overlay 2
  EXPECT_TRUE(editor->stateInputPicker->isEnabled());
  EXPECT_EQ(editor->stateInputPicker->toolTip(), "Only light for this input (empty = any)");
  editor->stateList->setCurrentIndex(19);  // InputProgram
  // The typed input is saved without the spaces around it, as "Two".
  editor->stateInputPicker->setCurrentText("  Two  ");
  editor->addActionRow(DeckAction{});  // an empty function is dropped
  // Row 1 moves up to row 0 and stays selected, so DeckProbe2 is saved ahead of DeckProbe. The
  // blank row added above sits last and does not reach the deck.
  editor->table->selectRow(1);
  editor->moveRow(-1);
  EXPECT_EQ(editor->table->currentRow(), 0);
  buttonIn(editor, "OK")->click();
  // Runs deferred deletions, so that a closed editor is really gone before the pointer is checked.
  flushDeletes();
  EXPECT_EQ(deckButtonEditor(), nullptr);
  const DeckButton& saved = deck.data.pages[0].buttons[0];
  EXPECT_EQ(saved.label, "Line 1\nLine 2");
  EXPECT_EQ(saved.bg, "#ff0000");
  EXPECT_EQ(saved.fg, "#ffffff");
  EXPECT_EQ(saved.lit, "Bogus");
  EXPECT_EQ(saved.tally, "3");
  EXPECT_EQ(saved.state, "InputProgram");
  EXPECT_EQ(saved.stateInput, "Two");
  ASSERT_EQ(saved.actions.size(), 2u);
  EXPECT_EQ(saved.actions[0], deckAction("DeckProbe2"));
  EXPECT_EQ(saved.actions[1], deckAction("DeckProbe", 250, "2", "v"));

  openDeckButtonEditor(0, 1);
  buttonIn(deckButtonEditor(), "Apply")->click();
  // Colours that cannot be read are replaced by the defaults when the form is applied: "nonsense"
  // becomes "#293038" for the fill and "#ffffff" for the text.
  EXPECT_EQ(deck.data.pages[0].buttons[1].bg, "#293038");
  EXPECT_EQ(deck.data.pages[0].buttons[1].fg, "#ffffff");

  // The grid swaps buttons 2 and 3 while the editor of button 2 is open.
  openDeckButtonEditor(0, 1);
  editor = deckButtonEditor();
  editor->labelEdit->setPlainText("Edited");
  // The data is swapped behind the editor's back, so index 1 now holds "Other" and no longer
  // matches what the editor loaded. That mismatch is what triggers the question.
  std::swap(deck.data.pages[0].buttons[1], deck.data.pages[0].buttons[2]);
  deck.save();
  {
    ModalAnswers answers({press("No")});
    buttonIn(editor, "OK")->click();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.seen[0].contains("This button changed since the editor opened. Replace it?"));
  }
  // Answering No leaves the deck as it is and keeps the typed text in the open editor.
  EXPECT_EQ(deck.data.pages[0].buttons[1].label, "Other");
  ASSERT_EQ(deckButtonEditor(), editor);  // still open
  {
    ModalAnswers answers({press("Yes")});
    buttonIn(editor, "Apply")->click();
    EXPECT_EQ(answers.count(), 1);
  }
  EXPECT_EQ(deck.data.pages[0].buttons[1].label, "Edited");
  {
    ModalAnswers answers({});
    // The confirmed Apply made the stored button the new state to compare with. Without that, each
    // later Apply would ask again.
    buttonIn(editor, "Apply")->click();  // unchanged since: no question
    EXPECT_EQ(answers.count(), 0);
  }

  // The button went away: nothing written, the editor stays.
  setDeckPageCols(0, 1);
  // One column and one row leave only index 0, so the editor's index 1 lies past the end of the
  // page.
  setDeckPageRows(0, 1);
  buttonIn(editor, "OK")->click();
  EXPECT_EQ(deckButtonEditor(), editor);
  EXPECT_TRUE(toastTexts().contains("This button no longer exists"));

  // Test runs the form's actions without saving; the first error shows.
  editor->clearForm();
  editor->addActionRow(deckAction("DeckProbeFail"));
  editor->addActionRow(deckAction("DeckProbeFail"));
  editor->addActionRow(deckAction("DeckProbeFail"));
  clearToasts();
  buttonIn(editor, "Test")->click();
  // Three actions fail, but only one toast text is built: the first error plus the count of the
  // other two.
  EXPECT_TRUE(toastTexts().contains("DeckProbeFail: probe failed (+2 more)"));
  // The picker text is cut down to the number before the dash; text without one is only trimmed.
  EXPECT_EQ(deckPickerValue("5 - Five"), "5");
  EXPECT_EQ(deckPickerValue("  Cam 1 "), "Cam 1");
}

// An action's Value its function would refuse when the button is pressed
// is refused by OK, in the function's words, and nothing is written; one
// it takes is kept.
TEST_F(DeckUi, AnActionsValueItsFunctionWouldRefuseIsRefusedByOK) {
  Deck& deck = rig->deck();
  rig->useButtons({labelled("A")});
  struct Case {
    const char* function;
    const char* value;
    const char* refusal;  // nullptr: kept
  };
  // The accepted value has to come last. The refused cases expect the stored button to have no
  // actions, which would fail once "1:30" had been saved.
  for (const Case& c : {Case{"SetCountdown", "abc",
                             "SetCountdown: Value is not a time (hh:mm:ss, mm:ss or seconds): abc"},
                        Case{"SetTransitionEffect1", "NoSuchEffect",
                             "SetTransitionEffect1: Not a transition effect: NoSuchEffect"},
                        Case{"SetCountdown", "1:30", nullptr}}) {
    openDeckButtonEditor(0, 0);
    DeckButtonEditor* editor = deckButtonEditor();
    ASSERT_NE(editor, nullptr);
    editor->clearForm();
    // A valid action comes first, so the bad one is in row 1. This shows that one refusal keeps
    // the valid action from being written too, and that the table selects the faulty row.
    editor->addActionRow(deckAction("Cut"));
    editor->addActionRow(deckAction(c.function, 0, {}, c.value));
    clearToasts();
    buttonIn(editor, "OK")->click();
    flushDeletes();
    const std::vector<DeckAction>& saved = deck.data.pages[0].buttons[0].actions;
    if (c.refusal) {
      EXPECT_EQ(deckButtonEditor(), editor) << c.value;  // still open to mend it
      EXPECT_TRUE(saved.empty()) << c.value;
      EXPECT_TRUE(toastTexts().join('\n').contains(c.refusal))
          << toastTexts().join('\n').toStdString();
      EXPECT_EQ(editor->table->currentRow(), 1);
      // The refused editor is still open, so it is removed for the next round to start with a new
      // one.
      delete editor;
    } else {
      EXPECT_EQ(deckButtonEditor(), nullptr);
      ASSERT_EQ(saved.size(), 2u);
      EXPECT_EQ(saved[1].value, c.value);
    }
  }
}

TEST_F(DeckUi, PageMenuEntriesKeepButtonsInPlace) {
  Deck& deck = rig->deck();
  std::vector<DeckButton> buttons;
  for (int i = 0; i < 18; ++i) buttons.push_back(labelled("b" + std::to_string(i)));
  rig->useButtons(buttons);
  setDeckPageCols(0, 4);
  // A reference into the page vector, valid only until pages are added. The checks after
  // addDeckPage() go through deck.data again for that reason.
  const auto& p = deck.data.pages[0];
  ASSERT_EQ(p.buttons.size(), 12u);
  // A button keeps its row and column, not its index. With 4 columns, index 4 is row 1, column 0,
  // which was 1 * 6 + 0 = 6. Index 11 is row 2, column 3, which was 2 * 6 + 3 = 15.
  EXPECT_EQ(p.buttons[4].label, "b6");   // row 2, column 1
  EXPECT_EQ(p.buttons[11].label, "b15");
  setDeckPageCols(0, 6);
  EXPECT_EQ(deck.data.pages[0].buttons[6].label, "b6");
  // Columns cut off are lost: widening the page again brings b6 back to index 6, but b5 is not
  // restored.
  EXPECT_TRUE(deck.data.pages[0].buttons[5].empty());
  setDeckPageRows(0, 2);
  EXPECT_EQ(deck.data.pages[0].buttons.size(), 12u);
  setDeckPageRows(0, 3);
  EXPECT_TRUE(deck.data.pages[0].buttons[12].empty());
  EXPECT_EQ(deck.data.pages[0].buttons[7].label, "b7");

  addDeckPage();
  addDeckPage();
  // The pages are now P, Page 3 and Page 3. The next one is called "Page 4", so the free name
  // "Page 2" is not filled in.
  deck.data.pages[1].name = "Page 3";
  deck.save();
  addDeckPage();
  EXPECT_EQ(deck.data.pages.back().name, "Page 4");
  EXPECT_EQ(deck.data.page, 3);
  EXPECT_EQ(deck.data.pages.back().buttons.size(), 18u);

  // The copy goes right after its source and becomes current. The order is then P, P Copy, Page 3,
  // Page 3, Page 4, which puts "Page 4" at index 4 for the deletions below.
  duplicateDeckPage(0);
  EXPECT_EQ(deck.data.pages[1].name, "P Copy");
  EXPECT_EQ(deck.data.pages[1].buttons[7].label, "b7");
  EXPECT_EQ(deck.data.page, 1);
  moveDeckPage(0, -1);  // no page left of the first
  EXPECT_EQ(deck.data.page, 1);
  moveDeckPage(1, -1);
  EXPECT_EQ(deck.data.pages[0].name, "P Copy");
  // The current page follows the page that was moved, from index 1 to 0.
  EXPECT_EQ(deck.data.page, 0);

  {
    ModalAnswers answers({press("No")});
    EXPECT_FALSE(deleteDeckPage(4));
    EXPECT_TRUE(answers.seen.value(0).contains("Delete the page \"Page 4\" and its buttons?"));
  }
  {
    ModalAnswers answers({press("Yes")});
    EXPECT_TRUE(deleteDeckPage(4));
  }
  EXPECT_EQ(deck.data.pages.size(), 4u);
  // Page 0 was current before. Deleting the last page selects the new last one, index 3 of 4.
  EXPECT_EQ(deck.data.page, 3);
  {
    ModalAnswers answers({press("Yes")});
    EXPECT_TRUE(deleteDeckPage(0));
  }
  EXPECT_EQ(deck.data.page, 0);

  // The menu itself: its Columns entry through a menu answer.
  openButtonDeck();
  auto* anchor = buttonIn(buttonDeckWindow(), "Page ▾");
  {
    ModalAnswers answers({pick("Columns|2")});
    showDeckPageMenu(anchor);
  }
  EXPECT_EQ(deck.data.pages[0].cols, 2);
  {
    // Two modal steps in order: the menu entry, then the dialog it opens, where the text is set
    // and OK pressed. The name is stored without its spaces.
    ModalAnswers outer({pick("Rename Page…"), then([](QWidget& m) {
                                                if (auto* e = m.findChild<QLineEdit*>()) e->setText("  Live ");
                                              },
                                              "OK")});
    showDeckPageMenu(anchor);
  }
  EXPECT_EQ(deck.data.pages[0].name, "Live");
}

QColor pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

TEST_F(DeckUi, PaintingColoursBordersAndClipping) {
  DeckButton b = labelled("A");
  b.bg = "#1A3C75";
  // Leaves a band of 10 px around the button inside the 220 x 140 image. The clipping check at the
  // end reads that band.
  const QRectF rect(10, 10, 200, 120);
  const auto draw = [&](const DeckButton& button, int tally, bool lit, bool edit = false) {
    QImage image(220, 140, QImage::Format_ARGB32);
    image.fill(QColor("#101317"));
    QPainter painter(&image);
    paintDeckButton(painter, rect, button, QString::fromStdString(button.label), tally, lit, edit, false, 1,
                    false);
    // Ended by hand so that no painter is active on the image when it is returned.
    painter.end();
    return image;
  };
  // Below the gloss and away from the label.
  const QPoint fillAt(40, 110);
  // Two pixels inside the left edge at x = 10, halfway down, which is on the border.
  const QPoint borderAt(12, 70);
  // Tally 1 sets fill and border and overrides the light. Tally 2 only sets the border, so its
  // fill is the button's own or the lit one. With tally 0 a lit button gets the lit fill and a
  // yellow border.
  const struct {
    int tally;
    bool lit;
    const char* fill;
    const char* border;
  } looks[] = {
      {1, false, "#b71c1c", "#ff4d4d"},
      {1, true, "#b71c1c", "#ff4d4d"},
      {2, false, "#1a3c75", "#22d022"},
      {0, true, "lit", "#ffd54a"},
      {2, true, "lit", "#22d022"},
  };
  for (const auto& l : looks) {
    const QImage image = draw(b, l.tally, l.lit);
    // "lit" stands for the colour the deck computes for this button, so the table does not fix its
    // value.
    const QString fill = QString(l.fill) == "lit" ? Deck::get().litColour(b).name() : QString(l.fill);
    EXPECT_EQ(pixel(image, fillAt.x(), fillAt.y()).name(), fill) << l.tally << l.lit;
    EXPECT_EQ(pixel(image, borderAt.x(), borderAt.y()).name(), l.border) << l.tally << l.lit;
  }
  DeckButton dark = b;
  dark.bg = "#293038";
  EXPECT_EQ(pixel(draw(dark, 0, true), fillAt.x(), fillAt.y()).name(), "#b8860b");
  DeckButton badColour = b;
  badColour.bg = "not a colour";
  EXPECT_EQ(pixel(draw(badColour, 0, false), fillAt.x(), fillAt.y()).name(), "#293038");
  // An empty button has its own fill.
  EXPECT_EQ(pixel(draw(DeckButton{}, 1, true), fillAt.x(), fillAt.y()).name(), "#15191d");

  // A long label shrinks to 8 px at most; a huge one never leaves its button.
  const QRectF small(0, 0, 60, 40);
  // The text area is 48 x 32 px, far too small for 200 letters, so the size stops at 8 and the
  // rest has to be clipped.
  EXPECT_EQ(deckFitFontSize(QString(200, 'W'), small, small.adjusted(6, 4, -6, -4)), 8);
  EXPECT_GT(deckFitFontSize("OK", rect, rect.adjusted(6, 4, -6, -4)), 20);
  DeckButton huge = labelled(std::string(100 * 1024, 'W') + " end");
  const QImage image = draw(huge, 0, false);
  // Samples every seventh column at y = 5 and y = 135, above and below the button, which spans 10
  // to 130. Label pixels there would mean that the clip failed.
  for (int x = 0; x < 220; x += 7) {
    EXPECT_EQ(pixel(image, x, 5).name(), "#101317") << x;
    EXPECT_EQ(pixel(image, x, 135).name(), "#101317") << x;
  }
}

}  // namespace
}  // namespace brv::test
