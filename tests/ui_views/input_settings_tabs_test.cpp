// The pages of the Input Settings window on a real store: what each control
// writes, what each refresh shows, and the input they refuse.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTest>

#include "../ui/ui_kit_support.h"
#include "input_settings_support.h"
#include "state/input_state.h"
#include "theme_kept.h"
#include "ui/inputsettings/serial_ports.h"
#include "ui/inputsettings/slide_show_window.h"
#include "ui/kit/slider_box.h"
#include "ui/kit/small_widgets.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/theme.h"

namespace brv::test {
namespace {

using InputSettingsPages = InputSettingsFixture;

// Exercises the pages of the input settings window from both ends: a control is operated and the
// stored input is read, or the store is edited and the control is read after settle(). Widgets are
// found by object name, as here, by text, or by position among the page's children, so adding or
// reordering controls can break a lookup. Refused input is checked twice over, by an unchanged
// store and by the message shown. Tests that replace a global such as the serial port list keep
// the old value and put it back, and dialogs get their answers prepared before the call that opens
// them.
template <class T>
T* childNamed(QWidget* w, const QString& name) {
  return w->findChild<T*>(name);
}

// Several pages can hold a button with the same text, so the first pass takes one that is not
// hidden within the window. isVisibleTo works even if the window itself is not on screen. The
// second pass accepts a hidden button, and null means that no button has the text.
QPushButton* buttonText(QWidget* w, const QString& text) {
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == text && b->isVisibleTo(w->window())) return b;
  for (QPushButton* b : w->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST_F(InputSettingsPages, GeneralNameIsTrimmedAndABlankOneIsNotStored) {
  InputSettingsWindow* w = open("a");
  auto* name = w->findChildren<QLineEdit*>().value(0);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "Input a");
  // The cases build on each other: the first trims to Studio, and the second trims to nothing, so
  // the title from the first has to remain.
  const std::pair<const char*, const char*> names[] = {{"  Studio ", "Studio"}, {"   ", "Studio"}};
  for (const auto& [typed, stored] : names) {
    name->setText(typed);
    Q_EMIT name->editingFinished();
    settle();
    EXPECT_EQ(store.input("a")->title, stored);
  }
  // The rejected blanks are also gone from the field, which shows the stored title again.
  EXPECT_EQ(name->text(), "Studio");
}

TEST_F(InputSettingsPages, GeneralBoxesEachWriteTheirOwnField) {
  InputSettingsWindow* w = open("a", "General");
  QWidget* page = w->pages()->currentWidget();
  // Pairs the text of a box with a pointer to the member it should write, so one loop can check
  // that a box changes its own field and leaves the other three alone.
  const std::pair<const char*, bool InputState::*> boxes[] = {
      {"Deinterlace", &InputState::deinterlace},
      {"Sharpen", &InputState::sharpen},
      {"Mirror", &InputState::mirror},
      {"Flatten Layers", &InputState::flattenLayers},
  };
  // Reads the four fields in the order of the table, so a position in the result matches the same
  // position in boxes.
  const auto fields = [&] {
    std::vector<bool> on;
    for (const auto& [text, field] : boxes) on.push_back(store.input("a")->*field);
    return on;
  };
  for (const auto& [text, field] : boxes) {
    QCheckBox* box = nullptr;
    for (QCheckBox* b : page->findChildren<QCheckBox*>())
      if (b->text() == text) box = b;
    ASSERT_NE(box, nullptr) << text;
    // Starts from the current values and turns on the one field under test. This relies on that
    // field being off, which holds because each pass ends by switching its field off again.
    std::vector<bool> expected = fields();
    for (std::size_t i = 0; i < std::size(boxes); ++i)
      if (boxes[i].second == field) expected[i] = true;
    box->click();
    settle();
    EXPECT_EQ(fields(), expected) << text;
    box->click();
    settle();
    EXPECT_FALSE(store.input("a")->*field) << text;
    // The box follows the field written from elsewhere.
    store.updateInput("a", [field](InputState& s) { s.*field = true; }, false);
    settle();
    EXPECT_TRUE(box->isChecked()) << text;
    store.updateInput("a", [field](InputState& s) { s.*field = false; }, false);
    settle();
    EXPECT_FALSE(box->isChecked()) << text;
  }
}

// The Colour Adjust labels are 90 pixels wide, and the rows of buttons and
// check boxes start where the sliders do, 96 pixels in.
TEST_F(InputSettingsPages, ColourAdjustRowsLineUpWithTheSliders) {
  InputSettingsWindow* w = open("a", "Colour Adjust");
  ASSERT_NE(w, nullptr);
  settle();
  QWidget* page = w->pages()->currentWidget();
  const QList<SliderBox*> boxes = page->findChildren<SliderBox*>();
  ASSERT_EQ(boxes.size(), 9);
  // The left edge of the first slider box is the reference, for the other boxes and for the rows
  // of buttons.
  const int left = boxes[0]->mapTo(page, QPoint(0, 0)).x();
  for (SliderBox* box : boxes) {
    EXPECT_EQ(box->label()->width(), 90) << box->label()->text().toStdString();
    EXPECT_EQ(box->mapTo(page, QPoint(0, 0)).x(), left);
  }
  // The first control of each row: Auto White Balance, Auto, the levels'
  // 0-255 (the leftmost of the two) and Premultiplied Alpha.
  std::map<QString, int> firsts;
  for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
    const int x = b->mapTo(page, QPoint(0, 0)).x() - left;
    // Keeps the smallest distance for each text. The count test comes first because operator[]
    // would insert a 0 for a new text, and no positive distance would be smaller than that.
    if (!firsts.count(b->text()) || x < firsts[b->text()]) firsts[b->text()] = x;
  }
  // A text that no button has reads as 0 from the map and so fails against 96. With labels 90
  // wide, 96 leaves 6 pixels before the control.
  for (const char* text : {"Auto White Balance", "Auto", "0-255", "Premultiplied Alpha"})
    EXPECT_EQ(firsts[text], 96) << text;
}

TEST_F(InputSettingsPages, TriggersAddEditMoveAndKeepWhatTheyCannotShow) {
  InputSettingsWindow* w = open("a", "Triggers");
  QWidget* page = w->pages()->currentWidget();
  auto* table = page->findChild<QTableWidget*>("triggerTable");
  ASSERT_NE(table, nullptr);
  auto combos = page->findChildren<QComboBox*>();
  ASSERT_GE(combos.size(), 4);
  // The combos are taken by position: 0 is the event and 1 the function name.
  QComboBox* function = combos[1];
  // Untouched editor: first event, first name, Self, 500, 0, "", mix 1.
  buttonText(page, "Add")->click();
  settle();
  ASSERT_EQ(store.input("a")->triggers.size(), 1u);
  // A reference into the store's own list, good for the checks right below but not beyond the next
  // change to the triggers.
  const InputTrigger& t = store.input("a")->triggers[0];
  EXPECT_EQ(t.trigger, "OnCompletion");
  EXPECT_EQ(t.input, "Self");
  EXPECT_EQ(t.duration, 500);
  EXPECT_EQ(t.mix, 1);
  EXPECT_TRUE(t.enabled);

  // A trigger at a time takes its Value as a time: one that is none, or
  // none at all, is refused, said under the field, and nothing is added.
  combos[0]->setCurrentText("OnCountdownTime");
  auto* value = page->findChild<QLineEdit*>("triggerValue");
  ASSERT_NE(value, nullptr);
  // Covers text that is no time, a number with letters after it, a bad part after the colon,
  // nothing and a blank. The count has to stay at the one trigger added before.
  for (const char* bad : {"abc", "5abc", "1:xx", "", " "}) {
    // Old messages are removed first; otherwise one from the previous value would satisfy the
    // check below.
    test::clearToasts();
    value->setText(bad);
    buttonText(page, "Add")->click();
    settle();
    EXPECT_EQ(store.input("a")->triggers.size(), 1u) << '"' << bad << '"';
    EXPECT_FALSE(test::toastTexts().isEmpty()) << '"' << bad << '"';
  }
  value->setText("1:30");
  buttonText(page, "Add")->click();
  settle();
  ASSERT_EQ(store.input("a")->triggers.size(), 2u);
  EXPECT_EQ(store.input("a")->triggers[1].value, "1:30");
  // Goes back to an event that takes no time, so the steps below are not refused for their empty
  // Value.
  combos[0]->setCurrentIndex(0);
  value->clear();

  // A stored number, a disabled entry, mix 0 and a fraction from a file.
  store.updateInput("a", [](InputState& s) {
    s.triggers = {InputTrigger{"OnTransitionIn", "Cut", "2", 1500.5, 0, "", 0, false},
                  InputTrigger{"OnCompletion", "Fade", "gone", 0, 0, " 5 ", 1, true}};
  }, true);
  settle();
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 3)->text(), "2 Input b");
  EXPECT_EQ(table->item(0, 4)->text(), "1500.5");
  EXPECT_EQ(table->item(0, 7)->text(), "0");
  EXPECT_EQ(table->item(1, 3)->text(), "gone (no such input)");
  // Selecting a row loads it into the editor, so the row comes first and the new function name
  // second; the other way round the selection would overwrite the name.
  table->setCurrentCell(1, 1);
  function->setCurrentText("SetVolume");
  buttonText(page, "Edit")->click();
  settle();
  EXPECT_EQ(store.input("a")->triggers[1].input, "gone");  // not turned into Self
  EXPECT_EQ(store.input("a")->triggers[1].function, "SetVolume");
  table->setCurrentCell(0, 1);
  buttonText(page, "Edit")->click();
  settle();
  // Edit writes back what the editor can hold. Its duration is a whole number, so 1500.5 becomes
  // 1500, and mix 0 becomes 1. The enabled flag has no control in the editor and keeps its stored
  // value.
  EXPECT_FALSE(store.input("a")->triggers[0].enabled);
  EXPECT_EQ(store.input("a")->triggers[0].mix, 1);
  EXPECT_EQ(store.input("a")->triggers[0].duration, 1500);

  // Moving the first up changes nothing; down swaps and follows.
  const auto before = store.input("a")->triggers;
  table->setCurrentCell(0, 1);
  page->findChildren<QPushButton*>()[0]->click();  // "Move up"
  settle();
  EXPECT_EQ(store.input("a")->triggers, before);
  page->findChildren<QPushButton*>()[1]->click();  // "Move down"
  settle();
  EXPECT_EQ(store.input("a")->triggers[1], before[0]);
  // The selection moves along with the trigger, so another press would go on moving the same one.
  EXPECT_EQ(table->currentRow(), 1);

  // Unticking "On" writes enabled without a rebuild.
  table->item(0, 0)->setCheckState(Qt::Unchecked);
  settle();
  EXPECT_FALSE(store.input("a")->triggers[0].enabled);

  // Bad names: a catalog name in another case is stored as the catalog's;
  // control characters and 4 KB of text are refused.
  const std::pair<QString, const char*> typedNames[] = {
      {"  setvolume ", "SetVolume"}, {QString("Cut\x01x"), nullptr}, {QString(4096, 'x'), nullptr}};
  for (const auto& [typed, stored] : typedNames) {
    // Counted anew for each name, because the accepted one makes the list longer.
    const auto n = store.input("a")->triggers.size();
    function->setCurrentText(typed);
    buttonText(page, "Add")->click();
    settle();
    if (stored) {
      // An assertion, not an expectation: back() below may be called only on a list that is not
      // empty.
      ASSERT_EQ(store.input("a")->triggers.size(), n + 1);
      EXPECT_EQ(store.input("a")->triggers.back().function, stored);
    } else {
      EXPECT_EQ(store.input("a")->triggers.size(), n);
    }
  }
}

