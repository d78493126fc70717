// The activator editor: learning a message, the fix-ups of its edits, the
// value palette, and what OK stores and sends.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "control/editors/ui/activator_editor.h"
#include "editors_fixture.h"

namespace brv::test {
namespace {

using ActivatorEditorTest = EditorsTest;

// setCurrentIndex() does not emit activated(), which Qt sends only for a choice by the user, so it
// is emitted by hand. A missing entry ends just this helper; the calling test goes on with the old
// choice.
void choose(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  ASSERT_GE(index, 0) << text.toStdString();
  combo->setCurrentIndex(index);
  Q_EMIT combo->activated(index);
}

TEST_F(ActivatorEditorTest, NewRecordDefaultsAndOneRefresh) {
  // The answers are set up first because openActivatorEditor() returns only after the editor has
  // closed. That is also why the store can be checked right after the call.
  ModalAnswers answers({press("OK")});
  openActivatorEditor("");
  ASSERT_EQ(Store::get().settings.activators.size(), 1u);
  const Activator& a = Store::get().settings.activators[0];
  // 36 characters is the length of a UUID with hyphens and without braces.
  EXPECT_EQ(a.id.size(), 36u);
  EXPECT_EQ(a.control, "Note");
  EXPECT_EQ(a.channel, 1);
  EXPECT_EQ(a.noteFrom, 0);
  EXPECT_EQ(a.noteTo, 0);
  EXPECT_EQ(a.event, "None");
  EXPECT_EQ(a.type, "Off");
  EXPECT_EQ(a.value, 0);
  EXPECT_TRUE(a.input.empty());
}

TEST_F(ActivatorEditorTest, LearnThenInputAndOkSendsTheFeedback) {
  addInput("cam", "Camera");
  // Sets the event's value before the editor opens, so that there is feedback to send once OK has
  // stored the new activator.
  engine.activators().setValue("Input", 1, "True");
  QStringList texts;
  ModalAnswers answers({[&](QWidget& editor) {
    auto* find = child<QPushButton>(editor, "findButton");
    find->click();
    texts << find->text();
    find->click();  // twice: no longer waiting
    texts << find->text();
    EXPECT_FALSE(midiHookArmed());
    find->click();
    // Only one button can wait at a time: starting this one puts the Find button back to its
    // normal text.
    child<QPushButton>(editor, "learnFrom")->click();  // only "from" waits now
    texts << find->text() << child<QPushButton>(editor, "learnFrom")->text();
    // A note-on for channel 1 with number 0x24 = 36. Learning the first number also lifts the last
    // one from 0 to 36, so the range stays in order.
    midiIn({0x90, 0x24, 0x7F});
    texts << child<QPushButton>(editor, "learnFrom")->text();
    EXPECT_EQ(child<QSpinBox>(editor, "noteFrom")->value(), 36);
    EXPECT_EQ(child<QSpinBox>(editor, "noteTo")->value(), 36);
    // Number 0x30 = 48 would show up in the saved record if the editor were still listening.
    midiIn({0x90, 0x30, 0x7F});  // nothing waits: no change
    choose(child<QComboBox>(editor, "eventCombo"), "Input");
    auto* input = child<QComboBox>(editor, "inputCombo");
    input->setCurrentIndex(1);
    Q_EMIT input->activated(1);
    buttonText(editor, "OK")->click();
  }});
  openActivatorEditor("");
  EXPECT_EQ(texts, (QStringList{"Waiting...", "Find ...", "Find ...", "Waiting...", "Learn"}));
  ASSERT_EQ(Store::get().settings.activators.size(), 1u);
  const Activator& a = Store::get().settings.activators[0];
  EXPECT_EQ(a.noteFrom, 36);
  EXPECT_EQ(a.noteTo, 36);
  EXPECT_EQ(a.event, "Input");
  // The activator stores the input by number, not by its title or key.
  EXPECT_EQ(a.input, "1");
  EXPECT_FALSE(midiHookArmed());
  // OK sends the feedback of every activator again: input 1 is on program.
  EXPECT_EQ(loopback->takeSent(), "90 24 7F");
}

TEST_F(ActivatorEditorTest, KindSwitchAndPaletteFixTheValue) {
  Activator stored;
  stored.id = "a1";
  stored.type = "Button LED";
  stored.value = 60;
  stored.noteFrom = 200;
  stored.noteTo = -3;
  // Both records match "a1". Only the first may be edited, and the "Second" mark on the other
  // shows at the end that it was left alone.
  Store::get().settings.activators = {stored, stored};  // a duplicate id
  Store::get().settings.activators[1].event = "Second";
  QStringList seen;
  // The second answer is for the palette, which opens from inside the first one. It runs during
  // the pickValue click, so its entries land in `seen` before the line after that click.
  ModalAnswers answers({
      [&](QWidget& editor) {
        auto* type = child<QComboBox>(editor, "typeCombo");
        auto* text = child<QLabel>(editor, "valueText");
        auto* custom = child<QCheckBox>(editor, "customValue");
        choose(type, "AKAI APCmini Square LED");
        seen << text->text();  // 60 is no square value: 1 Green
        choose(type, "Fader");
        // One digit for each control, so "00" means that both the check box and the palette button
        // are disabled for a fader.
        seen << text->text()
             << QString::number(custom->isEnabled()) +
                    QString::number(child<QPushButton>(editor, "pickValue")->isEnabled());
        choose(type, "Off");
        seen << text->text() << QString::number(custom->isEnabled());
        choose(type, "Button LED");
        custom->click();  // on: 127
        seen << text->text();
        custom->click();  // off: the default
        seen << text->text();
        choose(type, "AKAI APCmini Square LED");
        child<QPushButton>(editor, "pickValue")->click();
        seen << text->text();
        auto* from = child<QSpinBox>(editor, "noteFrom");
        auto* to = child<QSpinBox>(editor, "noteTo");
        from->setValue(50);  // raises the last number
        seen << QString::number(to->value());
        buttonText(editor, "OK")->click();
      },
      [&](QWidget& palette) {
        QStringList buttons;
        // Picks the colour buttons by their height of 34 and so leaves out OK and the like. The
        // minimum height counts too, as a layout may have given a button another size.
        for (QPushButton* b : palette.findChildren<QPushButton*>())
          if (b->height() == 34 || b->minimumHeight() == 34) buttons << b->text();
        seen << QString::number(buttons.size()) << buttons.value(0);
        buttonText(palette, "3 Red")->click();
        buttonText(palette, "OK")->click();
      },
  });
  openActivatorEditor("a1");
  EXPECT_EQ(seen, (QStringList{"1 Green", "Follows event value", "00", "Default (127)", "0",
                               "127 On", "Default (127)", "6", "1 Green", "3 Red", "50"}));
  const auto& list = Store::get().settings.activators;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].type, "AKAI APCmini Square LED");
  EXPECT_EQ(list[0].value, 3);
  EXPECT_EQ(list[0].noteFrom, 50);
  EXPECT_EQ(list[0].noteTo, 50);
  EXPECT_EQ(list[1].event, "Second");
}

