// The module as the application starts it: the input types, the
// telestrator's functions and limits, the card menu entries, the clicker
// shortcuts and the remote callers' check of deck paths.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "app/open_undo.h"
#include "app/presets.h"
#include "app/registries/input_menu_registry.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "deck_fixture.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_registry.h"
#include "sources/base/frame_pixels.h"
#include "sources/presentation/deck_files.h"
#include "sources/presentation/pptx/pptx_render.h"
#include "sources/presentation/presentation_module.h"
#include "sources/presentation/remote_deck_room.h"
#include "sources/presentation/telestrator_source.h"
#include "sources/presentation/tool_runner.h"
#include "sources/presentation/ui/presentation_menus.h"
#include "sources/presentation/ui/presentation_ui_module.h"
#include "sources/presentation/virtual_set.h"
#include "state/api_error.h"
#include "state/function_call.h"
#include "state/input_origin.h"
#include "state/input_state.h"
#include "state/vocab/input_types.h"
#include "test_support.h"

namespace brv::presentation {
namespace {

InputState& add(const std::string& key, const std::string& title, const std::string& type) {
  Store& store = Store::get();
  InputState in;
  in.key = key;
  in.title = title;
  in.type = type;
  store.production.inputs.push_back(in);
  store.renumber();
  return store.production.inputs.back();
}

class PresentationModule : public ::testing::Test {
 protected:
  void SetUp() override {
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    InputMenuRegistry::list().clear();  // entries of the modules earlier tests started
    modules.start({{"presentation", &presentation::init, &presentation::shutdown},
                   {"presentation_ui", &presentation::initUi, &presentation::shutdownUi}},
                  context);
  }
  void TearDown() override {
    modules.stop();
    // Stopping the module cancels every converter and renderer run of the
    // process, as the application's quit needs: later tests convert again.
    resetToolsCancel();
    pptxQuitting = false;
  }
  std::string run(const std::string& name, const std::string& input, const std::string& value,
                  CallOrigin origin = CallOrigin::Local) {
    try {
      engine.functions().execute(makeCall(name, input, value), origin);
      return "ok";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  Engine& engine = Engine::get();
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
};

// A show the program kept, taken back (the Undo of a remote caller's open),
// leaves the remote callers' conversions the show on air does not use: they
// go; an ordinary install keeps them for the remote callers' next opens.
TEST_F(PresentationModule, AShowTakenBackLeavesNoUnusedRemoteConversions) {
  QTemporaryDir dir;
  const QString deck = dir.filePath("talk.pptx");
  ASSERT_TRUE(test::writeFile(deck, "a deck"));
  InputState& in = add("deck", "Talk", "PowerPoint");
  in.source.path = deck.toStdString();
  setInputOrigin(in.source, CallOrigin::Tcp);
  QFile open(deck);
  ASSERT_TRUE(open.open(QIODevice::ReadOnly));
  const QString onAir = cacheFolderForOpenFile(deck, open.handle(), cacheRoot());
  const QString undone = cacheRoot() + "/0123456789abcdef";
  for (const QString& folder : {onAir, undone}) markRemoteDeckFolder(folder);

  Q_EMIT Presets::get().loaded();
  EXPECT_TRUE(QFileInfo(undone).isDir()) << "an ordinary install";
  {
    const KeptShowRestore restoring;
    Q_EMIT Presets::get().loaded();
  }
  EXPECT_FALSE(QFileInfo::exists(undone));
  EXPECT_TRUE(QFileInfo(onAir).isDir());
}

TEST_F(PresentationModule, TypesAndTelestratorDrawing) {
  EXPECT_TRUE(inputTypeHas("PDF", SourceCap::Items));
  EXPECT_TRUE(inputTypeHas("PDF", SourceCap::FileTitle));
  EXPECT_FALSE(inputTypeHas("PDF", SourceCap::ReportsSound));
  add("cam", "Camera", "Colour");
  EXPECT_EQ(run("TelestratorDraw", "", R"({"points":[[0.5,0.5]]})"), "No Telestrator input");

  const InputState& board = add("tele", "Board", "Telestrator");
  auto source = engine.sourceTypes().build(board);
  ASSERT_TRUE(source);
  source->start();
  auto& tele = static_cast<TelestratorSource&>(*source);
  EXPECT_EQ(run("TelestratorDraw", "", R"({"points":[[0.5,0.5]],"colour":"#0F0","width":20})"), "ok");
  QImage picture = tele.picture();
  EXPECT_EQ(picture.pixelColor(960, 540), QColor(0, 255, 0));
  const auto frame = source->feed->current();
  ASSERT_TRUE(frame);
  EXPECT_EQ(samplePixel(*frame, 960, 540), (std::array<int, 4>{0, 255, 0, 255}));
  EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
  // A huge width is held to the largest pen.
  EXPECT_EQ(run("TelestratorDraw", "Board", R"({"points":[[0.1,0.1]],"width":1e9})"), "ok");
  EXPECT_EQ(tele.strokes().back().width, kMaxStrokeWidth);
  EXPECT_EQ(tele.picture().pixelColor(1900, 1060).alpha(), 0);

  struct Refused {
    std::string value, input, error;
  };
  std::string many = R"({"points":[)";
  for (int i = 0; i < 100000; ++i) many += (i ? ",[0.1,0.2]" : "[0.1,0.2]");
  many += "]}";
  for (const Refused& r :
       {Refused{many, "", "Too many points: at most 10000 in a stroke"},
        Refused{R"({"points":[[NaN,0.5]]})", "", "No points"}, Refused{"{}", "", "No points"}})
    EXPECT_EQ(run("TelestratorDraw", r.input, r.value), r.error);
  EXPECT_EQ(tele.strokes().size(), 2u);  // earlier strokes kept
  // Points are clamped into the picture; "Clear" in another case draws.
  EXPECT_EQ(run("TelestratorDraw", "", R"({"action":"Clear","points":[[-1,2],[0.5,0.5]]})"), "ok");
  EXPECT_EQ(tele.strokes().back().points.front(), QPointF(0, 1));
  EXPECT_EQ(run("TelestratorUndo", "", ""), "ok");
  EXPECT_EQ(tele.strokes().size(), 2u);
  EXPECT_EQ(run("TelestratorDraw", "", R"({"action":"clear"})"), "ok");
  EXPECT_TRUE(tele.strokes().empty());
  // An Input naming another kind of input draws on the first telestrator;
  // one naming no input draws nowhere.
  EXPECT_EQ(run("TelestratorDraw", "Camera", R"({"points":[[0.2,0.2]]})"), "ok");
  EXPECT_EQ(run("TelestratorDraw", "Nothing", R"({"points":[[0.2,0.2]]})"), "Input not found");
  EXPECT_EQ(tele.strokes().size(), 1u);
  source.reset();
  EXPECT_TRUE(telestrators().empty());
}

// The Virtual Set's four camera shots are its items: SelectIndex and the
// item functions choose them, on the source and in the input's state, and
// a reopened show's source starts on the shot its input kept.
TEST_F(PresentationModule, TheVirtualSetsShotsAreChosenByTheItemFunctions) {
  ModuleHost sets;
  sets.start({{"presentation_virtualset", &presentation::initVirtualSet,
               &presentation::shutdownVirtualSet}},
             context);
  add("vs", "Set", "VirtualSet");
  engine.sources().createSource(Store::get().production.inputs.back());
  auto* set = dynamic_cast<VirtualSetSource*>(engine.sources().source("vs"));
  ASSERT_NE(set, nullptr);
  const auto shotIs = [&](int shot) {
    EXPECT_EQ(set->shot(), shot);
    EXPECT_EQ(std::as_const(Store::get()).input("vs")->selectedIndex, shot);
  };
  EXPECT_EQ(run("SelectIndex", "Set", "3"), "ok");
  shotIs(2);
  EXPECT_EQ(run("NextItem", "Set", ""), "ok");
  shotIs(3);
  EXPECT_EQ(run("NextItem", "Set", ""), "ok");
  shotIs(0);
  EXPECT_EQ(run("PreviousItem", "Set", ""), "ok");
  shotIs(3);
  VirtualSetSource reopened(*std::as_const(Store::get()).input("vs"));
  EXPECT_EQ(reopened.shot(), 3);
  engine.sources().disposeSource("vs", false);
  sets.stop();
}

TEST_F(PresentationModule, ClickerShortcutsAndMenus) {
  add("d1", "Deck", "PowerPoint");
  add("d2", "Other", "PDF");
  add("p", "Pdf lower", "pdf");
  Shortcut shifted;
  shifted.key = "PageDown";
  shifted.modifiers = {"Shift"};
  shifted.fn = "NextItem";
  Shortcut next;
  next.key = "Next";
  next.fn = "PreviousItem";
  Store::get().settings.shortcuts = {shifted, next};
  addClickerShortcuts("d1");
  addClickerShortcuts("d2");
  const auto& list = Store::get().settings.shortcuts;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], shifted);
  EXPECT_EQ(list[1].key, "PageDown");
  EXPECT_EQ(list[1].fn, "NextItem");
  EXPECT_EQ(list[1].input, "d2");
  EXPECT_EQ(list[1].title, "Next slide (clicker)");
  EXPECT_TRUE(list[1].showInWeb);
  EXPECT_EQ(list[2].key, "PageUp");
  EXPECT_EQ(list[2].fn, "PreviousItem");
  EXPECT_EQ(list[2].title, "Previous slide (clicker)");
  EXPECT_EQ(list[1].id.size(), 36u);
  EXPECT_NE(list[1].id, list[2].id);

  // The entries show for the two deck types, exactly spelt.
  std::vector<QString> deckLabels, lowerLabels;
  for (const InputMenuEntry& e : InputMenuRegistry::list()) {
    if (e.visible && e.visible(*Store::get().input("d1"))) deckLabels.push_back(e.label);
    if (e.visible && e.visible(*Store::get().input("p"))) lowerLabels.push_back(e.label);
  }
  EXPECT_EQ(deckLabels, (std::vector<QString>{"Create Presenter View Input",
                                              "Clicker Controls This Presentation (PageDown / PageUp)"}));
  EXPECT_TRUE(lowerLabels.empty());

  createPresenterView(Engine::get().inputList(), "d1");
  const InputState& view = Store::get().production.inputs.back();
  EXPECT_EQ(view.type, "PresenterView");
  EXPECT_EQ(view.title, "Deck - Presenter");
  EXPECT_EQ(*view.source.params, (nlohmann::json{{"deck", "d1"}, {"layout", "SlidesNotes"},
                                                 {"notesSize", 44}, {"clock", true}}));
  const std::string viewKey = view.key;
  setPresenterParam(viewKey, "notesSize", 50);
  QMenu menu;
  buildPresenterMenu(menu, viewKey);
  QStringList checked;
  QAction* large = nullptr;
  QAction* clock = nullptr;
  for (QAction* a : menu.actions()) {
    if (a->isChecked()) checked << a->text();
    if (a->text() == "Large") large = a;
    if (a->text() == "Show the clock") clock = a;
  }
  EXPECT_EQ(checked, (QStringList{"Slide, next slide and notes", "Show the clock"}));
  QMenu* decks = menu.actions().front()->menu();
  ASSERT_NE(decks, nullptr);
  ASSERT_EQ(decks->actions().size(), 2);
  EXPECT_EQ(decks->actions()[0]->text(), "1 Deck");
  EXPECT_TRUE(decks->actions()[0]->isChecked());
  ASSERT_TRUE(large && clock);
  large->trigger();
  clock->trigger();
  EXPECT_EQ((*Store::get().input(viewKey)->source.params)["notesSize"], 60);
  EXPECT_EQ((*Store::get().input(viewKey)->source.params)["clock"], false);
}

TEST_F(PresentationModule, RemoteCallersNameDecksOnly) {
  // The decks lie in Documents, where a remote caller may name files; what
  // lies elsewhere is the file policy's to refuse, before the deck check.
  QTemporaryDir home;
  struct Home {
    QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    ~Home() {
      qputenv("HOME", home);
      qputenv("XDG_CONFIG_HOME", config);
    }
  } saved;
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
  QDir dir(home.filePath("Documents"));
  ASSERT_TRUE(dir.mkpath("."));
  const QString deck = dir.filePath("deck.pdf");
  ASSERT_TRUE(test::writePdf(deck, {Qt::red}));
  ASSERT_TRUE(QFile::copy(deck, dir.filePath("deck.txt")));
  const QString fifo = dir.filePath("x.pptx");
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  const std::size_t before = Store::get().production.inputs.size();
  for (const QString& path : {QString("/etc/passwd"), QString("rel.pptx")})
    EXPECT_EQ(run("AddInput", "", "PowerPoint|" + path.toStdString(), CallOrigin::Remote),
              "Unable to open " + path.toStdString() + kRemoteFolderRule);
  // A FIFO or a missing file in a folder the caller may read: said so.
  EXPECT_EQ(
      run("AddInput", "", "PowerPoint|" + fifo.toStdString(), CallOrigin::Remote),
      "Unable to open " + fifo.toStdString() + ": it is a FIFO (a named pipe), not a regular file");
  EXPECT_EQ(
      run("AddInput", "", "PowerPoint|" + dir.filePath("none.pptx").toStdString(),
          CallOrigin::Remote),
      "Unable to open " + dir.filePath("none.pptx").toStdString() + ": the file does not exist");
  EXPECT_EQ(run("AddInput", "", "PDF|/etc/passwd", CallOrigin::Remote),
            std::string("Unable to open /etc/passwd") + kRemoteFolderRule);
  // A file a remote caller may read that is no deck.
  EXPECT_EQ(run("AddInput", "", "PDF|" + dir.filePath("deck.txt").toStdString(), CallOrigin::Remote),
            "Unable to open the presentation");
  EXPECT_EQ(Store::get().production.inputs.size(), before);
  EXPECT_EQ(run("AddInput", "", "PDF|" + deck.toStdString(), CallOrigin::Remote), "ok");
  ASSERT_EQ(Store::get().production.inputs.size(), before + 1);
  EXPECT_EQ(Store::get().production.inputs.back().type, "PDF");
  // The operator's own calls open what they name.
  EXPECT_EQ(run("AddInput", "", "PowerPoint|rel.pptx"), "ok");
}

}  // namespace
}  // namespace brv::presentation
