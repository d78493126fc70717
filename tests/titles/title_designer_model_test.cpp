// The Title Designer's documents, layer rules and edit history, apart from
// any window: factory and naming tables, commands, paste, the history in
// virtual time, opening and saving files and the recent list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/store.h"
#include "test_support.h"
#include "titles/designer/designer_document.h"
#include "titles/designer/edit_history.h"
#include "titles/designer/layer_rules.h"

namespace brv::titledesign {
namespace {

// A single-shot timer that fires only when the test says so.
class ManualTimer : public FrameTimer {
 public:
  // A second start overwrites the interval and keeps the timer armed, so a burst of changes still
  // leaves one timeout to fire.
  void start(int ms) override {
    active_ = true;
    ms_ = ms;
  }
  void stop() override { active_ = false; }
  bool isActive() const override { return active_; }
  void fire() {
    if (!active_) return;
    // The flag drops before the callback runs, so a callback that calls start() leaves the timer
    // armed again. Clearing it afterwards would lose that restart.
    active_ = false;
    if (onTimeout) onTimeout();
  }
  int ms() const { return ms_; }

 private:
  bool active_ = false;
  int ms_ = 0;
};

// The size matters because new layers are placed from it: a text of 800 x 120 on 1920 x 1080 lands
// at x = (1920 - 800) / 2 = 560 and y = (1080 - 120) / 2 = 480.
json page(int w, int h) { return json{{"width", w}, {"height", h}, {"layers", json::array()}}; }

TEST(DesignerLayers, FactoryNamesAndTypes) {
  const json doc = page(1920, 1080);
  // The ticker is the one case that is not centred: it spans the page and starts 120 above the
  // bottom edge, 1080 - 120 = 960. The triangle's name is built from its type string as given,
  // hence the small letter.
  const struct {
    const char* type;
    const char* name;
    double x, y, w, h;
  } cases[] = {{"text", "Text1", 560, 480, 800, 120},    {"rect", "Rectangle1", 660, 440, 600, 200},
               {"ellipse", "Ellipse1", 810, 390, 300, 300}, {"image", "Image1", 760, 340, 400, 400},
               {"ticker", "Ticker1", 0, 960, 1920, 80},    {"triangle", "triangle1", 760, 340, 400, 400}};
  for (const auto& c : cases) {
    const json layer = newLayer(c.type, doc);
    EXPECT_EQ(layer["name"], c.name);
    EXPECT_EQ(layer["type"], c.type);
    // Converting to double first lets a coordinate stored as an integer compare equal to one
    // stored as a floating value.
    EXPECT_EQ(std::vector<double>({layer["x"], layer["y"], layer["w"], layer["h"]}),
              std::vector<double>({c.x, c.y, c.w, c.h}))
        << c.type;
  }
  EXPECT_EQ(newLayer("ticker", doc)["animation"], "None");
  EXPECT_EQ(newLayer("text", doc)["weight"], "700");
  // The ticker follows the page: 720 - 120 = 600 for its top and the full 1280 for its width.
  const json small = newLayer("ticker", page(1280, 720));
  EXPECT_EQ(small["y"], 600);
  EXPECT_EQ(small["w"], 1280);

  json named = page(1920, 1080);
  for (const char* n : {"Logo", "Text1", "Lower third 2", "Layer"}) named["layers"].push_back({{"name", n}});
  // A free name is kept, and case counts, so "logo" stands beside "Logo". Dots are dropped before
  // the comparison, and a blank name falls back to "Layer". For a taken name the trailing number
  // is cut off and counting starts at 1: "Lower third 2" gives "Lower third 1", while "Text1" has
  // to go on to "Text2".
  const struct {
    const char* wanted;
    const char* given;
  } names[] = {{"Logo", "Logo1"},          {"Lo.go", "Logo1"},          {"  ", "Layer1"},
               {"Text1", "Text2"},          {"Lower third 2", "Lower third 1"}, {"Free", "Free"},
               {"logo", "logo"}};
  for (const auto& n : names) EXPECT_EQ(uniqueName(named, n.wanted, -1), n.given) << n.wanted;
  EXPECT_EQ(uniqueName(named, "Logo", 0), "Logo");  // its own name when renaming it
  // The factory puts its default name through the same rule, so a new layer cannot double a name
  // already in the document.
  EXPECT_EQ(newLayer("text", named)["name"], "Text2");
}

TEST(DesignerLayers, CommandsAndPaste) {
  json doc = page(1920, 1080);
  // -1 means no selection. The commands take the index by reference and keep it on the layer they
  // acted on.
  int selected = -1;
  addLayer(doc, selected, "text");
  addLayer(doc, selected, "rect");
  EXPECT_EQ(selected, 1);
  // Index 1 is already the last of two layers, so a step up is refused and the selection stays at
  // 1 for the next call.
  EXPECT_FALSE(moveLayer(doc, selected, 1, 1));
  EXPECT_TRUE(moveLayer(doc, selected, 1, -1));
  EXPECT_EQ(doc["layers"][0]["name"], "Rectangle1");
  EXPECT_EQ(selected, 0);
  // The copy goes directly above its original, takes the next free name and is shifted by 20, from
  // x = 660 to 680, so that it does not hide the original.
  EXPECT_TRUE(duplicateLayer(doc, selected, 0));
  EXPECT_EQ(doc["layers"][1]["name"], "Rectangle2");
  EXPECT_EQ(doc["layers"][1]["x"], 680.0);
  EXPECT_EQ(selected, 1);
  EXPECT_FALSE(deleteLayer(doc, selected, 7));
  // Three layers remain here, and removing the topmost leaves indices 0 and 1, so the selection at
  // 1 is still valid and stays.
  EXPECT_TRUE(deleteLayer(doc, selected, 2));
  EXPECT_EQ(selected, 1);

  // Paste of a copied Text1: Text2 shifted once above it, then Text3.
  json text = page(1920, 1080);
  selected = -1;
  addLayer(text, selected, "text");
  // The clipboard holds a JSON array of layers even when a single layer is copied.
  const QByteArray clip = QByteArray::fromStdString(json::array({text["layers"][0]}).dump());
  EXPECT_TRUE(insertPasted(text, selected, layersFromClipboard(clip)));
  EXPECT_EQ(text["layers"][1]["name"], "Text2");
  EXPECT_EQ(std::make_pair(double(text["layers"][1]["x"]), double(text["layers"][1]["y"])),
            std::make_pair(580.0, 500.0));
  EXPECT_EQ(selected, 1);
  // The same bytes still say x = 560, yet the result is 560 + 2 * 20 = 600: a single shift to 580
  // would cover the Text2 pasted before.
  EXPECT_TRUE(insertPasted(text, selected, layersFromClipboard(clip)));
  EXPECT_EQ(text["layers"][2]["name"], "Text3");
  EXPECT_EQ(double(text["layers"][2]["x"]), 600.0);

  // Clipboard texts that are no list of layers give nothing.
  for (const QByteArray& bad : {QByteArray("{}"), QByteArray("[1,2]"), QByteArray(5 << 20, '['),
                                QByteArray(R"([{"name":"x"}])")})
    EXPECT_TRUE(layersFromClipboard(bad).empty()) << bad.left(20).toStdString();
  // False tells the caller that nothing changed. The history records no step for a command that
  // returns false.
  EXPECT_FALSE(insertPasted(text, selected, {}));
}

// The history works on the fixture's own state, and its callback reads the dragging flag at the
// moment it is asked. Both are declared before the history, so they outlive it on destruction.
class DesignerHistoryTest : public ::testing::Test {
 protected:
  DesignerHistoryTest() {
    state.doc = page(1920, 1080);
    auto owned = std::make_unique<ManualTimer>();
    // The raw pointer is taken before ownership moves into the history. It is valid as long as the
    // history lives.
    timer = owned.get();
    history = std::make_unique<EditHistory>(state, std::move(owned), [this] { return dragging; });
  }
  // The document changes first and the history hears of it afterwards, so the state to go back to
  // must come from a copy the history already holds.
  void type(const std::string& text) {
    state.doc["name"] = text;
    history->markChanged();
  }
  DesignerState state;
  ManualTimer* timer = nullptr;
  bool dragging = false;
  std::unique_ptr<EditHistory> history;
};

TEST_F(DesignerHistoryTest, BurstsCommandsAndTheSavedState) {
  type("a");
  type("ab");
  type("abc");
  EXPECT_EQ(timer->ms(), 600);
  timer->fire();
  EXPECT_EQ(history->undoSize(), 1u);
  // A command is a step at once, without waiting for the timer.
  history->command([&] { addLayer(state.doc, state.selected, "text"); return true; });
  history->command([] { return false; });  // an empty command is no step
  EXPECT_EQ(history->undoSize(), 2u);

  // Saved here: undo marks dirty, redo back clears it.
  history->markSaved();
  // This undo takes away the added layer, and the selection returns with the document to what it
  // was before the command.
  EXPECT_TRUE(history->undoRedo(false));
  EXPECT_TRUE(state.dirty);
  EXPECT_EQ(state.selected, -1);
  EXPECT_TRUE(history->undoRedo(false));
  EXPECT_FALSE(state.doc.contains("name"));
  EXPECT_TRUE(history->undoRedo(true));
  EXPECT_EQ(state.doc["name"], "abc");
  EXPECT_TRUE(history->undoRedo(true));
  EXPECT_FALSE(state.dirty);
  EXPECT_FALSE(history->undoRedo(true));

  // Undo within the burst restores the state before it in one press; a new
  // change after an undo empties the redo side.
  type("x");
  type("xy");
  // The timer has not fired, so the burst is still open. Undo has to close it first, otherwise it
  // would step back past "abc".
  EXPECT_TRUE(history->undoRedo(false));
  EXPECT_EQ(state.doc["name"], "abc");
  EXPECT_TRUE(history->canRedo());
  type("z");
  EXPECT_FALSE(history->canRedo());
}

TEST_F(DesignerHistoryTest, DragsStayOneStepAndDepthIsBounded) {
  dragging = true;
  type("drag 1");
  timer->fire();  // held still: the step stays open
  EXPECT_TRUE(history->pending());
  type("drag 2");
  dragging = false;
  timer->fire();
  EXPECT_FALSE(history->pending());
  EXPECT_EQ(history->undoSize(), 1u);

  // Drops the step left by the drag, so the count below starts from an empty history.
  history->reset();
  // With 301 commands and room for 300 steps, the oldest step falls out. Undoing from n = 300
  // therefore ends at n = 0, and the page without "n" can no longer be reached.
  for (int i = 0; i < 301; ++i) history->command([&] { state.doc["n"] = i; return true; });
  int undos = 0;
  while (history->undoRedo(false)) ++undos;
  EXPECT_EQ(undos, 300);
  EXPECT_EQ(state.doc["n"], 0);
}

class DesignerFilesTest : public ::testing::Test {
 protected:
  // The settings belong to a process-wide store, so without this reset a recent list from one test
  // would show up in the next.
  DesignerFilesTest() { Store::get().settings = AppSettings(); }
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    test::writeFile(path, bytes);
    return path;
  }
  QTemporaryDir dir;
};

TEST_F(DesignerFilesTest, OpeningRepairsAndRefuses) {
  // A zero width, a missing height and a missing name are repaired rather than refused; the name
  // comes from the file name without its extension.
  const QString plain = write("Plain Name.brvptitle", R"({"format":"Brivane-title","width":0,"layers":[]})");
  const auto doc = openTitleDocument(plain);
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["width"], 1920);
  EXPECT_EQ((*doc)["height"], 1080);
  EXPECT_EQ((*doc)["name"], "Plain Name");

