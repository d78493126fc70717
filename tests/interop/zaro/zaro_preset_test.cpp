// zAro presets: the type map, the default elements, opening and saving
// documents (unchanged ones come back byte for byte), the embedded own
// state, the blocks, and what bad files do.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/preset_document.h"
#include "interop/zaro/conversions.h"
#include "interop/zaro/input_node.h"
#include "interop/zaro/input_types.h"
#include "interop/zaro/net_text.h"
#include "interop/zaro/preset_file.h"
#include "state/address_secret.h"
#include "state/defaults.h"
#include "state/vocab/input_types.h"
#include "zaro_fixture.h"
#include "zaro_preset_fixture.h"

namespace brv::zaro {
namespace {

using test::fixtureInput;
using test::fixturePreset;

// Follows presets from text to production and back: how type codes map, what the default elements
// hold, what a save may change and which files are refused. openText converts a text held in
// memory, presetXml writes the production again, and the tests compare whole texts or look at
// single elements after an edit. Opening writes into the settings it is given and saving reads
// from them, so a test hands the same object to both. Inputs that could not be mapped and own
// state that could not be read leave notes in the report.
XNode elementOf(const QString& text) {
  XNode node;
  EXPECT_TRUE(parseXml(text, node)) << text.toStdString();
  return node;
}

// Opens a preset text as if from `folder`, with default settings.
ProductionState openText(const QString& text, Report& report, AppSettings& settings,
                         const QString& folder = test::presetFolder(), bool embedded = true) {
  // The file name need not exist, since the text is passed in; its folder is where media are
  // searched for. With embedded false, the own state inside the text is left aside and the zAro
  // elements are converted.
  return convertPreset(text, folder + "/show.zaro", report, settings, embedded);
}

TEST(ZaroTypeMap, ElementsGiveTheirTypes) {
  struct Case {
    const char* element;
    const char* path;
    const char* type;
    bool known;
  };
  // The code alone does not settle the type. The path's extension separates audio from video and
  // PDF from PowerPoint, its scheme separates Stream from Browser, and upper or lower case makes
  // no difference. Code 22 needs a Videos attribute, even an empty one, to be a List. The last
  // code does not fit a 32-bit integer and still gives Video.
  const Case cases[] = {
      {R"(<Input />)", "C:\\a\\song.MP3", "AudioFile", true},
      {R"(<Input />)", "clip.mov", "Video", true},
      {R"(<Input Type="3" />)", "deck.pdf", "PDF", true},
      {R"(<Input Type="3" />)", "deck.pptx", "PowerPoint", true},
      {R"(<Input Type="5" CapturePath="Blackmagic intensity Pro" />)", "", "DeckLink", true},
      {R"(<Input Type="5" CapturePath="USB Camera" />)", "", "Camera", true},
      {R"(<Input Type="12" ColourBars="True" />)", "", "ColourBars", true},
      {R"(<Input Type="22" Videos="" />)", "", "List", true},
      {R"(<Input Type="22" />)", "", "Blank", false},
      {R"(<Input Type="3002" />)", "rtmp://host/live", "Stream", true},
      {R"(<Input Type="3002" />)", "HTTPS://example.org", "Browser", true},
      {R"(<Input Type="8100" AudioPath="x" />)", "", "AudioInput", true},
      {R"(<Input Type="77" />)", "t.gtzip", "Title", true},
      {R"(<Input Type="99999999999" />)", "", "Video", true},
  };
  for (const Case& c : cases) {
    // Starts false, so a row that expects true fails if typeForInput does not set it.
    bool known = false;
    EXPECT_EQ(typeForInput(elementOf(c.element), c.path, &known), c.type) << c.element << c.path;
    EXPECT_EQ(known, c.known) << c.element << c.path;
  }
}

// The inputs a preset opens as carry type names of this system; kinds it
// lacks are Blank inputs with a note (PDF files are PowerPoint inputs).
TEST(ZaroTypeMap, EveryCodeOpensAsALandedType) {
  const std::vector<std::string> names = inputTypeNames();
  for (const InputTemplate& t : inputTemplates()) {
    Report report;
    AppSettings settings;
    // The production is a temporary that dies with this statement, so the type is copied out. If
    // the input had been dropped, at(0) would throw.
    const std::string type = openText(fixturePreset({fixtureInput(t.code, 1)}), report, settings)
                                 .inputs.at(0)
                                 .type;
    EXPECT_NE(std::find(names.begin(), names.end(), type), names.end()) << t.code << " " << type;
  }
  XNode placeholder = fixtureInput(2000, 1, "Hold");
  XNode pdf = fixtureInput(3, 2);
  // typeForInput answers PDF for a PDF path, as the table above shows, but the opened input
  // carries PowerPoint. The upper-case extension has to match as well.
  pdf.text = "/decks/talk.PDF";
  Report report;
  AppSettings settings;
  const ProductionState p = openText(fixturePreset({placeholder, pdf}), report, settings);
  EXPECT_EQ(p.inputs[0].type, "Blank");
  EXPECT_TRUE(report.notes.join("\n").contains("Input 1 \"Hold\": zAro input type 2000 is not known"));
  EXPECT_EQ(p.inputs[1].type, "PowerPoint");
}

TEST(ZaroTypeMap, InputsGiveTheirCodes) {
  auto codeOf = [](const char* type, bool later = false, const char* path = nullptr) {
    InputState input = defaultInput(type, 1, "x");
    if (path) input.source.path = path;
    bool known = true;
    // The braces matter: a braced list is evaluated from left to right, so known is read after
    // codeForType has set it. In an ordinary call's parentheses the order would be unspecified.
    return std::pair{codeForType(input, later, &known), known};
  };
  EXPECT_EQ(codeOf("Title", false, "/t/Lower.XAML").first, 9);
  EXPECT_EQ(codeOf("Title", false, "/t/lower.gtzip").first, 9000);
  EXPECT_EQ(codeOf("Replay").first, 3000);
  EXPECT_EQ(codeOf("Replay", true).first, 3001);
  EXPECT_EQ(codeOf("TestSignal"), std::pair(12, true));
  // The code and the flag are separate answers. Clock has no code at all and gives -1, while PDF
  // gives the usable code 3 with the flag off, so a code of 0 or more does not mean that the type
  // is known.
  EXPECT_EQ(codeOf("Clock"), std::pair(-1, false));
  EXPECT_EQ(codeOf("PDF"), std::pair(3, false));
  InputState srt = defaultInput("Stream", 1, "s");
  srt.source.streamType = "SRT (Listener)";
  EXPECT_EQ(codeForType(srt, false, nullptr), 10000);
  // Some codes count as one type: the two replay codes, both title codes, plain streams and SRT,
  // 13 and 16. Codes 12 and 1000 stay apart, although a test signal is saved as 12.
  EXPECT_TRUE(sameZaroType(3000, 3001));
  EXPECT_FALSE(sameZaroType(3001, 3002));
  EXPECT_TRUE(sameZaroType(9, 9000));
  EXPECT_TRUE(sameZaroType(20, 10000));
  EXPECT_TRUE(sameZaroType(13, 16));
  EXPECT_FALSE(sameZaroType(12, 1000));
}

TEST(ZaroTemplates, DefaultElementsCarryTheirNestedDefaults) {
  ASSERT_EQ(inputTemplates().size(), 39u);
  const XNode image = inputTemplate(99);
  EXPECT_EQ(image.attr("Type"), "99");
  // The element of code 99 has its own Type but as many attributes as that of code 1.
  EXPECT_EQ(image.attributes.size(), inputTemplate(1).attributes.size());
  const XNode video = inputTemplate(0);
  XNode positions;
  // The attribute's value is itself an XML document kept as text, so it needs a second parse. A
  // default element already has seven position entries, and its trigger list is an empty array
  // element, not an empty string.
  ASSERT_TRUE(parseNested(video.attr("Positions"), positions));
  EXPECT_EQ(positions.children.size(), 7u);
  XNode triggers;
  ASSERT_TRUE(parseNested(video.attr("Triggers"), triggers));
  EXPECT_EQ(triggers.name, "ArrayOfInputTrigger");
  EXPECT_TRUE(triggers.children.empty());
  // The mixer group sits between the bus volumes and BusMaster.
  const auto& a = video.attributes;
  // Gives an attribute's place in the element, or -1 when it has none. Order is checked because
  // saved documents are compared byte for byte.
  auto at = [&a](const char* name) {
    for (qsizetype i = 0; i < a.size(); ++i)
      if (a[i].first == name) return i;
    return qsizetype(-1);
  };
  EXPECT_LT(at("BusGVolumeF"), at("MixerCollapsed"));
  EXPECT_LT(at("AudioRackXML"), at("BusMaster"));
  EXPECT_EQ(inputTemplate(1).hasAttr("MixerCollapsed"), false);
}

TEST(ZaroTemplates, BuiltInDocumentHasTheTopLevelElements) {
  XNode root;
  ASSERT_TRUE(parseXml(joinTemplate(PRESET_TEMPLATE), root));
  // The count and the places are pinned because inputs are inserted in front of State, which
  // stands at index 2 while the document has no inputs.
  ASSERT_EQ(root.children.size(), 28u);
  EXPECT_EQ(root.children[2].name, "State");
  EXPECT_TRUE(root.children[2].selfClosing);
  EXPECT_EQ(root.children[27].name, "OutputFormat");
  const QString text = test::documentText(root);
  // The line break and spaces inside CustomName are content. Reading and writing must keep them
  // rather than fold the element into a self-closing one.
  EXPECT_TRUE(text.contains("<CustomName>\r\n      </CustomName>"));
  XNode lists;
  ASSERT_TRUE(parseNested(root.children[2].attr("PlayLists"), lists));
  // Parsing a nested document and writing it again must give the same characters, or a save that
  // goes through it would change text nobody edited.
  EXPECT_EQ(writeNested(lists), root.children[2].attr("PlayLists"));
}

// One fixture per input type code: each opens as its type and is saved
// back byte for byte. TestSignal (1000) is the one code saved as another.
TEST(ZaroPresetFile, EveryInputCodeOpensAndSavesUnchanged) {
  for (const InputTemplate& t : inputTemplates()) {
    SCOPED_TRACE(t.code);
    const QString text = fixturePreset({fixtureInput(t.code, 1)});
    Report report;
    AppSettings settings = defaultSettings({});
    // The stream quality of a preset is read into the first profile, so one is made ready here.
    settings.streaming.profiles.resize(1);
    const ProductionState p = openText(text, report, settings);
    ASSERT_EQ(p.inputs.size(), 1u);
    // Inputs refer to each other by key, for example in overlays and virtual inputs, so the key
    // must come through as it was.
    EXPECT_EQ(p.inputs[0].key, test::fixtureKey(1).toStdString());
    const QString saved = presetXml(p, false, settings);
    if (t.code == 1000) {
      EXPECT_EQ(p.inputs[0].type, "TestSignal");
      EXPECT_TRUE(saved.contains("Type=\"12\""));
      continue;
    }
    // The lambda runs only when the comparison fails. It finds the first line that differs and
    // cuts it to 300 characters, since an Input line holds whole nested documents. The word
    // "lengths" means that the lines both texts share are equal and just their number differs.
    EXPECT_EQ(saved, text) << "first differing line: " << [&] {
      const QStringList a = saved.split("\r\n"), b = text.split("\r\n");
      for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) return (a[i].left(300) + "\n vs \n" + b[i].left(300)).toStdString();
      return std::string("lengths");
    }();
  }
}

// A Test Signal's title goes out as it came in: the element saved in its
// place (a Colour input's, which shows bars) carries the title the file
// gave, not the name a fresh bars input would get.
TEST(ZaroPresetFile, ATestSignalsTitleIsSavedAsItCameIn) {
  for (const QString& title : {QStringLiteral("Bars"), QStringLiteral("Colour Bars")}) {
    SCOPED_TRACE(title.toStdString());
    Report report;
    AppSettings settings = defaultSettings({});
    settings.streaming.profiles.resize(1);
    const ProductionState p =
        openText(fixturePreset({fixtureInput(1000, 1, title)}), report, settings);
    ASSERT_EQ(p.inputs.size(), 1u);
    EXPECT_EQ(p.inputs[0].title, title.toStdString());
    XNode saved;
    ASSERT_TRUE(parseXml(presetXml(p, false, settings), saved));
    const XNode* input = nullptr;
    for (const XNode& child : saved.children)
      if (child.name == "Input") input = &child;
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->attr("Type").toStdString(), "12");
    EXPECT_EQ(input->attr("OriginalTitle").toStdString(), title.toStdString());
    // Title appears when an input is renamed, as EditsAreWrittenAndTheRestKept shows. Finding it
    // here would mean that the save took the unedited title for a change.
    EXPECT_FALSE(input->hasAttr("Title")) << input->attr("Title").toStdString();
    // And it comes back under it.
    Report again;
    const ProductionState back = openText(presetXml(p, false, settings), again, settings);
    ASSERT_EQ(back.inputs.size(), 1u);
    EXPECT_EQ(back.inputs[0].title, title.toStdString());
  }
}

