// The shortcut editor: the record it opens and saves for stored shortcuts
// of every kind, and the dialog worked through its widgets.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QPushButton>
#include <QSpinBox>

#include "control/editors/activator_draft.h"
#include "control/editors/shortcut_draft.h"
#include "control/editors/ui/activator_editor.h"
#include "control/editors/ui/shortcut_editor.h"
#include "editors_fixture.h"
#include "engine/catalog/function_catalog.h"
#include "ui/kit/theme.h"

namespace brv::test {
namespace {

using ShortcutEditorTest = EditorsTest;

Shortcut storedShortcut(const std::string& key, const std::string& fn = "Cut") {
  Shortcut s;
  s.id = "s1";
  s.key = key;
  s.fn = fn;
  return s;
}

// What OK stores for a record opened from the list unchanged.
Shortcut roundTrip(const Shortcut& stored) {
  const ShortcutDraft draft = openShortcutDraft({stored}, stored.id, Store::get());
  return savedShortcut(draft, Store::get());
}

TEST_F(ShortcutEditorTest, StoredRecordsAndWhatOkSavesOfThem) {
  addInput("cam", "Camera");    // number 1
  addInput("gfx", "Graphics");  // number 2
  struct Case {
    const char* what;
    std::function<void(Shortcut&)> stored;
    std::function<void(Shortcut&)> saved;  // applied to the stored record
  };
  const std::vector<Case> cases = {
      {"gamepad button in the first extra key",
       [](Shortcut& s) {
         s.key = "JoystickButtonDown", s.extraKeys = {"3", "Space"};
       },
       {}},
      {"digits dropped from a keyboard key's extra keys",
       [](Shortcut& s) {
         s.extraKeys = {"5", "B"};
       },
       [](Shortcut& s) { s.extraKeys = {"B"}; }},
      {"note-off binds a Note",
       [](Shortcut& s) {
         s.key = "MIDINoteOff", s.midi = ShortcutMidi{2, 40, "ControlChange"};
       },
       [](Shortcut& s) { s.midi->type = "Note"; }},
      {"controller binds a ControlChange",
       [](Shortcut& s) {
         s.key = "MIDIControlChange", s.midi = ShortcutMidi{0, 7, "Note"}, s.modifiers = {"Ctrl"};
       },
       [](Shortcut& s) { s.midi->type = "ControlChange", s.modifiers.clear(); }},
      {"keyboard key loses its MIDI",
       [](Shortcut& s) {
         s.midi = ShortcutMidi{1, 1, "Note"};
       },
       [](Shortcut& s) { s.midi.reset(); }},
      {"gamepad key loses its modifiers",
       [](Shortcut& s) { s.key = "JoystickButtonUp", s.extraKeys = {"2"}, s.modifiers = {"Alt"}; },
       [](Shortcut& s) { s.modifiers.clear(); }},
      {"PREVIEW", [](Shortcut& s) { s.input = "PREVIEW"; }, [](Shortcut& s) { s.input = ""; }},
      {"0", [](Shortcut& s) { s.input = "0"; }, [](Shortcut& s) { s.input = ""; }},
      {"blank", [](Shortcut& s) { s.input = " "; }, [](Shortcut& s) { s.input = ""; }},
      {"Active", [](Shortcut& s) { s.input = "Active"; }, [](Shortcut& s) { s.input = "Output"; }},
      {"-1", [](Shortcut& s) { s.input = "-1"; }, [](Shortcut& s) { s.input = "Output"; }},
      {"dynamic3", [](Shortcut& s) { s.input = "dynamic3"; },
       [](Shortcut& s) { s.input = "Dynamic3"; }},
      {"a number without input", [](Shortcut& s) { s.input = "7"; }, {}},
      {"a title becomes the key", [](Shortcut& s) { s.input = "graphics"; },
       [](Shortcut& s) { s.input = "gfx"; }},
      {"a key becomes the number",
       [](Shortcut& s) { s.input = "gfx", s.assignToInputNumber = true; },
       [](Shortcut& s) { s.input = "2"; }},
      {"a mix kept for a transition", [](Shortcut& s) { s.fn = "Fade", s.mix = 5; }, {}},
      {"no mix for SetVolume", [](Shortcut& s) { s.fn = "SetVolume", s.mix = 5; },
       [](Shortcut& s) { s.mix = 0; }},
      {"modifiers in byte order once",
       [](Shortcut& s) {
         s.modifiers = {"Shift", "Ctrl", "Shift"};
       },
       [](Shortcut& s) {
         s.modifiers = {"Ctrl", "Shift"};
       }},
      {"duration and display kept",
       [](Shortcut& s) { s.duration = 1500.5, s.display = "Weird"; },
       {}},
      // A button number kept in `button` is shown, and saved where the
      // runner reads it first, instead of 0.
      {"button field", [](Shortcut& s) { s.key = "JoystickButtonDown", s.button = 6; },
       [](Shortcut& s) { s.extraKeys = {"6"}; }},
      {"digits past an int",
       [](Shortcut& s) {
         s.key = "JoystickButtonDown", s.button = 2, s.extraKeys = {"99999999999999999999", "X"};
       },
       [](Shortcut& s) {
         s.extraKeys = {"2", "X"};
       }},
  };
  for (const Case& c : cases) {
    Shortcut stored = storedShortcut("F1");
    c.stored(stored);
    Shortcut expected = stored;
    if (c.saved) c.saved(expected);
    EXPECT_EQ(roundTrip(stored), expected) << c.what;
  }
}

TEST_F(ShortcutEditorTest, NewRecordsAndDuplicateIds) {
  for (const std::string id : {"", "missing"}) {
    const ShortcutDraft draft = openShortcutDraft({storedShortcut("F1")}, id, Store::get());
    EXPECT_FALSE(draft.found);
    EXPECT_EQ(draft.record.id.size(), 36u);
    EXPECT_EQ(draft.record.key, "A");
    EXPECT_EQ(draft.record.duration, 1000);
    EXPECT_EQ(draft.record.display, "Default");
    EXPECT_TRUE(draft.record.showInWeb);
  }
  // Two records with one id: both opening and saving address the first.
  Shortcut first = storedShortcut("F1", "One"), second = storedShortcut("F2", "Two");
  Store::get().settings.shortcuts = {first, second};
  ShortcutDraft draft = openShortcutDraft(Store::get().settings.shortcuts, "s1", Store::get());
  EXPECT_EQ(draft.record.fn, "One");
  draft.record.fn = "Three";
  storeShortcut(savedShortcut(draft, Store::get()), Store::get());
  ASSERT_EQ(Store::get().settings.shortcuts.size(), 2u);
  EXPECT_EQ(Store::get().settings.shortcuts[0].fn, "Three");
  EXPECT_EQ(Store::get().settings.shortcuts[1].fn, "Two");
}

TEST_F(ShortcutEditorTest, BadStoredValuesOpenAndSaveRepaired) {
  Shortcut bad = storedShortcut(std::string(10240, 'K'));
  bad.extraKeys = {"99999999999999999999"};
  bad.button = -1;
  bad.midi = ShortcutMidi{99, 500, "Note"};
  bad.modifiers = {"Hyper"};
  Store::get().settings.shortcuts = {bad};
  ModalAnswers answers({press("OK")});
  openShortcutEditor("s1");
  ASSERT_EQ(Store::get().settings.shortcuts.size(), 1u);
  const Shortcut& saved = Store::get().settings.shortcuts[0];
  EXPECT_EQ(saved.key, bad.key);
  EXPECT_TRUE(saved.extraKeys.empty());
  EXPECT_EQ(saved.button, -1);
  EXPECT_FALSE(saved.midi);
  EXPECT_EQ(saved.modifiers, (std::vector<std::string>{"Hyper"}));

  // The same record as a MIDI binding keeps the numbers in range.
  Store::get().settings.shortcuts[0].key = "MIDINoteOn";
  Store::get().settings.shortcuts[0].midi = ShortcutMidi{99, 500, "Note"};
  ModalAnswers again({press("OK")});
  openShortcutEditor("s1");
  EXPECT_EQ(Store::get().settings.shortcuts[0].midi, (ShortcutMidi{16, 127, "Note"}));
}

// 700 by 600, and neither page scrolls sideways under the application's
// style sheet.
TEST_F(ShortcutEditorTest, TheEditorIs700By600AndItsPagesFitItsWidth) {
  theme::applyTheme("Charcoal8", "#FF8C00", "#006400");
  QSize size;
  QStringList wide;
  const auto measure = [&](QWidget& editor) {
    size = editor.size();
    for (const char* page : {"General", "Advanced"}) {
      buttonText(editor, page)->click();
      test::processPending();
      for (QScrollArea* area : editor.findChildren<QScrollArea*>())
        if (area->isVisible() && area->widget() &&
            area->widget()->minimumSizeHint().width() > area->viewport()->width())
          wide << QString("%1: %2 > %3")
                      .arg(page)
                      .arg(area->widget()->minimumSizeHint().width())
                      .arg(area->viewport()->width());
    }
    buttonText(editor, "Cancel")->click();
  };
  for (const char* display : {"Default", "Colour", "Image", "Thumbnail"}) {
    Shortcut s = storedShortcut("F1", "Cut");
    s.display = display;
    Store::get().settings.shortcuts = {s};
    ModalAnswers answers({measure});
    openShortcutEditor("s1");
    EXPECT_EQ(size, QSize(700, 600)) << display;
    EXPECT_TRUE(wide.isEmpty()) << display << ": " << wide.join("; ").toStdString();
    wide.clear();
  }
  qApp->setStyleSheet(QString());
}

// A Value the shortcut's function would refuse when the key is pressed is
// refused by OK, in the function's words; the editor stays open to mend it.
TEST_F(ShortcutEditorTest, AValueItsFunctionWouldRefuseIsRefusedByOK) {
  Store::get().settings.shortcuts = {storedShortcut("F1", "SetCountdown")};
  ModalAnswers answers({
      [&](QWidget& editor) {
        auto* value = child<QLineEdit>(editor, "valueEdit");
        for (const char* typed : {"abc", "1:30"}) {
          value->setText(typed);
          Q_EMIT value->textEdited(typed);
          buttonText(editor, "OK")->click();
        }
      },
      press("OK"),  // the refusal of "abc"
  });
  openShortcutEditor("s1");
  ASSERT_GE(answers.seen.size(), 2);
  EXPECT_TRUE(answers.seen[1].contains(
      "SetCountdown: Value is not a time (hh:mm:ss, mm:ss or seconds): abc"))
      << answers.seen[1].toStdString();
  ASSERT_EQ(Store::get().settings.shortcuts.size(), 1u);
  EXPECT_EQ(Store::get().settings.shortcuts[0].value, "1:30");
  // The same words for each function that reads its Value so.
  EXPECT_EQ(storedValueRefusal("SetTransitionEffect1", "NoSuchEffect")
                .rfind("Not a transition effect: NoSuchEffect", 0),
            0u);
  EXPECT_EQ(storedValueRefusal("SetInputName", " "),
            "Value = the input's new name, which cannot be empty");
  EXPECT_EQ(storedValueRefusal("SetCountdown", "1:30"), "");
  EXPECT_EQ(storedValueRefusal("Cut", "anything"), "");
}

TEST_F(ShortcutEditorTest, AddNeedsAFunctionChosenInThePicker) {
  QStringList seen;
  QString emptyBox;
  ModalAnswers answers({
      [&](QWidget& editor) {
        seen << editor.windowTitle();
        emptyBox = child<QPushButton>(editor, "functionButton")->text();
        buttonText(editor, "OK")->click();  // no function yet
        child<QPushButton>(editor, "functionButton")->click();
        seen << child<QPushButton>(editor, "functionButton")->text();
        seen << child<QPlainTextEdit>(editor, "functionHelp")->toPlainText();
        buttonText(editor, "OK")->click();
      },
      press("OK"),  // "Please select a Function."
      [&](QWidget& picker) {
        child<QLineEdit>(picker, "functionSearch")->setText("setvolume");
        auto* list = child<QListWidget>(picker, "functionList");
        list->setCurrentRow(0);
        buttonText(picker, "OK")->click();
      },
  });
  openShortcutEditor("");
  ASSERT_GE(answers.seen.size(), 2);
  EXPECT_TRUE(answers.seen[1].contains("Please select a Function."))
      << answers.seen[1].toStdString();
  EXPECT_TRUE(answers.seen[1].startsWith("Add Shortcut"));
  EXPECT_EQ(seen[0], "Add Shortcut");
  // The empty box names what it asks for, not a lone arrow.
  EXPECT_EQ(emptyBox, QString::fromUtf8("Select Function   \u25be"));
  EXPECT_EQ(seen[1], QString::fromUtf8("SetVolume   \u25be"));
  EXPECT_FALSE(seen[2].isEmpty());
  ASSERT_EQ(Store::get().settings.shortcuts.size(), 1u);
  EXPECT_EQ(Store::get().settings.shortcuts[0].fn, "SetVolume");
  EXPECT_EQ(Store::get().settings.shortcuts[0].key, "A");
}

TEST_F(ShortcutEditorTest, ModifierBoxesKeyCaptureAndGamepadCapture) {
  Store::get().settings.shortcuts = {storedShortcut("F1")};
  QString waiting;
  bool buttonRowShown = false;
  std::string keyAfterTyping;
  ModalAnswers answers({[&](QWidget& editor) {
    child<QCheckBox>(editor, "modShift")->click();
    child<QCheckBox>(editor, "modCtrl")->click();
    EXPECT_EQ(Store::get().settings.shortcuts[0].modifiers.size(), 0u);  // nothing before OK
    auto* capture = child<QPushButton>(editor, "captureButton");
    capture->click();
    waiting = capture->text();
    keyIn(&editor, Qt::Key_Escape, Qt::AltModifier);
    EXPECT_EQ(capture->text(), "Click to press a key");
    // Gamepad button 4 while waiting, then a key typed in Title.
    capture->click();
    Shortcuts::get().gamepadButton(4, true);
    buttonRowShown = child<QSpinBox>(editor, "gamepadButton")->isVisibleTo(&editor) &&
                     child<QSpinBox>(editor, "gamepadButton")->value() == 4;
    auto* title = child<QLineEdit>(editor, "titleEdit");
    title->setFocus();
    keyIn(title, Qt::Key_B);
    keyAfterTyping = child<QComboBox>(editor, "keyCombo")->currentText().toStdString();
    buttonText(editor, "OK")->click();
  }});
  openShortcutEditor("s1");
  EXPECT_EQ(waiting, "Press a key...");
  EXPECT_TRUE(buttonRowShown);
  EXPECT_EQ(keyAfterTyping, "JoystickButtonDown");
  EXPECT_FALSE(keyHookArmed());
  const Shortcut& saved = Store::get().settings.shortcuts[0];
  EXPECT_EQ(saved.key, "JoystickButtonDown");
  EXPECT_EQ(saved.extraKeys, (std::vector<std::string>{"4"}));
  EXPECT_TRUE(saved.modifiers.empty());

  // The boxes store Ctrl before Shift; a captured key keeps its order.
  Store::get().settings.shortcuts = {storedShortcut("F1")};
  ModalAnswers boxes({[&](QWidget& editor) {
    child<QCheckBox>(editor, "modShift")->click();
    child<QCheckBox>(editor, "modCtrl")->click();
    buttonText(editor, "OK")->click();
  }});
  openShortcutEditor("s1");
  EXPECT_EQ(Store::get().settings.shortcuts[0].modifiers,
            (std::vector<std::string>{"Ctrl", "Shift"}));
}

TEST_F(ShortcutEditorTest, ClosingWhileWaitingLeavesNoCapture) {
  ModalAnswers answers({[&](QWidget& editor) {
    child<QPushButton>(editor, "captureButton")->click();
    EXPECT_TRUE(keyHookArmed());
    editor.close();
  }});
  openShortcutEditor("");
  EXPECT_FALSE(keyHookArmed());
  EXPECT_TRUE(Store::get().settings.shortcuts.empty());
}

TEST_F(ShortcutEditorTest, FindTakesAMidiControllerAndPresetsFillACountdown) {
  Shortcut countdown = storedShortcut("F1", "SetCountdown");
  Store::get().settings.shortcuts = {countdown};
  ModalAnswers answers({
      [&](QWidget& editor) {
        EXPECT_TRUE(child<QPushButton>(editor, "presetsButton")->isVisibleTo(&editor));
        child<QPushButton>(editor, "presetsButton")->click();
        EXPECT_EQ(child<QLineEdit>(editor, "titleEdit")->text(), "Countdown 5 min");
        buttonText(editor, "Find ...")->click();
        EXPECT_EQ(child<QComboBox>(editor, "midiChannel")->currentText(), "3");
        EXPECT_EQ(child<QSpinBox>(editor, "midiNote")->value(), 7);
        EXPECT_FALSE(child<QCheckBox>(editor, "modCtrl")->isVisibleTo(&editor));
        buttonText(editor, "OK")->click();
      },
      pick("5 min  (00:05:00)"),
      [&](QWidget& find) {
        midiIn({0xB2, 7, 64});
        buttonText(find, "OK")->click();
      },
  });
  openShortcutEditor("s1");
  const Shortcut& saved = Store::get().settings.shortcuts[0];
  EXPECT_EQ(saved.value, "00:05:00");
  EXPECT_EQ(saved.title, "Countdown 5 min");
  EXPECT_EQ(saved.key, "MIDIControlChange");
  EXPECT_EQ(saved.midi, (ShortcutMidi{3, 7, "ControlChange"}));
}

TEST_F(ShortcutEditorTest, MixListFollowsTheFunctionAndTheMixInputs) {
  addInput("m1", "Studio B", "Mix");
  addInput("m2", "Copy", "Mix").virtualOf = "m1";
  Shortcut fade = storedShortcut("F1", "Fade");
  fade.mix = 20;
  Store::get().settings.shortcuts = {fade};
  QStringList seen;
  ModalAnswers answers({[&](QWidget& editor) {
    auto* mix = child<QComboBox>(editor, "mixCombo");
    seen << QString::number(mix->isVisibleTo(&editor)) << QString::number(mix->currentIndex())
         << mix->itemText(1) << mix->itemText(2) << mix->currentText();
    mix->setCurrentIndex(0);
    Q_EMIT mix->activated(0);
    buttonText(editor, "OK")->click();
  }});
  openShortcutEditor("s1");
  // A mix past the list's 16 shows as stored.
  EXPECT_EQ(seen, (QStringList{"1", "16", "2  Studio B", "3  (no Mix input yet)", "20"}));
  EXPECT_EQ(Store::get().settings.shortcuts[0].mix, 0);

  Store::get().settings.shortcuts[0].fn = "SetVolume";
  bool shown = true;
  ModalAnswers volume({[&](QWidget& editor) {
    shown = child<QComboBox>(editor, "mixCombo")->isVisibleTo(&editor);
    editor.close();
  }});
  openShortcutEditor("s1");
  EXPECT_FALSE(shown);
}

// Values of another build and inputs no input has show as the records hold
// them in the Shortcut and Activator editors, and OK keeps them.
TEST_F(ShortcutEditorTest, StoredValuesTheListsLackShowAsStoredAndOkKeepsThem) {
  Shortcut shortcut = storedShortcut("F1");
  shortcut.display = "Weird";
  shortcut.input = "gone";
  Store::get().settings.shortcuts = {shortcut};
  Activator activator = openActivatorDraft({}, "");
  activator.control = "PitchBend";
  activator.event = "Blink";
  activator.type = "Sparkle";
  activator.input = "gone";
  Store::get().settings.activators = {activator};
  struct Case {
    std::function<void()> open;
    std::vector<std::pair<const char*, const char*>> shown;  // combo, text
  };
  const Case cases[] = {
      {[] { openShortcutEditor("s1"); },
       {{"displayCombo", "Weird"}, {"inputCombo", "gone (no such input)"}}},
      {[&] { openActivatorEditor(activator.id); },
       {{"controlCombo", "PitchBend"},
        {"eventCombo", "Blink"},
        {"typeCombo", "Sparkle"},
        {"inputCombo", "gone (no such input)"}}},
  };
  for (const Case& c : cases) {
    QStringList seen, expected;
    ModalAnswers answers({[&](QWidget& editor) {
      for (const auto& [name, text] : c.shown) {
        seen << child<QComboBox>(editor, name)->currentText();
        expected << text;
      }
      buttonText(editor, "OK")->click();
    }});
    c.open();
    EXPECT_EQ(seen, expected);
  }
  EXPECT_EQ(Store::get().settings.shortcuts[0].display, "Weird");
  EXPECT_EQ(Store::get().settings.shortcuts[0].input, "gone");
  const Activator& saved = Store::get().settings.activators[0];
  EXPECT_EQ(saved.control, "PitchBend");
  EXPECT_EQ(saved.event, "Blink");
  EXPECT_EQ(saved.type, "Sparkle");
  EXPECT_EQ(saved.input, "gone");
}

}  // namespace
}  // namespace brv::test