// A Value the trigger's function would refuse when it fires is refused by
// Add and Edit, in the function's words under the field; one it takes is
// kept.
TEST_F(InputSettingsPages, TriggersRefuseAValueTheirFunctionWouldRefuse) {
  InputSettingsWindow* w = open("a", "Triggers");
  QWidget* page = w->pages()->currentWidget();
  auto* table = page->findChild<QTableWidget*>("triggerTable");
  auto* value = page->findChild<QLineEdit*>("triggerValue");
  auto combos = page->findChildren<QComboBox*>();
  ASSERT_TRUE(table && value && combos.size() >= 4);
  QComboBox* function = combos[1];
  // One value to try with a function; refusal is the text the message has to contain.
  struct Case {
    const char* function;
    const char* value;
    const char* refusal;  // nullptr: kept
  };
  const Case cases[] = {
      {"SetCountdown", "abc",
       "SetCountdown: Value is not a time (hh:mm:ss, mm:ss or seconds): abc"},
      {"SetTransitionEffect1", "NoSuchEffect",
       "SetTransitionEffect1: Not a transition effect: NoSuchEffect"},
      {"SetInputName", " ", "SetInputName: Value = the input's new name, which cannot be empty"},
      {"SetCountdown", "1:30", nullptr},
      {"Cut", "anything", nullptr},
  };
  for (const Case& c : cases) {
    for (const char* button : {"Add", "Edit"}) {
      if (std::string(button) == "Edit") {
        if (store.input("a")->triggers.empty()) continue;
        // Edit works on the selected row. The row is selected before the fields are filled because
        // selecting loads the stored trigger into them.
        table->setCurrentCell(0, 1);
      }
      // Copied before the click, so a refusal can be checked against the whole list and not just
      // its length.
      const auto before = store.input("a")->triggers;
      test::clearToasts();
      function->setCurrentText(c.function);
      value->setText(c.value);
      buttonText(page, button)->click();
      settle();
      const std::string at = std::string(button) + " " + c.function + " " + c.value;
      if (c.refusal) {
        EXPECT_EQ(store.input("a")->triggers, before) << at;
        EXPECT_TRUE(test::toastTexts().join('\n').contains(c.refusal))
            << at << ": " << test::toastTexts().join('\n').toStdString();
      } else {
        // Add appends, so its result is the last trigger; Edit changed row 0, so its result is the
        // first.
        const auto& kept = std::string(button) == "Add" ? store.input("a")->triggers.back()
                                                        : store.input("a")->triggers.front();
        EXPECT_EQ(kept.function, c.function) << at;
        EXPECT_EQ(kept.value, c.value) << at;
      }
    }
  }
}