// Tests index these four inputs by place: Intro at 0, Black at 1, Lower third at 2 and Mic at 3.
// The text pointer, if given, receives the exact document that was opened, for comparing with a
// save.
ProductionState showProduction(Report& report, AppSettings& settings, QString* text = nullptr) {
  const QString doc =
      fixturePreset({fixtureInput(0, 1, "Intro"), fixtureInput(12, 2, "Black"),
                     fixtureInput(9000, 3, "Lower third"), fixtureInput(7, 4, "Mic")});
  if (text) *text = doc;
  return openText(doc, report, settings);
}

TEST(ZaroPresetFile, OwnStateTravelsInsideTheFile) {
  Report report;
  AppSettings settings;
  QString text;
  ProductionState p = showProduction(report, settings, &text);
  // This edit tells the sources apart later: opening from the own state must bring back 50.
  p.inputs[3].audio.volume = 50;
  const QString embedded = presetXml(p, true, settings);
  const QString bare = presetXml(p, false, settings);
  EXPECT_FALSE(bare.contains("<Brivane"));
  // Apart from its own element, the embedded save must equal the bare one to the byte, so zAro's
  // part does not depend on the embedding.
  EXPECT_EQ(test::withoutOwn(embedded), bare);
  // Two saves differ only inside the own element, whose hash stays.
  const QString again = presetXml(p, true, settings);
  EXPECT_EQ(test::withoutOwn(again), test::withoutOwn(embedded));
  // Dereferences the own element without a check, so it must be given a text saved with embedding
  // on.
  auto hashOf = [](const QString& t) {
    XNode root;
    parseXml(t, root);
    return root.child("Brivane")->attr("Hash");
  };
  EXPECT_EQ(hashOf(again), hashOf(embedded));
  // Forty hex digits are the length of a SHA-1. It is taken over the document without the own
  // element, which is why two saves of one production agree on it.
  EXPECT_EQ(hashOf(embedded).size(), 40);

  Report cached;
  const ProductionState opened = openText(embedded, cached, settings);
  EXPECT_TRUE(cached.fromCache);
  ASSERT_EQ(opened.inputs.size(), 4u);
  EXPECT_EQ(opened.inputs[3].audio.volume, 50);
  EXPECT_EQ(opened.inputs[2].title, "Lower third");
  // The state read from the own element still carries the kept zAro document, which a later save
  // needs to write back the parts this program does not edit.
  EXPECT_TRUE(opened.ext.contains("zaro"));

  Report bypassed;
  openText(embedded, bypassed, settings, test::presetFolder(), false);
  EXPECT_FALSE(bypassed.fromCache);

  // An attribute changed outside the own element: the conversion is used.
  QString edited = embedded;
  // The title lies in the part the hash covers. The stored hash therefore no longer matches, and
  // Voice from the file wins over Mic in the own state.
  edited.replace("OriginalTitle=\"Mic\"", "OriginalTitle=\"Voice\"");
  Report converted;
  const ProductionState fresh = openText(edited, converted, settings);
  EXPECT_FALSE(converted.fromCache);
  EXPECT_EQ(fresh.inputs[3].title, "Voice");

  // Own state that no longer reads: the conversion, with a note.
  XNode root;
  parseXml(embedded, root);
  XNode* own = root.child("Brivane");
  own->text = "{\"format\": 5}";
  own->setAttr("Hash", "");
  const QString body = test::documentText(root);
  XNode stripped = root;
  // The own element is the last child, so dropping the last child of the copy leaves exactly the
  // document the hash is taken over.
  stripped.children.pop_back();
  // The hash has to be right for this document. With a wrong one, the mismatch alone would lead to
  // the conversion, and the unreadable state would not be reached or noted.
  own->setAttr("Hash",
               QString::fromLatin1(QCryptographicHash::hash(test::documentText(stripped).toUtf8(),
                                                            QCryptographicHash::Sha1)
                                       .toHex()));
  Report broken;
  const ProductionState fallback = openText(test::documentText(root), broken, settings);
  EXPECT_FALSE(broken.fromCache);
  EXPECT_EQ(fallback.inputs.size(), 4u);
  EXPECT_TRUE(broken.notes.join("\n").contains("could not be read"))
      << broken.notes.join("\n").toStdString();
  (void)body;
}