TEST_F(ActivatorEditorTest, OutOfRangeNotesAreFixedOnOkAndLateMidiIsDropped) {
  Activator stored;
  stored.id = "a1";
  stored.noteFrom = 200;
  stored.noteTo = -3;
  Store::get().settings.activators = {stored};
  // Keeps a copy of the learn callback beyond the life of the editor, to act as a message that
  // arrives too late.
  Shortcuts::MidiCapture stale;
  ModalAnswers answers({[&](QWidget& editor) {
    child<QPushButton>(editor, "learnTo")->click();
    {
      // The callback is copied under the mutex that guards it, and the lock is released before OK
      // is clicked, so closing the editor can take it.
      std::lock_guard lock(Shortcuts::get().captureMutex);
      stale = Shortcuts::get().midiCapture;
    }
    buttonText(editor, "OK")->click();
  }});
  openActivatorEditor("a1");
  // A copy, not a reference, so that the comparison at the end really sees a later change in the
  // store.
  const Activator saved = Store::get().settings.activators[0];
  EXPECT_EQ(saved.noteFrom, 127);
  // The first number is limited from 200 to 127. The last one, -3, may not lie below the first, so
  // it ends at 127 and not at 0.
  EXPECT_EQ(saved.noteTo, 127);
  // An empty callback would mean that learning was never armed, and calling it would throw.
  ASSERT_TRUE(stale);
  stale(MidiEventInfo{"ControlChange", 4, 9, 1, true});
  // Lets work queued by the callback run before the record is compared; otherwise a late change
  // could slip past the check.
  processPending();
  EXPECT_EQ(Store::get().settings.activators[0], saved);
}

TEST_F(ActivatorEditorTest, TheHintShowsOnlyWithoutOutputs) {
  // Starts as the opposite of the expected result, so the check fails if the editor never opened.
  bool hint = true;
  ModalAnswers answers({[&](QWidget& editor) {
    hint = editor.findChild<QLabel*>("noOutputsHint") != nullptr;
    editor.close();
  }});
  openActivatorEditor("");
  EXPECT_FALSE(hint);
  // From here on there are no outputs, and the same lookup has to find the hint.
  start(false);
  ModalAnswers none({[&](QWidget& editor) {
    hint = editor.findChild<QLabel*>("noOutputsHint") != nullptr;
    editor.close();
  }});
  openActivatorEditor("");
  EXPECT_TRUE(hint);
  // Closing the editor without OK leaves no new record behind.
  EXPECT_TRUE(Store::get().settings.activators.empty());
}

}  // namespace
}  // namespace brv::test