// What an input holds that a page's list does not know shows as it is
// stored, an input key no input has marked, and Edit writes a trigger's
// back unchanged.
TEST_F(InputSettingsPages, StoredValuesTheListsLackShowAsStored) {
  store.updateInput(
      "b", [](InputState& s) { s.type = "Video"; }, false);
  store.updateInput(
      "a",
      [](InputState& s) {
        // None of these values is in the list of its combo: a key without an input, an aspect of
        // 5:4, an unknown event and mix 17.
        s.layers[0].input = "gone";
        s.aspect = "5:4";
        s.triggers = {InputTrigger{"OnSomethingNew", "Cut", "gone", 0, 0, "", 17, true}};
      },
      false);
  store.updateInput(
      "b", [](InputState& s) { s.rate = 3.0; }, false);
  settle();
  // The combo of a page: the one that lists `item`, the `nth` such.
  const auto comboListing = [](QWidget* page, const QString& item, int nth = 0) -> QComboBox* {
    for (QComboBox* c : page->findChildren<QComboBox*>())
      if (c->findText(item) >= 0 && nth-- == 0) return c;
    return nullptr;
  };
  struct Case {
    const char* input;
    const char* tab;
    const char* listing;  // an item of the combo's own list
    const char* shown;
  };
  // Declared outside the loop because the Edit click after it needs the page. The last case
  // therefore has to be one on the Triggers page.
  QWidget* page = nullptr;  // the Triggers page, after the last case
  for (const Case& c :
       {Case{"a", "Layers", "2 Input b", "gone (no such input)"},
        Case{"a", "General", "Widescreen", "5:4"}, Case{"b", "General", "1.5x", "3x"},
        Case{"a", "Triggers", "OnCompletion", "OnSomethingNew"},
        Case{"a", "Triggers", "Preview", "gone (no such input)"},
        Case{"a", "Triggers", "16", "17"}}) {
    SCOPED_TRACE(std::string(c.tab) + " " + c.shown);
    InputSettingsWindow* w = open(c.input, c.tab);
    ASSERT_NE(w, nullptr);
    page = w->pages()->currentWidget();
    // The editor shows a stored trigger only once its row is selected.
    if (QString(c.tab) == "Triggers") page->findChild<QTableWidget*>()->setCurrentCell(0, 1);
    QComboBox* combo = comboListing(page, c.listing);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), c.shown);
  }
  const std::vector<InputTrigger> before = store.input("a")->triggers;
  // Nothing was changed in the editor, so writing it back has to give an equal list. The unknown
  // event, the key without an input and mix 17 would each be lost if a combo fell back to a listed
  // entry.
  buttonText(page, "Edit")->click();
  settle();
  EXPECT_EQ(store.input("a")->triggers, before);
}