TEST(ZaroPresetFile, EditsAreWrittenAndTheRestKept) {
  Report report;
  AppSettings settings;
  QString text;
  ProductionState p = showProduction(report, settings, &text);
  p.inputs[0].title = "Opening";
  // Positions are written as whole numbers, so 2500.4 goes out as 2500.
  p.inputs[0].position = 2500.4;
  p.inputs[3].audio.volume = 0;
  // This input has no element from the opened file, so the save has to build one from the default
  // element of its type.
  p.inputs.push_back(defaultInput("Colour", 5, "Added"));
  p.inputs.back().source.colour = "#00FF00";
  const QString saved = presetXml(p, false, settings);
  XNode root;
  ASSERT_TRUE(parseXml(saved, root));
  const auto inputs = root.childrenNamed("Input");
  ASSERT_EQ(inputs.size(), 5u);
  EXPECT_EQ(inputs[0]->attr("Title"), "Opening");
  EXPECT_EQ(inputs[0]->attributes[5].first, "Title");  // right behind State
  EXPECT_EQ(inputs[0]->attr("Position"), "2500");
  EXPECT_EQ(inputs[3]->attr("VolumeF"), "0");
  EXPECT_EQ(inputs[4]->attr("Type"), "12");
  // The colour is the opaque ARGB value as a signed 32-bit number: #00FF00 becomes 0xFF00FF00,
  // which is 4278255360, and less 4294967296 that is -16711936.
  EXPECT_EQ(inputs[4]->attr("Colour"), "-16711936");
  // The original title is the type's name, not the title Added that the input was made with.
  EXPECT_EQ(inputs[4]->attr("OriginalTitle"), "Colour");
  // Untouched inputs keep their lines.
  const QStringList before = text.split("\r\n");
  for (const char* title : {"\"Black\"", "\"Lower third\""}) {
    bool same = false;
    // An Input element's attributes stand on one line, so finding the whole line in the old text
    // proves that none of them changed. The flag stays false if the title is not found at all.
    for (const QString& line : saved.split("\r\n"))
      if (line.contains(QString("OriginalTitle=") + title)) same = before.contains(line);
    EXPECT_TRUE(same) << title;
  }
}

