// Controller templates: the catalogue and its order, the rows of the
// built-in templates, and their pictures: sizes, badges on the drawn
// controls, the bounds of hostile lists and the legend's texts.
#include <gtest/gtest.h>

#include <QColor>
#include <QLocale>
#include <QSet>
#include <clocale>

#include "app/store.h"
#include "control/editors/shortcut_templates.h"
#include "control/editors/template_drawing.h"
#include "engine/engine_test_support.h"

namespace brv {
namespace {

// localeAwareCompare follows the process locale: pinned for the order.
void pinCollation() {
  // The C library and Qt keep separate locale settings, so both are set. They belong to the
  // process, so tests that run later in the same binary see them too.
  std::setlocale(LC_ALL, "C.UTF-8");
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Looks a built-in template up by its exact name and builds it anew, so two calls give separate
// lists. An unknown name records a non-fatal failure and yields an empty list; tests that index
// the result rely on the name being in the catalogue.
std::vector<Shortcut> builtinRows(const QString& name) {
  for (const ShortcutTemplate& t : builtinTemplates())
    if (t.name == name) return t.build();
  ADD_FAILURE() << "no template " << name.toStdString();
  return {};
}

// Asks for the catalogue on each call, so imports added since the last call are included. The
// names keep the catalogue's own order, which is what the order test compares.
QStringList catalogueNames() {
  QStringList names;
  for (const ShortcutTemplate& t : shortcutTemplates()) names << t.name;
  return names;
}

// Fields not named here keep their defaults, so a row has no id, no input and no MIDI part unless
// the test adds one.
Shortcut keyRow(const std::string& key, const std::string& fn,
                std::vector<std::string> modifiers = {}) {
  Shortcut s;
  s.key = key;
  s.fn = fn;
  s.modifiers = std::move(modifiers);
  return s;
}

// The MIDI type follows from the key: "MIDIControlChange" gives "ControlChange", while note on and
// note off both give "Note". Channel 0 means any channel, and the legend then prints no channel.
Shortcut noteRow(const std::string& key, int note, int channel = 0) {
  Shortcut s;
  s.key = key;
  s.fn = "Cut";
  s.midi = ShortcutMidi{channel, note, key == "MIDIControlChange" ? "ControlChange" : "Note"};
  return s;
}

// Samples the picture 1.5 logical units inside the top left corner of a badge. The image holds two
// device pixels per logical unit, hence the factor 2: a badge at (33, 283) is read at device pixel
// (69, 569).
QColor devicePixel(const QImage& image, const QRectF& logical) {
  return image.pixelColor(static_cast<int>(2 * (logical.x() + 1.5)),
                          static_cast<int>(2 * (logical.y() + 1.5)));
}

// Returns the first badge on the control, or null when it has none. The pointer goes into the
// caller's vector, so it must not be used after that vector is cleared or drawn into again.
const TemplateBadge* badgeOf(const std::vector<TemplateBadge>& badges, const QString& control) {
  for (const TemplateBadge& b : badges)
    if (b.control == control) return &b;
  return nullptr;
}

TEST(ShortcutTemplates, CatalogueOrderWithCurrentFirstAndImportsByName) {
  pinCollation();
  test::resetProduction();
  EXPECT_EQ(catalogueNames(),
            (QStringList{"Current", "Audio AKAI APC Mini", "Default Keyboard", "Numeric Keypad",
                         "PTZ Joystick - XBOX Controller", "Stream Deck 15", "X-Keys 24"}));
  // Pushed out of order on purpose: the result must follow the names, not the order of import. "0
  // Desk" sorts before the letters yet lands at index 1, because "Current" is held at the front
  // and takes no part in the sorting.
  importedTemplates().push_back({"0 Desk", "Keyboard", [] { return std::vector<Shortcut>{}; }});
  importedTemplates().push_back({"Zz Desk", "Keyboard", [] { return std::vector<Shortcut>{}; }});
  importedTemplates().push_back({"Ante", "Keyboard", [] { return std::vector<Shortcut>{}; }});
  const QStringList names = catalogueNames();
  EXPECT_EQ(names.first(), "Current");
  EXPECT_EQ(names.at(1), "0 Desk");
  EXPECT_EQ(names.last(), "Zz Desk");
  // The list of imports is shared and lasts beyond this call, so it is emptied before the
  // catalogue is fetched again.
  importedTemplates().clear();

  // "Current" reads the settings when it builds, not when listed.
  const std::vector<ShortcutTemplate> catalogue = shortcutTemplates();
  // The same catalogue object is used before and after the settings change. An empty result first
  // and one row later shows that the build function looks at the store each time it runs.
  EXPECT_TRUE(catalogue.front().build().empty());
  Store::get().settings.shortcuts = {keyRow("F1", "Cut")};
  // "Current" hands out the settings' rows with their ids, unlike the built-in templates, which
  // make new ids on each build.
  Store::get().settings.shortcuts[0].id = "kept";
  ASSERT_EQ(catalogue.front().build().size(), 1u);
  EXPECT_EQ(catalogue.front().build()[0].id, "kept");
}

TEST(ShortcutTemplates, BuiltinRowsCountsAndFreshIds) {
  // The number of rows per template. Later checks here and in the drawing tests address rows by
  // index, so adding or moving a row shifts them.
  const std::vector<std::pair<QString, std::size_t>> counts = {
      {"Default Keyboard", 36}, {"Numeric Keypad", 15}, {"Audio AKAI APC Mini", 45},
      {"X-Keys 24", 24},        {"Stream Deck 15", 15}, {"PTZ Joystick - XBOX Controller", 18}};
  for (const auto& [name, count] : counts)
    EXPECT_EQ(builtinRows(name).size(), count) << name.toStdString();

  // Two builds of 36 rows give 72 different ids, provided no id repeats within a build or between
  // the two.
  std::vector<Shortcut> first = builtinRows("Default Keyboard"),
                        second = builtinRows("Default Keyboard");
  QSet<QString> ids;
  for (const auto* list : {&first, &second})
    for (const Shortcut& s : *list) ids.insert(QString::fromStdString(s.id));
  EXPECT_EQ(ids.size(), 72);
  for (std::size_t i = 0; i < first.size(); ++i) {
    // The ids are known to differ, so they are made equal first; the comparison then covers the
    // remaining fields of the row.
    second[i].id = first[i].id;
    EXPECT_EQ(first[i], second[i]) << i;
  }
  EXPECT_EQ(first[4].key, "D0");
  EXPECT_EQ(first[4].duration, 1000);
  EXPECT_EQ(first[15].key, "OemOpenBrackets");
  EXPECT_EQ(first[33].duration, 500);
  const Shortcut numPad0 = builtinRows("Numeric Keypad")[9];
  EXPECT_EQ(numPad0.key, "NumPad0");
  EXPECT_EQ(numPad0.duration, 0);

  // APC Mini: nine controllers before the notes, all on any channel;
  // note 83 cuts without an input.
  const std::vector<Shortcut> apc = builtinRows("Audio AKAI APC Mini");
  for (std::size_t i = 0; i < apc.size(); ++i) {
    // Stops the test before the optional MIDI part is read if a row lacks it.
    ASSERT_TRUE(apc[i].midi);
    EXPECT_EQ(apc[i].midi->channel, 0);
    EXPECT_EQ(apc[i].key, i < 9 ? "MIDIControlChange" : "MIDINoteOn") << i;
  }
  EXPECT_EQ(apc[42].midi->note, 83);
  EXPECT_EQ(apc[42].fn, "Cut");
  EXPECT_TRUE(apc[42].input.empty());
  // Index 17 is note 0, because nine controllers and eight other notes come first. Badges count
  // from 1, so the same row carries number 18 in the drawing test below.
  EXPECT_EQ(apc[17].midi->note, 0);
  EXPECT_EQ(apc[17].input, "1");

  // Stream Deck: F13 to F15 plain and with Shift; gamepad zoom pressed and
  // released on buttons 4 and 5.
  const std::vector<Shortcut> deck = builtinRows("Stream Deck 15");
  EXPECT_EQ(deck[12].key, "F13");
  EXPECT_EQ(deck[12].modifiers, std::vector<std::string>{"Shift"});
  EXPECT_EQ(deck[12].title, "FTB");
  EXPECT_EQ(deck[0].title, "PVW 1");
  const std::vector<Shortcut> pad = builtinRows("PTZ Joystick - XBOX Controller");
  EXPECT_EQ(pad[7].key, "JoystickPadUpLeft");
  EXPECT_EQ(pad[7].fn, "PTZMoveUpLeft");
  EXPECT_EQ(pad[15].key, "JoystickButtonUp");
  // The button number is kept as text in extraKeys, while the key tells pressed from released.
  // Several buttons can therefore share the key "JoystickButtonUp".
  EXPECT_EQ(pad[15].extraKeys, std::vector<std::string>{"4"});
  EXPECT_EQ(pad[17].extraKeys, std::vector<std::string>{"9"});
}

TEST(TemplateDrawing, PictureSizesByKindAndBounds) {
  test::resetProduction();
  // Sizes are given in logical units but the image has a device pixel ratio of 2: 560 by 206
  // logical units become 1120 by 412 pixels.
  const QImage empty = drawTemplate({}, "Keyboard", 560);
  EXPECT_EQ(empty.size(), QSize(1120, 412));
  EXPECT_EQ(empty.devicePixelRatio(), 2);
  EXPECT_EQ(empty.deviceIndependentSize(), QSizeF(560, 206));

  std::vector<Shortcut> four(4, keyRow("F1", "Cut"));
  // Four rows fill two legend lines of 18 logical units, so the picture grows by 36 units, or 72
  // device pixels.
  EXPECT_EQ(drawTemplate(four, "Keyboard", 560).height(), 412 + 2 * 36);

  // The highest note picks the grid. Note 23 still fits the four-row layout; note 24 switches to
  // sixteen columns, where it falls in the second row (24 / 16 = 1), so the height drops from 4 *
  // 46 + 30 = 214 to 2 * 46 + 30 = 122. Note 10000 is there to show that the rows stop at eight.
  std::vector<Shortcut> note23 = {noteRow("MIDINoteOn", 23)}, note24 = {noteRow("MIDINoteOn", 24)};
  std::vector<Shortcut> huge = {noteRow("MIDINoteOn", 10000)};
  struct Case {
    const char* kind;
    std::vector<Shortcut> list;
    int height;
  };
  // An unknown kind gets a note grid sized by its notes, and an empty kind without rows gets the
  // four-row one. The launch control kind uses two rows even for note 23, where the X-keys kind
  // has four.
  const std::vector<Case> cases = {{"Keyboard", {}, 269},
                                   {"ShuttlePro v2", {}, 269},
                                   {"Joystick / XBOX Controller", {}, 210},
                                   {"AKAI APC Mini", {}, 470},
                                   {"Stream Deck 15", {}, 276},
                                   {"X-keys / MIDI Note", note23, 4 * 46 + 30},
                                   {"X-keys / MIDI Note", note24, 2 * 46 + 30},
                                   {"MIDI ControlChange", {}, 2 * 46 + 30},
                                   {"LaunchControlXL", note23, 2 * 46 + 30},
                                   {"no such kind", huge, 8 * 46 + 30},
                                   {"", {}, 4 * 46 + 30}};
  for (const Case& c : cases)
    EXPECT_EQ(templateDrawingHeight(c.list, c.kind, 882), c.height) << c.kind;

  // 100,000 rows: the legend stops at 64 rows of three columns.
  const std::vector<Shortcut> many(100000, keyRow("A", "Cut"));
  // With 64 lines of three columns at most 192 entries are listed, however long the list is. In
  // logical units the height is 269 for the drawing, 18 * 64 = 1152 for the legend and 30 more;
  // the image doubles that.
  EXPECT_EQ(drawTemplate(many, "Keyboard", 882).height(),
            2 * (269 + 18 * kTemplateLegendRows) + 60);
  // The requested width is cut to the maximum before the image is made, so a huge request cannot
  // ask for a huge image.
  EXPECT_EQ(drawTemplate({}, "", 1000000).width(), 2 * kTemplateMaxWidth);
}

TEST(TemplateDrawing, BadgesSitOnTheBoundControls) {
  test::resetProduction();
  std::vector<TemplateBadge> badges;
  const QImage apc =
      drawTemplate(builtinRows("Audio AKAI APC Mini"), "AKAI APC Mini", 882, &badges);
  const TemplateBadge* note0 = badgeOf(badges, "note:0");
  ASSERT_TRUE(note0);
  EXPECT_EQ(note0->number, 18);  // after the nine controllers and eight notes 64-71
  // The top edge is 14 + 38 * 7 + 3 = 283: note 0 sits in the eighth row from the top. The badge
  // is 17 wide because 18 has two digits; a one-digit number takes 13.
  EXPECT_EQ(note0->rect, QRectF(33, 14 + 38 * 7 + 3, 17, 13));
  EXPECT_EQ(devicePixel(apc, note0->rect), QColor("#0B7A0B"));
  ASSERT_TRUE(badgeOf(badges, "cc:56"));
  EXPECT_EQ(badgeOf(badges, "cc:56")->rect.width(), 13);  // number 9
  EXPECT_FALSE(badgeOf(badges, "note:24"));

  // Keyboard: the lowest number of a key with any modifiers; both Shift
  // caps and Enter with Ent share one.
  badges.clear();
  // Rows are numbered from 1 in list order. F1 with Ctrl is row 1 and plain F1 is row 2, yet both
  // mean the same cap, so its badge shows 1.
  const std::vector<Shortcut> keys = {keyRow("F1", "Cut", {"Ctrl"}), keyRow("F1", "Fade"),
                                      keyRow("LShiftKey", "Cut"), keyRow("Return", "Cut")};
  const QImage keyboard = drawTemplate(keys, "Keyboard", 882, &badges);
  // Collects the numbers per control, so a control drawn as two caps shows up as two equal
  // entries. The five badges here belong to three controls.
  std::map<QString, std::vector<int>> numbers;
  for (const TemplateBadge& b : badges) {
    numbers[b.control].push_back(b.number);
    EXPECT_EQ(devicePixel(keyboard, b.rect), QColor("#0B7A0B")) << b.control.toStdString();
  }
  EXPECT_EQ(numbers["key:F1"], std::vector<int>{1});
  EXPECT_EQ(numbers["key:ShiftKey"], (std::vector<int>{3, 3}));
  EXPECT_EQ(numbers["key:Enter"], (std::vector<int>{4, 4}));
  EXPECT_EQ(numbers.size(), 3u);

  // A note far out of range is drawn in no cell but keeps the grid at
  // eight rows of sixteen.
  badges.clear();
  // The row with note 10000 gets no badge but still uses up number 1, so note 127 carries number 2
  // and agrees with the legend.
  const QImage grid = drawTemplate({noteRow("MIDINoteOn", 10000), noteRow("MIDINoteOn", 127)},
                                   "X-keys / MIDI Note", 882, &badges);
  ASSERT_EQ(badges.size(), 1u);
  EXPECT_EQ(badges[0].control, "note:127");
  EXPECT_EQ(badges[0].number, 2);
  EXPECT_FALSE(grid.isNull());
}

TEST(TemplateDrawing, ControlIdentitiesAndLegendTexts) {
  test::resetProduction();
  // The order of adding gives the numbers the legend prints: "gfx" becomes "2 Input" and "three"
  // becomes "3 Input".
  test::addInput("cam", "Camera");
  test::addInput("gfx", "Graphics");
  test::addInput("three", "Third");
  Shortcut pressed = keyRow("JoystickButtonDown", "Cut"),
           released = keyRow("JoystickButtonUp", "PTZZoomStop");
  pressed.extraKeys = {"4"};
  released.extraKeys = {"4"};
  // Twenty digits do not fit an integer; such a button number is read as 0 instead of failing.
  Shortcut overflowing = keyRow("JoystickButtonDown", "Cut");
  overflowing.extraKeys = {"99999999999999999999"};
  // An identity names the physical control, so channel and on or off are dropped: note 60 is the
  // same pad on channels 3 and 5. A note key without a MIDI part gives -1. Modifiers come out in a
  // fixed order, so Shift and Alt in either role read "Alt+Shift", and the left or right side of a
  // key is dropped.
  const std::vector<std::pair<Shortcut, QString>> ids = {
      {noteRow("MIDINoteOn", 60, 3), "note:60"},
      {noteRow("MIDINoteOff", 60, 5), "note:60"},
      {noteRow("MIDIControlChange", 7), "cc:7"},
      {keyRow("MIDINoteOn", "Cut"), "note:-1"},
      {pressed, "btn:4"},
      {released, "btn:4"},
      {overflowing, "btn:0"},
      {keyRow("JoystickPadUpLeft", "Cut"), "pad:UpLeft"},
      {keyRow("F13", "Cut", {"Shift"}), "key:Shift+F13"},
      {keyRow("RMenu", "Cut", {"Shift", "Alt"}), "key:Alt+Shift+Menu"}};
  for (const auto& [s, id] : ids) EXPECT_EQ(controlId(s), id) << id.toStdString();

  // Takes the row by value and returns the changed copy, so a table entry can be adjusted in place
  // without touching other entries.
  auto with = [](Shortcut s, const std::function<void(Shortcut&)>& change) {
    change(s);
    return s;
  };
  // Milliseconds are printed as seconds, so 500 reads "0.5s". PreviewInput shows no duration
  // although one is set. An input that cannot be found is printed as it stands, and an empty one
  // reads "Preview" for functions such as Fade, but is left out for SetVolume without a MIDI part.
  const std::vector<std::pair<Shortcut, QString>> texts = {
      {with(keyRow("D1", "Fade"), [](Shortcut& s) { s.duration = 1000; }), "1  Fade Preview (1s)"},
      {with(keyRow("A", "Cut", {"Shift"}), [](Shortcut& s) { s.input = "1", s.duration = 1000; }),
       "Shift+A  Cut 1 Input (1s)"},
      {with(noteRow("MIDIControlChange", 21, 2),
            [](Shortcut& s) { s.fn = "SetVolume", s.input = "three"; }),
       "MIDI CC 21 (Ch 2)  SetVolume 3 Input"},
      {with(noteRow("MIDIControlChange", 21, 2),
            [](Shortcut& s) { s.fn = "SetVolume", s.input = "three", s.value = "50"; }),
       "MIDI CC 21 (Ch 2)  SetVolume 3 Input \"50\""},
      {with(noteRow("MIDINoteOff", 60), [](Shortcut& s) { s.fn = "Fade", s.duration = 500; }),
       "MIDI Note Off 60  Fade Preview (0.5s)"},
      {keyRow("MIDIControlChange", "SetVolume"), "MIDIControlChange  SetVolume"},
      {released, "Joystick Button 4 Up  PTZZoomStop"},
      {with(keyRow("F2", "PreviewInput"), [](Shortcut& s) { s.input = "gone", s.duration = 300; }),
       "F2  PreviewInput gone"},
      {with(keyRow("F3", "OverlayInput2In"), [](Shortcut&) {}), "F3  OverlayInput2In Preview"},
      {with(keyRow("F4", "Fade"), [](Shortcut& s) { s.input = "gfx", s.mix = 3; }),
       "F4  Fade 2 Input Mix 3"},
  };
  for (const auto& [s, text] : texts) EXPECT_EQ(templateLegendText(s), text) << text.toStdString();
}

}  // namespace
}  // namespace brv