// A layer whose input's key no input has any more reads, within its box,
// as a missing input, not as the key cut short; its tooltip holds the key.
TEST_F(InputSettingsPages, ALayersMissingInputReadsAsMissingWithinItsBox) {
  const QString key = "5f3a9c1e-3b2d-4c8e-9a71-0c2d4e6f8a10";
  store.updateInput(
      "a", [&](InputState& s) { s.layers[1].input = key.toStdString(); }, false);
  settle();
  InputSettingsWindow* w = open("a", "Layers");
  ASSERT_NE(w, nullptr);
  QWidget* page = w->pages()->currentWidget();
  QComboBox* box = nullptr;
  for (QComboBox* c : page->findChildren<QComboBox*>())
    if (c->currentData().toString() == key) box = c;
  ASSERT_NE(box, nullptr);
  const QString shown = QString::fromUtf8("(missing input 5f3a9c1e\u2026)");
  EXPECT_EQ(box->currentText(), shown);
  EXPECT_TRUE(box->itemData(box->currentIndex(), Qt::ToolTipRole).toString().contains(key));
  box->show();
  settle();
  QStyleOptionComboBox option;
  option.initFrom(box);
  // The part of the combo that holds the text, without the arrow and the frame. Comparing with the
  // full width of the box would let a text pass that is cut off.
  const QRect room =
      box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
  EXPECT_LE(box->fontMetrics().horizontalAdvance(shown), room.width());
  EXPECT_EQ(store.input("a")->layers[1].input, key.toStdString()) << "kept as stored";
  // A short key is shown whole; shortening is for long ones like the key above.
  EXPECT_EQ(missingInputText("gone"), "gone (no such input)");
}