TEST(ZaroPresetFile, TheFirstImportKeepsWhereInputsStood) {
  Report report;
  AppSettings settings;
  // This production was never imported and has no kept zAro document, so the save starts from the
  // built-in one and puts the inputs in front of its State.
  ProductionState fresh = defaultProduction();
  fresh.inputs = {defaultInput("Video", 1, "a"), defaultInput("Blank", 2, "b")};
  XNode root;
  ASSERT_TRUE(parseXml(presetXml(fresh, false, settings), root));
  EXPECT_EQ(root.children[1].name, "ZoomManager");
  EXPECT_EQ(root.children[2].name, "Input");
  EXPECT_EQ(root.children[3].name, "Input");
  EXPECT_EQ(root.children[4].name, "State");

  const ProductionState p =
      openText(fixturePreset({fixtureInput(1, 1), fixtureInput(1, 2)}), report, settings);
  const json doc = p.ext["zaro"];
  XNode kept;
  ASSERT_TRUE(parseXml(QString::fromStdString(doc["doc"].get<std::string>()), kept));
  // One marker element stands where the two inputs were, and their own elements are kept apart in
  // the inputs list. The marker holds their place between ZoomManager and State when inputs are
  // added or removed later.
  EXPECT_EQ(kept.children[2].name, "BrivaneInputs");
  EXPECT_EQ(kept.children[3].name, "State");
  EXPECT_TRUE(kept.childrenNamed("Input").empty());
  EXPECT_EQ(doc["inputs"].size(), 2u);
}

