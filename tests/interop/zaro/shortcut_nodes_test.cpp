// zAro shortcut and trigger elements, their signatures and the shortcut
// arrays and script arrays.
#include "interop/zaro/shortcut_nodes.h"
#include "interop/zaro/shortcut_arrays.h"

#include "zaro_fixture.h"

namespace brv::zaro {
namespace {

// Follows shortcuts and triggers from zAro elements into the application's structs and back, first
// as single elements and then as whole arrays. element() wraps children in a Shortcut element, so
// a test can give just the parts it is about. Writing goes into an existing node and keeps text
// that already means the same. For arrays, elements are matched to shortcuts again, so children
// that the structs have no field for survive a change. The signatures compare two shortcuts by
// what they do and leave out their look and identity.
XNode element(const QString& children) {
  XNode node;
  EXPECT_TRUE(parseXml("<Shortcut>" + children + "</Shortcut>", node));
  return node;
}

TEST(ZaroShortcutNodes, KeysAndModifiers) {
  // Both ways of writing a key combination are read, with commas or plus signs. ExpandedKey is
  // used where Key says None.
  struct Case {
    const char* children;
    const char* key;
    std::vector<std::string> modifiers;
  } const cases[] = {
      {"<Key>F1, Control, Shift</Key>", "F1", {"Ctrl", "Shift"}},
      {"<Key>Ctrl+Shift+F1</Key>", "F1", {"Ctrl", "Shift"}},
      {"<Key>None</Key><ExpandedKey>A, Alt</ExpandedKey>", "A", {"Alt"}},
      {"<Key>None</Key>", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    const Shortcut s = shortcutFromNode(element(c.children), {});
    EXPECT_EQ(s.key, c.key);
    EXPECT_EQ(s.modifiers, c.modifiers);
  }
  // The present text stays if it names the same combination, whatever the order of its modifiers.
  // New text has a fixed order of Shift, Control, Alt, and an empty key is written as None.
  struct Write {
    const char* present;
    const char* key;
    std::vector<std::string> modifiers;
    const char* written;
  } const writes[] = {
      {"Q", "B", {"Alt", "Ctrl", "Shift"}, "B, Shift, Control, Alt"},
      {"B, Control, Alt, Shift", "B", {"Alt", "Ctrl", "Shift"}, "B, Control, Alt, Shift"},
      {"A, Control", "A", {"Meta"}, "A, Control"},
      {"Q", "", {}, "None"},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.written);
    XNode node = element(QString("<Key>%1</Key>").arg(w.present));
    Shortcut s;
    s.key = w.key;
    s.modifiers = w.modifiers;
    shortcutToNode(node, s, {});
    EXPECT_EQ(node.childText("Key"), w.written);
  }
}

TEST(ZaroShortcutNodes, MixAndMidiNumbering) {
  // zAro counts mixes from 0, so 3 reads as 4. Its 0 stays 0 and does not become 1, and text that
  // is no number counts as 0.
  for (auto [text, mix] : {std::pair{"0", 0}, {"1", 2}, {"3", 4}, {"x", 0}})
    EXPECT_EQ(shortcutFromNode(element(QString("<Mix>%1</Mix>").arg(text)), {}).mix, mix) << text;
  Shortcut s;
  s.mix = 2;
  XNode without = element("");
  shortcutToNode(without, s, {});
  EXPECT_EQ(without.childText("Mix"), "1");
  // Mix 1 is zAro's 0, the same as having no element, so nothing is added. An element that is
  // already there must still be set to 0, as with the 3 below.
  s.mix = 1;
  XNode none = element("");
  shortcutToNode(none, s, {});
  EXPECT_EQ(none.child("Mix"), nullptr);
  XNode with = element("<Mix>3</Mix>");
  shortcutToNode(with, s, {});
  EXPECT_EQ(with.childText("Mix"), "0");
  XNode trigger = defaultShortcutNode("InputTrigger");
  triggerToNode(trigger, InputTrigger{}, {});
  EXPECT_EQ(trigger.childText("Mix"), "0");

  const Shortcut note = shortcutFromNode(
      element("<Key>MIDINoteOn</Key><MIDINote>60</MIDINote><MIDIChannel>0</MIDIChannel>"), {});
  ASSERT_TRUE(note.midi);
  // zAro counts MIDI channels from 0 and the application from 1. Values outside the range end at
  // the nearest channel: 20 gives 16 and -3 gives 1.
  EXPECT_EQ(note.midi->channel, 1);
  EXPECT_EQ(note.midi->note, 60);
  EXPECT_EQ(note.midi->type, "Note");
  EXPECT_EQ(shortcutFromNode(element("<MIDIChannel>20</MIDIChannel>"), {}).midi->channel, 16);
  EXPECT_EQ(shortcutFromNode(element("<MIDIChannel>-3</MIDIChannel><MIDINote>5</MIDINote>"), {})
                .midi->channel,
            1);
  // A note number without a key still makes it a MIDI shortcut, so the key is filled in.
  EXPECT_EQ(shortcutFromNode(element("<Key>None</Key><MIDINote>60</MIDINote>"), {}).key,
            "MIDINoteOn");
  EXPECT_EQ(shortcutFromNode(element("<Key>MIDIControlChange</Key>"), {}).midi->type,
            "ControlChange");
  // A plain key without MIDI children must not get a MIDI part.
  EXPECT_FALSE(shortcutFromNode(element("<Key>F2</Key>"), {}).midi);
  for (auto [channel, written] : {std::pair{1, "0"}, {16, "15"}}) {
    Shortcut m;
    m.midi = ShortcutMidi{channel, 7, "Note"};
    XNode node = element("");
    shortcutToNode(node, m, {});
    EXPECT_EQ(node.childText("MIDIChannel"), written);
  }
}

TEST(ZaroShortcutNodes, FieldsAndInputs) {
  const Shortcut fresh = shortcutFromNode(
      element("<DisplayType></DisplayType><ControllerHidden>True</ControllerHidden>"), {});
  // An element without an ID gets a new one, so that every shortcut can be told apart.
  EXPECT_FALSE(fresh.id.empty());
  EXPECT_EQ(fresh.display, "Default");
  // The meaning is turned round: hidden in zAro is not shown in the web here.
  EXPECT_FALSE(fresh.showInWeb);
  // Maps the number of an input to its key. By number, the map wins; a number it lacks falls back
  // to the key in the element, and the nil key means no input.
  const KeyByNumber numbers{{"3", "mapped"}};
  const QString byNumber =
      "<GetInputByNumber>true</GetInputByNumber><Input><Key>%1</Key><Number>%2</Number></Input>";
  EXPECT_EQ(shortcutFromNode(element(byNumber.arg("zk", "3")), numbers).input, "mapped");
  EXPECT_EQ(shortcutFromNode(element(byNumber.arg("zk", "4")), numbers).input, "zk");
  EXPECT_EQ(shortcutFromNode(element(byNumber.arg(kNilKey, "4")), numbers).input, "");
  const QString byKey =
      "<GetInputByNumber>false</GetInputByNumber><Input><Key>zk</Key><Number>3</Number></Input>";
  // With GetInputByNumber off the number is ignored, even though the map knows it.
  EXPECT_EQ(shortcutFromNode(element(byKey), numbers).input, "zk");

  XNode node = element("");
  Shortcut s;
  s.input = "unknown";
  shortcutToNode(node, s, {{"other", 5}});
  // An input without a known number is written with 0.
  EXPECT_EQ(node.child("Input")->childText("Number"), "0");
  s.input.clear();
  shortcutToNode(node, s, {});
  EXPECT_EQ(node.child("Input")->childText("Key"), kNilKey);
  InputTrigger self;
  self.input = "Self";
  XNode trigger = defaultShortcutNode("InputTrigger");
  // "Self" is a fixed word and not an input key, so it becomes the nil key even if the map has an
  // entry by that name.
  triggerToNode(trigger, self, {{"Self", 9}});
  EXPECT_EQ(trigger.child("Input")->childText("Key"), kNilKey);
}

TEST(ZaroShortcutNodes, DefaultElementsAndSignatures) {
  const XNode trigger = defaultShortcutNode("InputTrigger");
  // A trigger has two children more than a shortcut, TriggerTime and Trigger, and Delay stands
  // between them.
  ASSERT_EQ(trigger.children.size(), 26u);
  EXPECT_EQ(trigger.children[23].name, "TriggerTime");
  EXPECT_EQ(trigger.children[24].name, "Delay");
  EXPECT_EQ(trigger.children[25].name, "Trigger");
  const XNode shortcut = defaultShortcutNode("Shortcut");
  ASSERT_EQ(shortcut.children.size(), 24u);
  EXPECT_EQ(shortcut.children[22].name, "JSPressureEnabled");
  EXPECT_EQ(shortcut.children[23].name, "Delay");
  EXPECT_TRUE(shortcut.child("Value")->selfClosing);
  // Each default element gets its own ID, so two calls must not give the same one.
  EXPECT_NE(shortcut.childText("ID"), defaultShortcutNode("Shortcut").childText("ID"));

  Shortcut a;
  a.key = "F1";
  a.modifiers = {"Shift", "Ctrl"};
  Shortcut b = a;
  // Identity, colour, title and the order of modifiers do not count, and mix 1 is the same as the
  // unset mix. Mix 2 is a real difference.
  b.id = "other";
  b.colour = "#FF0000";
  b.title = "t";
  b.mix = 1;
  b.modifiers = {"Ctrl", "Shift"};
  EXPECT_EQ(shortcutSig(a), shortcutSig(b));
  b.mix = 2;
  EXPECT_NE(shortcutSig(a), shortcutSig(b));
  InputTrigger t;
  t.trigger = "OnTransitionIn";
  XNode written = defaultShortcutNode("InputTrigger");
  triggerToNode(written, t, {});
  // A trigger written into a default element and read back must have the same signature, or
  // unchanged triggers would look changed.
  EXPECT_EQ(triggerSig(triggerFromNode(written)), triggerSig(t));
  t.delay = 5;
  EXPECT_NE(triggerSig(triggerFromNode(written)), triggerSig(t));
}

QString array(const QString& shortcuts) {
  return "<ArrayOfShortcut xmlns:xsd=\"x\">" + shortcuts + "</ArrayOfShortcut>";
}

// JSButton is 7 and not the default 0, which shows later whether an element was reused or built
// anew. The placeholders stand for the ID, the key and the disabled flag.
const char* kZaroShortcut =
    "<Shortcut><ID>%1</ID><Key>%2</Key><Function>Cut</Function><Disabled>%3</Disabled><JSButton>7</"
    "JSButton></Shortcut>";

TEST(ZaroShortcutArrays, UnchangedShortcutsLeaveTheArrayAsItWas) {
  XNode root;
  const QString text = array(QString(kZaroShortcut).arg("id1", "F1", "false") + "<Other/>" +
                             QString(kZaroShortcut).arg("id2", "F2", "false"));
  ASSERT_TRUE(parseXml(text, root));
  std::vector<Shortcut> read;
  // The last argument marks the shortcuts read here as local.
  readShortcutArray(root, read, {}, true);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_TRUE(read[0].local);
  const QString before = writeNested(root);
  // The foreign element between the two shortcuts must also keep its place when nothing has
  // changed.
  writeShortcutArray(root, read, {}, {});
  EXPECT_EQ(writeNested(root), before);
}

TEST(ZaroShortcutArrays, ChangedShortcutsReuseTheirElements) {
  XNode root;
  ASSERT_TRUE(parseXml(array(QString(kZaroShortcut).arg("id1", "F1", "false") +
                             QString(kZaroShortcut).arg("id2", "F2", "false") +
                             QString(kZaroShortcut).arg("id3", "F3", "true")),
                       root));
  std::vector<Shortcut> read;
  readShortcutArray(root, read, {}, false);
  read[0].value = "changed";
  read.erase(read.begin() + 1);  // an enabled one is gone
  read.erase(read.begin() + 1);  // and so is the disabled one
  // The twin has the same content as the first shortcut, which already claims the element id1, so
  // it needs an element of its own.
  Shortcut twin = read[0];
  twin.id = "new";
  read.push_back(twin);
  writeShortcutArray(root, read, {}, {});
  ASSERT_EQ(root.children.size(), 3u);
  EXPECT_EQ(root.children[0].childText("ID"), "id1");
  EXPECT_EQ(root.children[0].childText("JSButton"), "7");  // children the system does not map stay
  EXPECT_EQ(root.children[0].childText("Value"), "changed");
  EXPECT_EQ(root.children[1].childText("ID"), "new");  // no element left: a default one
  EXPECT_EQ(root.children[1].childText("JSButton"), "0");
  EXPECT_EQ(root.children[2].childText("ID"), "id3");  // a disabled one stays, at the end
  // Writing an empty list removes the enabled shortcuts and leaves the disabled one, so the array
  // is not empty.
  writeShortcutArray(root, {}, {}, {});
  EXPECT_EQ(root.children.size(), 1u);
  EXPECT_FALSE(root.selfClosing);
}

TEST(ZaroShortcutArrays, Scripts) {
  XNode root;
  ASSERT_TRUE(
      parseXml("<ArrayOfScript><S><Title>one</Title><Code>a()</Code></S></ArrayOfScript>", root));
  std::vector<Script> scripts;
  readScriptArray(root, scripts, true);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].name, "one");
  EXPECT_EQ(scripts[0].code, "a()");
  const QString before = test::writeAlone(root);
  writeScriptArray(root, scripts);
  EXPECT_EQ(test::writeAlone(root), before);
  scripts[0].code = "b()";
  Script added;
  added.name = "two";
  added.code = "c()";
  scripts.push_back(added);
  // A changed script is written back under the names its element already uses. A new one gets the
  // element Script with Name and Text.
  writeScriptArray(root, scripts);
  EXPECT_EQ(test::writeAlone(root),
            "<ArrayOfScript><S><Title>one</Title><Code>b()</Code></S><Script><Name>two</"
            "Name><Text>c()</Text></Script>"
            "</ArrayOfScript>");
}

}  // namespace
}  // namespace brv::zaro