TEST_F(InputSettingsPages, TallyPortsNumbersAndAPortNoLongerThere) {
  // Copies the current function so that it can be put back; the replacement makes the list
  // independent of the machine's ports.
  const auto real = serialPortNames();
  serialPortNames() = [] { return QStringList{"ttyUSB0", "ttyACM1"}; };
  store.updateInput("b", [](InputState& s) { s.comPort = "ttyUSB9"; }, false);
  settle();
  InputSettingsWindow* w = open("a", "Tally Lights");
  QWidget* page = w->pages()->currentWidget();
  auto* port = page->findChild<QComboBox*>("comPort");
  ASSERT_NE(port, nullptr);
  // Two ports and the entry for no port, which is at index 0.
  EXPECT_EQ(port->count(), 3);
  QTest::qWait(0);
  port->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, so the user's choice is signalled by hand.
  Q_EMIT port->activated(1);
  settle();
  EXPECT_EQ(store.input("a")->comPort, "ttyUSB0");
  // Choosing a port does not invent a tally number; the optional stays empty until one is given.
  EXPECT_FALSE(store.input("a")->tallyNumber.has_value());
  port->setCurrentIndex(0);
  Q_EMIT port->activated(0);
  settle();
  // The entry for no port empties the optional instead of storing a text.
  EXPECT_FALSE(store.input("a")->comPort.has_value());

  InputSettingsWindow* wb = open("b", "Tally Lights");
  auto* portB = wb->pages()->currentWidget()->findChild<QComboBox*>("comPort");
  EXPECT_EQ(portB->currentText(), "ttyUSB9 (not connected)");
  EXPECT_EQ(store.input("b")->comPort, "ttyUSB9");  // shown, kept
  serialPortNames() = real;
}