TEST(ZaroInputNode, CommonAttributesBothWays) {
  struct Case {
    const char* attr;
    const char* text;
    const char* type;
    std::function<void(InputState&)> edit;  // null: export unchanged
    const char* saved;
  };
  // Rows without an edit show what opening and saving alone do: Category 9 and click action 500
  // stay, but 999 becomes 0. Rows with an edit show what reaches the file. A mark-in of 1.4 still
  // leaves 0 while 2.5 is written as 3, and a selected index set on a Video input leaves the 3
  // from the file.
  const Case cases[] = {
      {"State", "0", "Video", nullptr, "0"},
      {"State", "0", "Video", [](InputState& i) { i.state = "Running"; }, "2"},
      {"RangeStart", "0", "Video", [](InputState& i) { i.markIn = 1.4; }, "0"},
      {"RangeStart", "0", "Video", [](InputState& i) { i.markIn = 2.5; }, "3"},
      {"SelectedIndex", "3", "Photos", nullptr, "3"},
      {"SelectedIndex", "3", "Video", [](InputState& i) { i.selectedIndex = 4; }, "3"},
      {"Category", "9", "Video", nullptr, "9"},
      {"Category", "9", "Video", [](InputState& i) { i.category = 2; }, "2"},
      {"MouseClickAction", "999", "Video", nullptr, "0"},
      {"MouseClickAction", "500", "Video", nullptr, "500"},
      {"AspectRatio", "100", "Video", [](InputState& i) { i.aspect = "Widescreen"; }, "1"},
      {"TallyCOMPort", "None", "Video", nullptr, "None"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attr) + "=" + c.text);
    XNode element = fixtureInput(std::string(c.type) == "Photos" ? 2 : 0, 1);
    element.setAttr(c.attr, c.text);
    Report report;
    AppSettings settings;
    ProductionState p = openText(fixturePreset({element}), report, settings);
    ASSERT_EQ(p.inputs.size(), 1u);
    if (c.edit) c.edit(p.inputs[0]);
    XNode root;
    ASSERT_TRUE(parseXml(presetXml(p, false, settings), root));
    EXPECT_EQ(root.child("Input")->attr(c.attr), c.saved);
  }
  Report report;
  AppSettings settings;
  XNode photos = fixtureInput(2, 1);
  photos.setAttr("SelectedIndex", "3");
  photos.setAttr("Category", "-1");
  photos.setAttr("MouseClickAction", "500");
  const InputState in = openText(fixturePreset({photos}), report, settings).inputs[0];
  // The file counts pictures from 1 and the state from 0, so 3 reads as 2. The category -1 reads
  // as 0.
  EXPECT_EQ(in.selectedIndex, 2);
  EXPECT_EQ(in.category, 0);
  EXPECT_EQ(in.mouseClickAction, "Shortcut");
}

TEST(ZaroInputNode, ZeroKeyAndVirtualInputs) {
  XNode zero = fixtureInput(1, 1);
  zero.setAttr("Key", "00000000-0000-0000-0000-000000000000");
  XNode original = fixtureInput(0, 2, "Cam");
  XNode mirror = fixtureInput(22, 3, "Cam copy");
  // A virtual input names its original by key. The copy opens with the original's type, Video,
  // whatever its own code says.
  mirror.setAttr("VirtualInputKey", test::fixtureKey(2));
  XNode orphan = fixtureInput(22, 4, "Lost");
  // No input has this key, so the link is dropped and a note is left, but the input itself stays
  // in the production.
  orphan.setAttr("VirtualInputKey", test::fixtureKey(9));
  Report report;
  AppSettings settings;
  ProductionState p = openText(fixturePreset({zero, original, mirror, orphan}), report, settings);
  ASSERT_EQ(p.inputs.size(), 4u);
  EXPECT_NE(p.inputs[0].key, "00000000-0000-0000-0000-000000000000");
  EXPECT_FALSE(p.inputs[0].key.empty());
  EXPECT_EQ(p.inputs[2].virtualOf, test::fixtureKey(2).toStdString());
  EXPECT_EQ(p.inputs[2].type, "Video");
  EXPECT_TRUE(p.inputs[3].virtualOf.empty());
  EXPECT_TRUE(report.notes.join("\n").contains(
      "Input 4 \"Lost\": the original of this virtual input is missing"));
  // The edit is made on the original, yet it is checked in the copy's element: a virtual input is
  // saved with the shader values of its original and that input's key as ShaderSource.
  p.inputs[1].colourAdjust.red = 0.25;
  XNode root;
  ASSERT_TRUE(parseXml(presetXml(p, false, settings), root));
  const auto inputs = root.childrenNamed("Input");
  EXPECT_EQ(inputs[0]->attr("Key"), QString::fromStdString(p.inputs[0].key));
  EXPECT_EQ(inputs[2]->attr("ShaderSource"), test::fixtureKey(2));
  EXPECT_EQ(inputs[2]->attr("VideoShader_Red"), "0.25");
}