  const QString big = dir.filePath("big.brvptitle");
  {
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.resize(20LL << 20);
  }
  const QString fifo = dir.filePath("pipe.brvptitle");
  // Opening a pipe that has no writer blocks the reader, so the loader must turn it down before a
  // plain open, or this test would hang.
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  for (const QString& path : {big, fifo, write("x.brvptitle", "not json"),
                              write("y.brvptitle", R"({"format":"Brivane-title","layers":{}})")})
    EXPECT_FALSE(openTitleDocument(path)) << path.toStdString();
}

TEST_F(DesignerFilesTest, SavingNamesAndFailures) {
  // Slashes and colons become underscores, a run of them just one, so "/:" gives "_". Dots stay,
  // but without slashes "../../x" is a single file name and cannot lead to another folder.
  const struct {
    const char* name;
    const char* file;
  } suggested[] = {{"a/b:c", "a_b_c.brvptitle"}, {"/:", "_.brvptitle"}, {"   ", "Untitled.brvptitle"},
                   {"../../x", ".._.._x.brvptitle"}};
  for (const auto& s : suggested) EXPECT_EQ(suggestedFileName(json{{"name", s.name}}), s.file) << s.name;
  EXPECT_EQ(withTitleExtension("/t/a.BRVPTITLE"), "/t/a.BRVPTITLE");
  EXPECT_EQ(withTitleExtension("/t/a"), "/t/a.brvptitle");

  json doc = sampleDocument();
  // Saving has to put the format marker in by itself, since opening relies on it.
  doc.erase("format");
  QString error;
  const QString path = dir.filePath("ok.brvptitle");
  const std::string id = saveTitleDocument(path, doc, &error);
  EXPECT_FALSE(id.empty());
  const json saved = json::parse(test::readFile(path).toStdString());
  EXPECT_EQ(saved["format"], "Brivane-title");
  EXPECT_EQ(saved["layers"][0]["fill"], "#1F4FA8");

  // A place that cannot be written: the message, the old file untouched.
  const QString blocked = dir.filePath("ok.brvptitle/inside.brvptitle");
  // The target lies beneath a regular file as if that were a folder, so it cannot be created. The
  // empty id is the sign of failure.
  EXPECT_TRUE(saveTitleDocument(blocked, doc, &error).empty());
  EXPECT_EQ(error, "Unable to save title: cannot write " + blocked);
  EXPECT_EQ(json::parse(test::readFile(path).toStdString()), saved);
}