// A stored port that is not connected, on a machine without serial ports,
// arriving while the page is shown (a preset opened, a remote call): the
// closed combo shows its name and mark whole.
TEST_F(InputSettingsPages, TallyShowsAStoredPortThatIsNotConnectedWhole) {
  const ThemeKept themeKept;
  const auto real = serialPortNames();
  serialPortNames() = [] { return QStringList{}; };
  // The width of the text field depends on the style in force, so the theme is applied before the
  // window is built and measured.
  theme::applyTheme("Charcoal8", "#FF8C00", "#006400");
  InputSettingsWindow* w = open("b", "Tally Lights");
  auto* port = w->pages()->currentWidget()->findChild<QComboBox*>("comPort");
  ASSERT_NE(port, nullptr);
  settle();
  // The window is already open and its list holds no port, so the combo has to make room for a
  // longer text that arrives later, not just for what it had when it was built.
  store.updateInput(
      "b", [](InputState& s) { s.comPort = "ttyUSB0"; }, false);
  settle();
  EXPECT_EQ(port->currentText(), "ttyUSB0 (not connected)");
  QStyleOptionComboBox option;
  option.initFrom(port);
  const QRect field = port->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, port);
  // Measures the text against the field inside the combo, since the arrow and the frame take part
  // of the full width.
  EXPECT_GE(field.width(), port->fontMetrics().horizontalAdvance(port->currentText()))
      << "combo " << port->width();
  serialPortNames() = real;
}

TEST_F(InputSettingsPages, PtzPadSendsOneMoveAndOneStopAndRefusesBadAddresses) {
  store.updateInput("a", [](InputState& s) {
    s.ptz = PtzState();
    s.ptz->deviceType = "Virtual PTZ";
  }, false);
  settle();
  InputSettingsWindow* w = open("a", "PTZ");
  QWidget* page = w->pages()->currentWidget();
  QPushButton* up = buttonText(page, QString::fromUtf8("↑"));
  ASSERT_NE(up, nullptr);
  calls.clear();
  // The signals are emitted directly, so press and release are separate events: the press starts
  // the move at 0.5 and the release sends a stop with an empty value.
  up->pressed();
  up->released();
  EXPECT_EQ(calls, QStringList({"PTZMoveUp|0.5", "PTZMoveStop|"}));
  calls.clear();
  buttonText(page, QString::fromUtf8("•"))->click();
  EXPECT_EQ(calls, QStringList({"PTZHome|"}));

  auto* address = page->findChildren<QLineEdit*>().value(0);
  // The answer is prepared before the click because the dialog opens within it. The count then
  // shows that the bad address raised exactly one dialog.
  ModalAnswers answers({closeIt()});
  // The bracket of the host is never closed, so this cannot be read as an address, and the stored
  // one has to stay empty.
  address->setText("http://[::1");
  buttonText(page, "Connect")->click();
  settle();
  EXPECT_EQ(answers.count(), 1);
  EXPECT_EQ(store.input("a")->ptz->address, "");
  address->setText(" 10.0.0.7:52381 ");
  auto* type = page->findChild<QComboBox*>("ptzDeviceType");
  type->setCurrentText("Sony VISCA over IP");
  // Neither Connect nor the end of an edit is signalled here: choosing the device type stores the
  // typed address along with the type, with the spaces around it removed.
  Q_EMIT type->activated(type->currentIndex());
  settle();
  EXPECT_EQ(store.input("a")->ptz->address, "10.0.0.7:52381");
  EXPECT_EQ(store.input("a")->ptz->deviceType, "Sony VISCA over IP");
  EXPECT_EQ(address->placeholderText(), "192.168.1.100:52381");
}

TEST_F(InputSettingsPages, AdvancedShowsWholeFramesAndStoresOnApply) {
  store.updateInput("a", [](InputState& s) {
    s.frameDelay = 12.6;
    s.filters = std::vector<std::string>{"LAV Video", "ffdshow"};
  }, false);
  settle();
  InputSettingsWindow* w = open("a", "Advanced");
  QWidget* page = w->pages()->currentWidget();
  auto* delay = page->findChild<QSpinBox*>();
  // The fraction is cut off, not rounded: 12.6 shows as 12, where rounding would give 13.
  EXPECT_EQ(delay->value(), 12);
  EXPECT_EQ(page->findChild<QListWidget*>()->count(), 2);
  delay->setValue(30);
  settle();
  // The stored value keeps its fraction as well, so showing 12 has not written 12 back.
  EXPECT_EQ(store.input("a")->frameDelay, 12.6);  // not until Apply
  buttonText(page, "Apply")->click();
  settle();
  EXPECT_EQ(store.input("a")->frameDelay, 30);
}