TEST(ZaroAudio, StripsBusesAndGainsBothWays) {
  XNode element = fixtureInput(0, 1);
  element.setAttr("BusAVolumeF", "0.5");
  element.setAttr("AudioGain", "0.5");
  element.setAttr("AudioCompressorThreshold", "0");
  Report report;
  AppSettings settings;
  const QString text = fixturePreset({element});
  ProductionState p = openText(text, report, settings);
  const StripSettings& strip = p.inputs[0].audio;
  EXPECT_EQ(strip.volume, 100);
  // The file holds an amplitude and the state a fader position, which is its fourth root: 100
  // times 0.5 to the power of 1/4 is 84.09.
  EXPECT_NEAR(strip.busVolume.at("A"), 84.09, 0.01);
  EXPECT_EQ(strip.gainDb, 0);  // below unity reads as 0 dB
  // A threshold of 0 in the file reads as -100, not as 0 dB.
  EXPECT_EQ(strip.compressor.threshold, -100);
  EXPECT_TRUE(strip.buses.M);
  // Converting the state back could not give this text: the gain now reads as 0 dB, which is an
  // amplitude of 1, not 0.5. Unedited values must therefore come from the kept element.
  EXPECT_EQ(presetXml(p, false, settings), text);  // "0.5" survives unedited

  p.inputs[0].audio.buses.B = true;
  p.inputs[0].audio.buses.D = true;
  p.inputs[0].audio.gainDb = 6;
  XNode root;
  ASSERT_TRUE(parseXml(presetXml(p, false, settings), root));
  const XNode& out = *root.child("Input");
  QStringList order;
  for (const auto& a : out.attributes) order << a.first;
  const qsizetype master = order.indexOf("BusMaster");
  // A bus has an attribute only while the input is routed to it. New ones go right behind
  // BusMaster in the order of the buses, and BusA stays absent.
  EXPECT_EQ(order.value(master + 1), "BusB");
  EXPECT_EQ(order.value(master + 2), "BusD");
  EXPECT_FALSE(out.hasAttr("BusA"));
  // A gain of 6 dB is an amplitude of 10 to the power of 6/20, about 1.99526.
  EXPECT_NEAR(out.attr("AudioGain").toDouble(), 1.99526, 1e-4);
  // Routing to bus B makes its element, after AudioMatrixPresets.
  int presets = -1;
  for (std::size_t i = 0; i < root.children.size(); ++i)
    if (root.children[i].name == "AudioMatrixPresets") presets = static_cast<int>(i);
  EXPECT_EQ(root.children[static_cast<std::size_t>(presets + 1)].name, "AudioBusB");
  EXPECT_EQ(root.children[static_cast<std::size_t>(presets + 2)].name, "AudioBusD");
  EXPECT_FALSE(root.child("AudioBusA"));
}

TEST(ZaroBlocks, ProductionSettingsBothWays) {
  XNode root = test::fixtureDocument({fixtureInput(1, 1), fixtureInput(1, 2), fixtureInput(1, 3)});
  // Main counts inputs from 0, so 2 is the third input. The state holds that input's key instead,
  // which still fits when inputs move.
  root.child("State")->setAttr("Main", "2");
  XNode& overlays = *root.child("OverlaySettings");
  // The number in the element's name is not always the overlay's index. Duration5 fills
  // overlaySettings[9], while Alpha0 fills index 0.
  overlays.setChildText("Duration5", "800");
  overlays.setChildText("Alpha0", "0.5");
  overlays.setChildText("Duration11", "900");
  root.child("CategorySettings")->setChildText("Red.Text", "Guests");
  root.child("Alerts")->setChildText("VolumeLevel", "0.1");
  root.child("SafeAreas")->text = "Nonsense";
  Report report;
  AppSettings settings;
  settings.outputs.multiView = {MultiViewSettings{}};
  // The view and its four slots are set up before opening, which then fills in their sources from
  // the preset.
  settings.outputs.multiView[0].slots.resize(4);
  ProductionState p = openText(test::documentText(root), report, settings);
  EXPECT_EQ(p.active, test::fixtureKey(3).toStdString());
  EXPECT_EQ(p.overlaySettings[9].effectDuration, 800);
  // Alpha runs from 0 to 1 in the file and up to 255 in the state, so 0.5 becomes 127.5.
  EXPECT_EQ(p.overlaySettings[0].alpha, 127.5);
  EXPECT_EQ(p.overlaySettings[1].effectDuration, 500);  // Duration11 is no channel 1
  EXPECT_EQ(p.categoryNames[1], "Guests");
  // The alert level is an amplitude in the file: 20 times the logarithm of 0.1 is -20 dB.
  EXPECT_NEAR(settings.alerts.volumeDb, -20, 1e-9);
  EXPECT_EQ(settings.outputs.multiView[0].slots[3].source, "4");
  // The name no vocabulary holds was not read: the show's own is written.
  XNode expected = root;
  expected.child("SafeAreas")->text = QString::fromStdString(p.ui.safeArea);
  ASSERT_NE(p.ui.safeArea, "Nonsense");
  EXPECT_EQ(presetXml(p, false, settings), test::documentText(expected));

  p.active = p.inputs[1].key;
  // Red is the category's plain colour name, so it is saved as no custom text. The element must
  // stay, empty and with separate start and end tags.
  p.categoryNames[1] = "Red";
  // The overlay type goes out as Mode2, and the save must not add an Effect2 element that the
  // document lacked.
  p.overlaySettings[2].type = "PictureInPicture";
  settings.alerts.volumeDb = -30;
  XNode out;
  ASSERT_TRUE(parseXml(presetXml(p, false, settings), out));
  EXPECT_EQ(out.child("State")->attr("Main"), "1");
  const XNode* red = out.child("CategorySettings")->child("Red.Text");
  ASSERT_TRUE(red);
  EXPECT_TRUE(red->text.isEmpty());
  EXPECT_FALSE(red->selfClosing);
  EXPECT_EQ(out.child("OverlaySettings")->childText("Mode2"), "1");
  EXPECT_EQ(out.child("OverlaySettings")->child("Effect2"), nullptr);
  EXPECT_EQ(out.child("Alerts")->childText("VolumeLevel"), netFloat(ampFromDb(-30)));
}