TEST_F(DesignerFilesTest, RecentListAndLast) {
  EXPECT_FALSE(lastOtherTitle(""));
  QStringList files;
  // The files must really exist, because the list leaves out paths that are gone.
  for (int i = 0; i < 11; ++i) files << write(QString("t%1.brvptitle").arg(i), "{}");
  for (const QString& f : files) addRecentTitle(f);
  QStringList recent = recentTitles();
  ASSERT_EQ(recent.size(), 10);
  EXPECT_EQ(recent.front(), files[10]);
  // Adding a listed file again moves it to the front instead of listing it twice, so the order
  // becomes t5, t10, t9 and so on.
  addRecentTitle(files[5]);
  recent = recentTitles();
  EXPECT_EQ(recent.size(), 10);
  EXPECT_EQ(recent.front(), files[5]);
  EXPECT_EQ(recent.count(files[5]), 1);
  EXPECT_EQ(lastOtherTitle(files[5]), files[10]);
  QFile::remove(files[10]);
  EXPECT_FALSE(recentTitles().contains(files[10]));
  EXPECT_EQ(lastOtherTitle(files[5]), files[9]);
  // Other JSON in the settings' place reads as an empty list.
  Store::get().settings.ext["titleDesigner"] = 5;
  EXPECT_TRUE(recentTitles().isEmpty());
  // Adding replaces the value of the wrong type with a fresh list.
  addRecentTitle(files[0]);
  EXPECT_EQ(recentTitles(), QStringList{files[0]});
}

}  // namespace
}  // namespace brv::titledesign