TEST_F(InputSettingsPages, CopyFromCopiesChosenGroupsInOneUpdate) {
  store.updateInput("b", [](InputState& s) {
    s.layers.assign(3, LayerState{});
    s.layers[0].input = "c";
    s.colourKey.colour = "#123456";
    InputTrigger t;
    t.trigger = "OnCompletion";
    t.function = "Cut";
    t.input = "Self";
    s.triggers = {t};
  }, false);
  // Cleared so that the flag found set below can come only from the copy, not from preparing input
  // b.
  store.production.unsaved = false;
  // A copy of the target before the change, used to show that its title is not taken from b.
  const InputState target = *store.input("a");
  const auto edits = store.editRevision();
  // With the second and third groups chosen, the three layers and the colour key come over, while
  // the trigger of b stays behind.
  copyInputGroups("a", "b", false, true, true, false);
  const InputState& a = *store.input("a");
  EXPECT_EQ(a.layers.size(), 3u);
  EXPECT_EQ(a.colourKey.colour, "#123456");
  EXPECT_TRUE(a.triggers.empty());
  EXPECT_EQ(a.title, target.title);
  // One step in the revision although two groups were copied, so both went into a single update.
  EXPECT_EQ(store.editRevision(), edits + 1);
  EXPECT_TRUE(store.production.unsaved);
  // From a removed input: nothing written.
  const InputState now = *store.input("a");
  // All four groups are asked for, so an unchanged input can be due only to the source that does
  // not exist.
  copyInputGroups("a", "removed", true, true, true, true);
  EXPECT_EQ(*store.input("a"), now);
  // The dialog: "None" then OK copies nothing.
  ModalAnswers answers({press("OK")});
  openCopyInputSettings("a", nullptr);
  EXPECT_EQ(*store.input("a"), now);
  EXPECT_EQ(answers.count(), 1);
}

TEST_F(InputSettingsPages, SlideShowListsFolderPicturesAndMakesThumbnails) {
  QTemporaryDir folder;
  QImage red(64, 36, QImage::Format_RGB32);
  red.fill(Qt::red);
  // Written as b and then a, so that the expected order shows sorting by name and not the order of
  // creation. The text file must be left out.
  ASSERT_TRUE(red.save(folder.filePath("b.png")));
  ASSERT_TRUE(red.save(folder.filePath("a.png")));
  writeFile(folder.filePath("notes.txt"), "x");
  store.updateInput("c", [&](InputState& s) {
    s.type = "Photos";
    s.source.path = folder.path().toStdString();
  }, false);
  EXPECT_EQ(slidePictures("c"),
            QStringList({folder.filePath("a.png"), folder.filePath("b.png")}));
  // The folder is still set and holds both pictures, but an explicit list of files takes its
  // place, so one picture remains.
  store.updateInput("c", [&](InputState& s) {
    s.source.files = std::vector<std::string>{folder.filePath("b.png").toStdString()};
  }, false);
  EXPECT_EQ(slidePictures("c"), QStringList({folder.filePath("b.png")}));
  // The fixture's other two inputs are of type Colour, which leaves c as the one that can show
  // slides.
  EXPECT_EQ(slideShowInputForId(), "c");

  // The 64 x 36 picture has the shape of the thumbnail: 4.5 times its size is 288 x 162. It fills
  // the frame without bars, so even row 1 at the top is red.
  const QImage thumb = slideThumbnail(folder.filePath("a.png"), QString(), -1);
  EXPECT_EQ(thumb.size(), QSize(288, 162));
  EXPECT_EQ(QColor(thumb.pixel(144, 81)), QColor(Qt::red));
  EXPECT_EQ(QColor(thumb.pixel(144, 1)), QColor(Qt::red));  // 16:9 fills the frame
  // A file that cannot be read still gives an image, black in the middle, so a caller has
  // something to draw.
  const QImage none = slideThumbnail(folder.filePath("missing.png"), QString(), -1);
  EXPECT_EQ(QColor(none.pixel(144, 81)), QColor(Qt::black));
  stopSlideThumbnails();
}

}  // namespace
}  // namespace brv::test