TEST(ZaroBlocks, StreamingAndOutputs) {
  XNode root = test::fixtureDocument({fixtureInput(1, 1)});
  // A destination is a run of elements without a common root, stored as the text of one child, so
  // it is read with parseFlat and not as a document.
  XNode& setting = *root.child("StreamingSettings")->child("StreamingSetting");
  setting.setChildText(
      "Destination0",
      "<Provider>YouTube_Live_RTMPS</Provider><URL>rtmps://in.example/live?token=url-tok-9</URL>"
      "<Stream>sekret-key-9</Stream><Other>keep</Other>");
  // A fragment that does not parse must not stop the preset from opening, and its destination
  // still keeps its place in the list.
  setting.setChildText("Destination1", "<Provider>broken");
  root.child("RecordingSettings")->setChildText("Filename", "D:\\Videos\\show.mp4");
  Report report;
  AppSettings settings;
  settings.recording.recorders.resize(1);
  settings.streaming.profiles.resize(1);
  ProductionState p = defaultProduction();
  ProductionState opened = openText(test::documentText(root), report, settings);
  ASSERT_GE(opened.streamingDestinations.size(), 2u);
  EXPECT_EQ(opened.streamingDestinations[0].destination, "YouTube Live RTMPS");
  EXPECT_EQ(opened.streamingDestinations[0].key, "sekret-key-9");
  // The token in the address is kept apart; the production shows it masked.
  EXPECT_EQ(opened.streamingDestinations[0].url, "rtmps://in.example/live?token=***");
  EXPECT_EQ(connectUrl(opened.streamingDestinations[0]), "rtmps://in.example/live?token=url-tok-9");
  // The recorder takes just the file name from the Windows path, on any platform the test runs on.
  EXPECT_EQ(settings.recording.recorders[0].filename, "show.mp4");
  EXPECT_EQ(settings.recording.recorders[0].frameRate, "PAL 50i");
  EXPECT_EQ(settings.display.frameRate, "PAL 50i");
  EXPECT_EQ(settings.streaming.profiles[0].quality.width, 1920);
  EXPECT_TRUE(holdsSecrets(opened));

  // Changing the key must leave the rest of the fragment alone. The address has to go out with its
  // real token instead of the mask, and the element Other, which this program has no field for,
  // must still be there.
  opened.streamingDestinations[0].key = "other-key";
  settings.recording.recorders[0].filename = "late.mp4";
  // The one frame rate name is written as two attributes, the interval 333667 and the interlaced
  // flag, which is False for a progressive rate.
  settings.display.frameRate = "NTSC 29.97p";
  XNode out;
  ASSERT_TRUE(parseXml(presetXml(opened, false, settings), out));
  XNode fragment;
  ASSERT_TRUE(parseFlat(
      out.child("StreamingSettings")->child("StreamingSetting")->childText("Destination0"),
      fragment));
  EXPECT_EQ(fragment.childText("Provider"), "YouTube_Live_RTMPS");
  EXPECT_EQ(fragment.childText("Stream"), "other-key");
  EXPECT_EQ(fragment.childText("URL"), "rtmps://in.example/live?token=url-tok-9");
  EXPECT_EQ(fragment.childText("Other"), "keep");
  EXPECT_EQ(out.child("RecordingSettings")->childText("Filename"), "late.mp4");
  EXPECT_EQ(out.child("OutputFormat")->attr("OutputFrameRate"), "333667");
  EXPECT_EQ(out.child("OutputFormat")->attr("OutputFrameRateInterlaced"), "False");
  (void)p;
}

TEST(ZaroPresetFile, BadDocumentsAndElements) {
  Report report;
  AppSettings settings;
  // Cut in the middle: refused whole, nothing of it opened.
  const QString whole = fixturePreset({fixtureInput(0, 1), fixtureInput(1, 2), fixtureInput(1, 3)});
  // Adding 10 steps past the start of the tag just found, so the search reaches the next one. The
  // cut then falls 200 characters behind the start of the third Input. Two complete inputs stand
  // before it, and a lenient reader could have returned those.
  const qsizetype second = whole.indexOf("<Input", whole.indexOf("<Input") + 10);
  const qsizetype cut = whole.indexOf("<Input", second + 10) + 200;
  try {
    openText(whole.left(cut), report, settings);
    ADD_FAILURE() << "a cut file opened";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Not a valid zAro preset: the file ends in the middle of the document");
  }

  // Whole files that are no preset are refused.
  QString deep;
  // Ten thousand open elements must end in an ordinary exception. A reader that recursed without a
  // limit could run out of stack here.
  for (int i = 0; i < 10000; ++i) deep += "<a>";
  const QString refused[] = {
      "<!DOCTYPE XML [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;\">]><XML>&b;</XML>",
      "<XML>" + deep,
      "not xml at all",
  };
  for (const QString& text : refused) {
    try {
      openText(text, report, settings);
      ADD_FAILURE() << text.left(40).toStdString();
    } catch (const std::runtime_error& e) {
      // Searching backwards from position 0 can match only at the start, so this checks the prefix
      // and leaves the rest of the message free.
      EXPECT_EQ(std::string(e.what()).rfind("Not a valid zAro preset: ", 0), 0u) << e.what();
    }
  }
  // This one is well-formed XML, but its root is not that of a preset.
  EXPECT_THROW(openText("<Settings />", report, settings), std::runtime_error);

  // No more inputs than a preset of this program holds; at the cap it opens.
  for (const std::size_t count : {kMaxPresetInputs, kMaxPresetInputs + 1}) {
    // Both branches check the count, so neither result can pass for the wrong one: 1000 inputs
    // must open and 1001 must throw. The message spells out the number, so it has to change
    // together with the constant.
    std::vector<XNode> many;
    for (std::size_t n = 1; n <= count; ++n) many.push_back(fixtureInput(1, static_cast<int>(n)));
    try {
      EXPECT_EQ(openText(fixturePreset(many), report, settings).inputs.size(), kMaxPresetInputs);
      EXPECT_EQ(count, kMaxPresetInputs);
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(count, kMaxPresetInputs + 1);
      EXPECT_STREQ(e.what(), "The preset has more than 1000 inputs");
    }
  }

  // An unknown type code: a Blank input, a note, saved back unchanged.
  XNode unknown = fixtureInput(1, 1, "Odd");
  unknown.setAttr("Type", "4242");
  // With Colour gone, the comparison below also shows that a save adds no attribute the file did
  // not have.
  unknown.attributes.removeIf([](const auto& a) { return a.first == "Colour"; });
  const QString text = fixturePreset({unknown});
  ProductionState p = openText(text, report, settings);
  EXPECT_EQ(p.inputs[0].type, "Blank");
  EXPECT_TRUE(report.notes.join("\n").contains("zAro input type 4242 is not known"));
  EXPECT_EQ(presetXml(p, false, settings), text);

  // Slide show params of the wrong JSON type: skipped with a note.
  ProductionState photos = openText(fixturePreset({fixtureInput(2, 1)}), report, settings);
  // The text five is no number, so that value alone is skipped and PictureTransition is written as
  // 2. The valid effect beside it is still saved.
  photos.inputs[0].source.params = json{{"slideSeconds", "five"}, {"slideEffect", "Wipe"}};
  XNode out;
  ASSERT_TRUE(parseXml(presetXml(photos, false, settings), out));
  EXPECT_EQ(out.child("Input")->attr("PictureTransition"), "2");
  EXPECT_EQ(out.child("Input")->attr("PictureEffect"), "2");
  // presetXml returns just the text, so its notes are fetched afterwards. They have to be read
  // before another save takes their place.
  EXPECT_TRUE(lastExportReport().notes.join("\n").contains("slideSeconds"));
}

TEST(ZaroPresetFile, MediaAreFoundInsideThePresetsTreeOnly) {
  QTemporaryDir dir;
  QDir().mkpath(dir.path() + "/show/clips");
  QDir().mkpath(dir.path() + "/show/etc");
  // The one media file lies a folder below the preset. Both the D: path and the bare name must
  // lead to it, because the search goes by file name.
  ASSERT_TRUE(brv::test::writeFile(dir.path() + "/show/clips/intro.mp4", "x"));
  XNode found = fixtureInput(0, 1);
  found.text = "D:\\Media\\intro.mp4";
  XNode escape = fixtureInput(0, 2);
  // On a Linux machine this path could reach a real file outside the preset's folder. It must stay
  // as written and be listed as missing.
  escape.text = "../../../../../../etc/hostname";
  XNode relative = fixtureInput(0, 3);
  relative.text = "intro.mp4";
  Report report;
  AppSettings settings;
  const ProductionState p =
      openText(fixturePreset({found, escape, relative}), report, settings, dir.path() + "/show");
  EXPECT_EQ(p.inputs[0].source.path, (dir.path() + "/show/clips/intro.mp4").toStdString());
  EXPECT_EQ(p.inputs[1].source.path, "../../../../../../etc/hostname");
  EXPECT_EQ(report.missing, QStringList{"../../../../../../etc/hostname"});
  EXPECT_EQ(p.inputs[2].source.path, (dir.path() + "/show/clips/intro.mp4").toStdString());
  EXPECT_EQ(report.found.size(), 2);
  EXPECT_EQ(report.summary().left(8), "3 inputs");
}

TEST(ZaroPresetFile, FilesOnDisk) {
  QTemporaryDir dir;
  const QString big = dir.path() + "/big.zaro";
  {
    // The inner scope closes the file before it is read. Setting the length spares the test from
    // writing the content, and one byte above the limit is enough for a refusal.
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(kMaxPresetBytes + 1));
  }
  EXPECT_THROW(readText(big), std::runtime_error);
  EXPECT_THROW(readText(dir.path() + "/none.zaro"), std::runtime_error);
  const QString bom = dir.path() + "/bom.zaro";
  // The bytes are UTF-8 with a byte order mark, whatever the declaration says. The mark must be
  // gone from the text, and the wrong encoding name must not garble it.
  ASSERT_TRUE(brv::test::writeFile(
      bom,
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-16\"?><XML><Version>9</Version></XML>"));
  EXPECT_EQ(readText(bom).left(5), "<?xml");

  Report report;
  AppSettings settings;
  ProductionState p = showProduction(report, settings);
  const QString out = dir.path() + "/out.zaro";
  writePresetFile(out, presetXml(p, true, settings).toUtf8(), true);
  // A preset can hold stream keys, so a file written with the last argument true must not be
  // readable by the group or by others.
  EXPECT_EQ(QFile::permissions(out) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  const QByteArray bytes = brv::test::readFile(out);
  EXPECT_TRUE(bytes.startsWith("<XML>\r\n"));
  // The document ends with its closing tag, with no line break behind it.
  EXPECT_FALSE(bytes.endsWith("\n"));
  // A missing folder is reported by an exception and not created on the way.
  EXPECT_THROW(writePresetFile(dir.path() + "/no/such/folder/x.zaro", "x", false),
               std::runtime_error);
}

}  // namespace
}  // namespace brv::zaro
