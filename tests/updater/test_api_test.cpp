// The scripting object in process: calls and their parameters, hidden
// functions, subsystem operations and hooks, state patches, widget
// readers and input driving, frame-gap figures and deferred evaluation.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJSEngine>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QPointer>
#include <QTimer>
#include <QEventLoop>
#include <QVBoxLayout>
#include <mutex>
#include <stdexcept>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/sources/source.h"
#include "engine/sources/source_registry.h"
#include "engine/sources/video_frame.h"
#include "net/http/route_registry.h"
#include "state/api_error.h"
#include "state/test_hooks.h"
#include "test_support.h"
#include "ui/kit/modal.h"
#include "updater/harness/test_api.h"

using brv::TestApi;

namespace {

// Members are initialised in declaration order, so the script engine exists before the TestApi
// built on it, and the saved maps are copied before SetUp or a test body adds anything.
// Engine::get() is shared by the whole process, so whatever a test registers there must be taken
// off again.
struct ScriptApi : ::testing::Test {
  QJSEngine engine;
  brv::Engine& engineRef = brv::Engine::get();
  TestApi* api = new TestApi(engineRef, &engine);
  brv::FunctionEngine& functions = engineRef.functions();
  brv::FunctionEngine::HookId hook = 0;
  brv::FunctionEngine::HookId observer = 0;
  // The calls that ran, as their callers built them.
  std::vector<brv::FunctionCall> calls;

  // The tests add operations and hooks that capture their locals: each
  // test's go when it ends.
  std::map<std::string, brv::TestOperations::Operation> savedOperations =
      brv::TestOperations::map();
  std::map<std::string, brv::TestHooks::Hook> savedHooks = brv::TestHooks::map();

  // The call hook answers true for Probe and __Probe alone, which makes them run with an empty
  // result; another unknown name still ends as "Function not found". The observer then shows which
  // calls really ran.
  void SetUp() override {
    engine.globalObject().setProperty("brv", engine.newQObject(api));
    hook = functions.addCallHook([](const std::string& fn, const brv::FunctionCall&) {
      return fn == "Probe" || fn == "__Probe";
    });
    observer = functions.addObserver([this](const brv::FunctionCall& call) { calls.push_back(call); });
  }
  // The observer captures this fixture and tests register lambdas that hold references to their
  // locals. Both would dangle in the process-wide engine and maps if they stayed after the test.
  void TearDown() override {
    functions.removeCallHook(hook);
    functions.removeObserver(observer);
    brv::TestOperations::map() = savedOperations;
    brv::TestHooks::map() = savedHooks;
  }

  // A script error comes back as its text, since evaluate() returns the error object as a value
  // instead of throwing in C++.
  std::string eval(const QString& code) { return engine.evaluate(code).toString().toStdString(); }
};

}  // namespace

TEST_F(ScriptApi, ExecJsonTurnsEveryMemberIntoACallEntry) {
  struct Case {
    const char* params;
    std::map<std::string, std::string> entries;
  };
  // An object gives one entry per member and an array one per index. A bare value goes under the
  // empty name, and a nested object is written as compact JSON with its keys sorted, so b,a
  // becomes a,b.
  const std::vector<Case> cases = {
      {R"({"Input":1,"Value":50})", {{"Function", "Probe"}, {"Input", "1"}, {"Value", "50"}}},
      {R"(["a","b"])", {{"Function", "Probe"}, {"0", "a"}, {"1", "b"}}},
      {R"("x")", {{"Function", "Probe"}, {"", "x"}}},
      {R"({"Value":{"b":true,"a":null}})",
       {{"Function", "Probe"}, {"Value", R"({"a":null,"b":true})"}}},
  };
  for (const Case& c : cases) {
    calls.clear();
    EXPECT_EQ(api->execJson("Probe", c.params), "") << c.params;
    ASSERT_EQ(calls.size(), 1u) << c.params;
    const std::map<std::string, std::string> entries(calls[0].begin(), calls[0].end());
    EXPECT_EQ(entries, c.entries) << c.params;
  }
  // Text that doesn't parse as a whole is refused before a call is built, so the observer must see
  // nothing. The third case has a valid object followed by a stray x.
  calls.clear();
  for (const char* bad : {"{", "", "{\"a\":1} x"})
    EXPECT_EQ(api->execJson("Probe", bad), "bad JSON");
  EXPECT_TRUE(calls.empty());
  // A Function member replaces the name.
  EXPECT_EQ(api->execJson("Probe", R"({"Function":"Nope"})"), "Function not found: Nope");
}

TEST_F(ScriptApi, HiddenFunctionsRunForTheHarnessOnly) {
  EXPECT_EQ(eval("brv.exec('__Probe', '1')"), "");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].input(), "1");
  // The same name that just ran from the script is refused for a remote origin. The refusal comes
  // as an exception and before the observers, so the count stays at 1.
  EXPECT_THROW(functions.execute(brv::makeCall("__Probe"), brv::CallOrigin::Remote), brv::ApiError);
  EXPECT_EQ(calls.size(), 1u);
  // Shorter forms exist for the defaulted arguments, none below them.
  EXPECT_EQ(eval("brv.exec('Probe')"), "");
  EXPECT_TRUE(engine.evaluate("brv.exec()").isError());
}

TEST_F(ScriptApi, SubsystemOperationsHooksAndNeutralAnswers) {
  // No operation is registered at this point, so each reader gives its neutral answer. The three
  // run together: "[]", then "0.0,0,0,0", then "0 0".
  EXPECT_EQ(eval("brv.syphonServers() + brv.renderGaps() + brv.rendererDroppedParts('x')"),
            "[]0.0,0,0,00 0");
  // Without a captureNow operation each requested capture counts as failed: 3 asked gives 0 done
  // and 3 failed, and 0 asked gives zeros throughout.
  EXPECT_EQ(eval("brv.captureNowStats(3) + ' ' + brv.captureNowStats(0, 1280)"),
            "0,3,0.0,0.0 0,0,0.0,0.0");
  // The master answer has eight figures. A request for 100 figures is cut to 64, which the script
  // checks by counting the comma-separated parts.
  EXPECT_EQ(
      eval("brv.channelMeters('master') + '|' + brv.channelMeters('m', 100).split(',').length"),
      "0.000,0.000,0.000,0.000,0.000,0.000,0.000,0.000|64");
  // One colour comes back for each point asked, black when there is no picture. The point -1,0
  // still gets its place in the answer, so answers and points keep matching by position.
  EXPECT_EQ(eval("brv.outputPixels('') + '/' + brv.viewPixels('Preview', '5,5;-1,0')"),
            "0,0,0/0,0,0;0,0,0");
  EXPECT_EQ(eval("brv.replayExportLast(0, '/tmp/x.mov') + brv.route('nosuchroute')"), "no event");
  EXPECT_EQ(eval("brv.sourceStats('nothing')"), "{}");
  // The error reaches the script as a catchable exception, and index 0 means that its message
  // begins with "bad JSON".
  EXPECT_EQ(
      eval("try { brv.addInput('Colour', '{'); } catch (e) { e.message.indexOf('bad JSON') }"),
      "0");

  QVariantList seen;
  // This lambda writes to a local by reference, the case for which TearDown puts the saved
  // operations back.
  brv::TestOperations::add("syphonServers", [&](const QVariantList& args) {
    seen = args;
    return QVariant(QString("[\"live\"]"));
  });
  // TearDown restores operations and hooks but not routes, so this handler stays registered after
  // the test; it captures no locals.
  brv::HttpRouteRegistry::add("clock", [](const brv::HttpRequest& r) {
    return brv::HttpReply{200, "text/plain", r.method + " " + r.path};
  });
  // A C++ exception thrown by an operation must arrive in the script as an error, with the
  // operation's name put before its message.
  brv::TestOperations::add(
      "cameras", [](const QVariantList&) -> QVariant { throw std::runtime_error("no devices"); });
  EXPECT_EQ(eval("brv.syphonServers()"), R"(["live"])");
  // Without a second argument the path requested is the route's own name after a slash.
  EXPECT_EQ(eval("brv.route('clock') + ' ' + brv.route('clock', '/clock/x')"),
            "GET /clock GET /clock/x");
  EXPECT_EQ(eval("try { brv.cameras(); 'no error' } catch (e) { e.message }"),
            "cameras: no devices");

  // An unknown hook is answered with text, not with an exception. Once it is registered, leaving
  // out the argument passes an empty string, hence "<>".
  EXPECT_EQ(eval("brv.hook('echo', 'x')"), "no hook echo");
  brv::TestHooks::add("echo", [](const std::string& s) { return "<" + s + ">"; });
  EXPECT_EQ(eval("brv.hook('echo', 'x') + brv.hook('echo')"), "<x><>");
}

TEST_F(ScriptApi, StatePatchesRebuildTheRecords) {
  brv::Store& store = brv::Store::get();
  // The store is shared by the process, so the test starts from a fresh production state instead
  // of what an earlier test left.
  store.production = brv::ProductionState();
  store.production.presetName = "Named";
  for (const char* key : {"k1", "k2"}) {
    brv::InputState in;
    in.key = key;
    in.title = std::string("T") + key;
    in.type = "Colour";
    store.production.inputs.push_back(in);
  }
  // The patch finds the input by key and merges: the title changes, while the type that the patch
  // doesn't name and the other input keep their values.
  api->patchInput("k2", R"({"title":"New"})");
  EXPECT_EQ(store.production.inputs[1].title, "New");
  EXPECT_EQ(store.production.inputs[1].type, "Colour");
  EXPECT_EQ(store.production.inputs[0].title, "Tk1");

  // A null member goes back to the default of a fresh ProductionState, and members not named, here
  // the two inputs, stay.
  api->updateState(R"({"presetName":null})");
  EXPECT_EQ(store.production.presetName, brv::ProductionState().presetName);
  EXPECT_EQ(store.production.inputs.size(), 2u);

  // Unparsable patches raise a script error and must leave the state as it was, which the input
  // count after them confirms.
  EXPECT_TRUE(engine.evaluate("brv.updateState('{')").isError());
  EXPECT_TRUE(engine.evaluate("brv.updateSettings('[1')").isError());
  EXPECT_EQ(store.production.inputs.size(), 2u);

  // A list in a patch replaces the stored list as a whole, so an empty one removes both inputs.
  api->updateState(R"({"inputs":[]})");
  EXPECT_TRUE(store.production.inputs.empty());

  api->updateSettings(R"({"web":{"password":"secret","tcpPort":9001}})");
  EXPECT_EQ(store.settings.web.tcpPort, 9001);
  EXPECT_EQ(store.settings.web.password, "secret");
  // The settings answer, like the settings file, leaves the secrets out.
  EXPECT_FALSE(api->settings().contains("secret"));
  EXPECT_TRUE(api->settings().contains("\"tcpPort\":9001"));

  // What the answer gives, written back, clears no secret: an SRT output's
  // pass phrase stays and the listener keeps asking for it.
  store.updateSettings(
      [](brv::AppSettings& s) { s.outputs.slots[1].srtSettings.passphrase = "longpassphrase1"; });
  api->updateSettings(api->settings());
  EXPECT_EQ(store.settings.outputs.slots.at(1).srtSettings.passphrase, "longpassphrase1");
  EXPECT_EQ(store.settings.web.password, "secret");
  EXPECT_EQ(store.settings.web.tcpPort, 9001);
  // A new value given replaces the stored one.
  api->updateSettings(R"({"web":{"password":"other"}})");
  EXPECT_EQ(store.settings.web.password, "other");
}

namespace {

// The widgets start without a parent. Adding them to the layout in SetUp hands them to the window,
// which deletes them as its children.
struct ProbeWindow : ScriptApi {
  QWidget window;
  QLabel* hidden = new QLabel("hidden");
  QLineEdit* edit = new QLineEdit("old");
  QCheckBox* box = new QCheckBox("Loop");
  // This holds 5001 characters, more than the text reader returns, and the z at the end shows
  // which end is kept.
  QPlainTextEdit* plain = new QPlainTextEdit(QString(5000, 'a') + "z");
  QTableWidget* table = new QTableWidget(2, 2);
  QListWidget* list = new QListWidget;
  QComboBox* combo = new QComboBox;
  QPushButton* button = new QPushButton("Apply now");
  int clicks = 0;

  // The base SetUp must run first, as it installs the hooks and the brv object. Cell 1,0 of the
  // table is left without an item on purpose of the empty-cell check, and the last line lets the
  // layout settle before positions are read.
  void SetUp() override {
    ScriptApi::SetUp();
    window.setWindowTitle("Probe window");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("Name"));
    layout->addWidget(hidden);
    layout->addWidget(edit);
    layout->addWidget(box);
    layout->addWidget(plain);
    layout->addWidget(table);
    layout->addWidget(list);
    layout->addWidget(combo);
    layout->addWidget(button);
    hidden->hide();
    box->setChecked(true);
    table->setItem(0, 0, new QTableWidgetItem("a"));
    table->setItem(0, 1, new QTableWidgetItem("b"));
    table->setItem(1, 1, new QTableWidgetItem("d"));
    list->addItems({"one", "two"});
    list->setCurrentRow(1);
    combo->addItems({"x", "y"});
    button->setObjectName("apply");
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    window.resize(400, 900);
    window.show();
    brv::test::processPending();
  }
};

}  // namespace

TEST_F(ProbeWindow, ReadsTextsTablesAndLists) {
  const QStringList texts = api->widgetTexts("Probe").split('\n');
  // Four lines only: the hidden label is left out, and the table, list, combo and push button give
  // no line here.
  ASSERT_EQ(texts.size(), 4);
  EXPECT_EQ(texts[0], "QLabel: Name");
  EXPECT_EQ(texts[1], "QLineEdit: old");
  EXPECT_EQ(texts[2], "QCheckBox [x]: Loop");
  // The reader keeps the last 4000 characters: of 5000 a's and a z, 3999 a's and the z remain.
  EXPECT_EQ(texts[3], "QPlainTextEdit: " + QString(3999, 'a') + "z");
  {  // A window that is itself a label (a toast) reads too.
    QLabel toast("No video to analyse");
    toast.setWindowTitle("Toast label");
    toast.show();
    brv::test::processPending();
    EXPECT_EQ(api->widgetTexts("Toast label"), "QLabel: No video to analyse");
  }
  brv::test::processPending();

  // Cells are joined by a broken bar and a cell without an item reads as empty, so the second row
  // begins with the space before its bar.
  EXPECT_EQ(api->tableRows("Probe"), QString::fromUtf8("a \u00a6 b\n \u00a6 d"));
  table->selectRow(1);
  // A selected row gets a star directly before its text, the same mark that listItems puts before
  // the current entry.
  EXPECT_TRUE(api->tableRows("Probe").endsWith(QString::fromUtf8("\n* \u00a6 d")));
  EXPECT_EQ(api->listItems("Probe"), "one|*two");
  EXPECT_EQ(api->tableRows("No such"), "");

  // Depth 0 writes the window's own line and none for its children. The 400x900 in it is the size
  // set by SetUp.
  EXPECT_EQ(api->dumpWidgets("Probe", 0).count('\n'), 1);
  EXPECT_TRUE(api->dumpWidgets("Probe", 0).startsWith("QWidget '' 0,0 400x900 min="));
  EXPECT_EQ(api->widgetRects("Probe", "").count(';') + 1,
            api->widgetRects("Probe", "Q").count(';') + 1);
  // The button is found by its object name. It is a direct child of the window, so its own x and y
  // are already window coordinates.
  EXPECT_EQ(api->widgetRect("Probe", "apply"), QString("%1,%2,%3,%4")
                                                   .arg(button->x())
                                                   .arg(button->y())
                                                   .arg(button->width())
                                                   .arg(button->height()));
  EXPECT_EQ(api->widgetProperty("Probe", "apply", "text"), "Apply now");
  // An empty answer means that the window exists and has no parent; a title that matches nothing
  // gets its own text, so the two can be told apart.
  EXPECT_EQ(api->windowParent("Probe"), "");
  EXPECT_EQ(api->windowParent("Nothing"), "(no window)");
}

TEST_F(ProbeWindow, DrivesButtonsEditsCombosAndKeys) {
  const QPoint centre = button->geometry().center();
  // Coordinates are relative to the window, and the answer is the class of the widget under the
  // point. An unknown action still gives the class but clicks nothing, so the count stays at 1.
  EXPECT_EQ(api->mouse("Probe", centre.x(), centre.y(), "click"), "QPushButton");
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(api->mouse("Probe", centre.x(), centre.y(), "wiggle"), "QPushButton");
  EXPECT_EQ(clicks, 1);
  // click() accepts a part of the text, while clickButton() needs all of it, so "Apply" alone
  // fails. An empty window name still finds the button. One mouse click and two successful calls
  // make 3.
  EXPECT_TRUE(api->click("Probe", "now"));
  EXPECT_TRUE(api->clickButton("", "Apply now"));
  EXPECT_FALSE(api->clickButton("Probe", "Apply"));
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(api->mouse("Nothing", 1, 1, "click"), "");

  // The field is found by its present text. After the replacement "old" matches nothing, which is
  // why the second call fails.
  EXPECT_TRUE(api->typeInto("Probe", "old", "new text", "tab"));
  EXPECT_EQ(edit->text(), "new text");
  EXPECT_FALSE(api->typeInto("Probe", "old", "again"));

  QStringList activated;
  // Qt emits textActivated for a user's choice and not for a plain setCurrentIndex(), so this
  // checks that pickCombo acts like a user.
  QObject::connect(combo, &QComboBox::textActivated, [&](const QString& t) { activated << t; });
  // The combo has items 0 and 1. Index 2 is refused and must leave the selection alone.
  EXPECT_FALSE(api->pickCombo("Probe", 0, 2));
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_TRUE(api->pickCombo("Probe", 0, 1));
  EXPECT_EQ(activated, QStringList{"y"});

  EXPECT_FALSE(api->key("Probe", ""));
  EXPECT_TRUE(api->setFocusTo("Probe", "QLineEdit"));
  EXPECT_EQ(api->focusClass("Probe"), "QLineEdit:");
  // End leaves the cursor behind the last character with nothing selected, so Shift+Home
  // afterwards selects the whole text backwards.
  EXPECT_TRUE(api->key("Probe", "End", "shift"));
  EXPECT_EQ(edit->selectedText(), "");
  EXPECT_TRUE(api->key("Probe", "Home", "Shift"));
  EXPECT_EQ(edit->selectedText(), "new text");
  // The modifiers go with the key: the next selection of the process sees none held.
  EXPECT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
}

TEST_F(ProbeWindow, ToolTipsAndTheClipboard) {
  button->setToolTip("Apply the change");
  const QPoint centre = button->geometry().center();
  EXPECT_EQ(api->tooltipAt("Probe", centre.x(), centre.y(), ""), "Apply the change");
  // Each rectangle is followed by a space, also the last one, hence the space at the end of the
  // expected text.
  EXPECT_EQ(api->tipButtons("Probe", "Apply the change"), QString("%1,%2,%3,%4 ")
                                                              .arg(button->x())
                                                              .arg(button->y())
                                                              .arg(button->width())
                                                              .arg(button->height()));
  EXPECT_TRUE(api->clickTip("Probe", "Apply the change"));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(api->tooltipAt("Nothing", 1, 1, ""), "");

  api->setClipboard("copied");
  // The answer holds the clipboard's formats, then a bar, then the text, so the two ends are
  // checked separately.
  EXPECT_TRUE(api->clipboard().endsWith("|copied")) << api->clipboard().toStdString();
  EXPECT_TRUE(api->clipboard().startsWith("text/plain")) << api->clipboard().toStdString();
}

TEST_F(ScriptApi, ModalBoxesAndMenusAreAnsweredThroughTheHook) {
  QTemporaryDir dir;
  testing::internal::CaptureStdout();
  // The answer has to be arranged before the box opens, because showMessage() blocks until the box
  // is closed. The same holds for capturePopup() and runMenu() below.
  api->answerModal("No", 20);
  const auto answer = brv::showMessage(QMessageBox::Question, "Replace", "Replace the\n  input?",
                                       QMessageBox::Yes | QMessageBox::No);
  api->answerModal("", 20);
  const auto closed = brv::showMessage(QMessageBox::Warning, "Gone", "Closed by the harness");

  QMenu menu;
  menu.addAction("Copy");
  menu.addSeparator();
  QAction* rename = menu.addAction("Rename input");
  const QString png = dir.path() + "/menu.png";
  // The text "Ren" is enough to pick "Rename input". The second run asks for an action that isn't
  // there and gives no picture path, so its line has an empty path and a dash.
  api->capturePopup(png, 20, "Ren");
  QAction* chosen = brv::runMenu(menu, QPoint(10, 10));
  api->capturePopup("", 20, "Nothing");
  brv::runMenu(menu, QPoint(10, 10));
  // With no box open the answer finds nothing to press and reports "none" instead of waiting for a
  // box.
  api->answerModal("OK", 0);
  brv::test::processPending();
  // Capturing ends before the checks, so that their failure messages reach the real standard
  // output.
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(answer, QMessageBox::No);
  EXPECT_EQ(closed, QMessageBox::Ok);  // closing a box with one button answers it
  EXPECT_EQ(chosen, rename);  // the popup was closed, then its action triggered
  EXPECT_TRUE(QFile::exists(png));
  // The line break and the spaces in the question come out as one space, which keeps each report
  // on one line. Button texts keep their & shortcut marks.
  EXPECT_EQ(out,
            "[modal] Replace | Replace the input? | &Yes, &No\n"
            "[modal] Gone | Closed by the harness | OK\n"
            "[popup] " +
                png.toStdString() +
                " Rename input\n"
                "[popup]  -\n"
                "[modal] none\n");
  (void)rename;
}

TEST_F(ScriptApi, CapturedUrlsStayInTheApplication) {
  EXPECT_EQ(api->openedUrls(), "");
  // Until this call nothing is recorded. Afterwards openUrl() still reports success and the
  // addresses are listed in the order they were opened, one per line.
  api->captureUrls();
  EXPECT_TRUE(QDesktopServices::openUrl(QUrl("https://example.org/help?a=1")));
  EXPECT_TRUE(QDesktopServices::openUrl(QUrl("http://example.org/")));
  EXPECT_EQ(api->openedUrls(), "https://example.org/help?a=1\nhttp://example.org/");
}

TEST_F(ScriptApi, LiveMeterAndRateFigures) {
  brv::MeterLevels levels;
  levels.master = {0.5f, 1e-5f};
  engineRef.mix().setMeterLevels(levels);
  EXPECT_EQ(api->meters(), "0.5,1e-05");
  auto status = std::make_shared<brv::RunTimeStatus>();
  // The figure is rounded to two decimals: 29.9712 reads as 29.97.
  status->renderFps = 29.9712;
  engineRef.frameLoop().publish(status);
  EXPECT_DOUBLE_EQ(api->fps(), 29.97);
}

TEST_F(ScriptApi, RenderGapsFromTheCompositorsFrameHook) {
  EXPECT_EQ(api->renderGaps(), "0.0,0,0,0");
  EXPECT_GT(api->renderClock(), 0);  // the steady clock itself before any start
  // The harness adds its frame hook once in the life of the process, as the
  // compositor lives as long: the hook a first run was given serves a run
  // again in the same process.
  static brv::TestFrameHook hook;
  brv::TestOperations::add("addFrameHook", [&](const QVariantList& args) {
    hook = args.value(0).value<brv::TestFrameHook>();
    return QVariant();
  });
  api->renderGapsStart();
  ASSERT_TRUE(hook);
  // The list gives the difference from the expected next number. From 2 to 5 is two skipped, "/2";
  // from 5 to 4, where 6 was due, is "/-2". From 1 to 2 is in order and isn't listed.
  for (std::int64_t n : {1, 2, 5, 4}) hook(n, 30);
  EXPECT_TRUE(api->renderGaps().endsWith(",4,0,0")) << api->renderGaps().toStdString();
  // Skipped and repeated frame numbers are listed whatever their gaps.
  const QStringList entries = api->renderGapsList(1e9).split(' ');
  ASSERT_EQ(entries.size(), 2) << entries.join(' ').toStdString();
  EXPECT_TRUE(entries[0].endsWith("/2")) << entries[0].toStdString();
  EXPECT_TRUE(entries[1].endsWith("/-2")) << entries[1].toStdString();
  EXPECT_TRUE(entries[0].startsWith("0.0")) << entries[0].toStdString();
  // After the start the clock counts from that start, so it is far below a minute here.
  EXPECT_LT(api->renderClock(), 60000);
  // Starting again clears the longest gap and the frame count.
  api->renderGapsStart();
  EXPECT_TRUE(api->renderGaps().startsWith("0.0,0,")) << api->renderGaps().toStdString();
}

TEST_F(ScriptApi, CaptureNowStatsCapturesOnFreshFrames) {
  static brv::TestFrameHook hook;  // given once in the process (as above)
  brv::TestOperations::add("addFrameHook", [&](const QVariantList& args) {
    hook = args.value(0).value<brv::TestFrameHook>();
    return QVariant();
  });
  std::mutex m;
  std::vector<QVariantList> captures;
  bool fail = false;
  brv::TestOperations::add("captureNow", [&](const QVariantList& args) {
    std::lock_guard lock(m);
    captures.push_back(args);
    // Empty bytes stand for a capture that failed, which moves it from the first figure to the
    // second.
    return QVariant(fail ? QByteArray() : QByteArray("frame"));
  });
  QStringList released;
  brv::TestOperations::add("releaseCapture", [&](const QVariantList& args) {
    released << args.value(0).toString();
    return QVariant();
  });
  // The "compositor" finishes a frame every 5 ms.
  std::int64_t number = 0;
  QTimer frames;
  // The frames come from a timer on this thread, so they arrive only because captureNowStats()
  // keeps events running while it waits.
  QObject::connect(&frames, &QTimer::timeout, [&] {
    if (hook) hook(++number, 200);
  });
  frames.start(5);

  EXPECT_EQ(api->captureNowStats(0), "0,0,0.0,0.0");
  const QString stats = api->captureNowStats(3);
  EXPECT_TRUE(stats.startsWith("3,0,")) << stats.toStdString();
  ASSERT_FALSE(captures.empty());
  EXPECT_EQ(captures[0], (QVariantList{"harness-capturenow", 1920, 1080, 3}));
  fail = true;
  // Only the width is replaced: the height stays 1080 and isn't scaled along with it.
  EXPECT_TRUE(api->captureNowStats(2, 1280).startsWith("0,2,0.0,0.0"));
  EXPECT_EQ(captures.back(), (QVariantList{"harness-capturenow", 1280, 1080, 3}));
  // The two runs that captured released their capture once each, the failing one included. The run
  // with a count of 0 released nothing.
  EXPECT_EQ(released, (QStringList{"harness-capturenow", "harness-capturenow"}));
}

namespace {
// A source that counts 5 frames its queue dropped.
struct DroppingSource : brv::Source {
  using Source::Source;
  std::int64_t queueDropped() override { return 5; }
};
}  // namespace

TEST_F(ScriptApi, SourceStatsOfALiveSource) {
  engineRef.sourceTypes().add({"ProbeSource", std::nullopt, [](const brv::InputState& in) {
                                  return std::make_unique<brv::Source>(in);
                                }});
  engineRef.sourceTypes().add({"DroppingSource", std::nullopt, [](const brv::InputState& in) {
                                  return std::make_unique<DroppingSource>(in);
                                }});
  brv::Store& store = brv::Store::get();
  store.production = brv::ProductionState();
  brv::InputState in;
  in.key = "src1";
  in.number = 1;
  in.title = "Cam";
  in.type = "ProbeSource";
  // The store entry is what lets the title "Cam" and the number "1" lead to the key; the live
  // source itself is made separately by createSource().
  store.production.inputs.push_back(in);
  engineRef.sources().createSource(in);
  brv::Source* source = engineRef.sources().source("src1");
  ASSERT_NE(source, nullptr);
  // Before the first frame the serial is 0 and the size and format members are absent. Publishing
  // one frame adds them and raises the serial to 1.
  EXPECT_EQ(api->sourceStats("Cam"),
            R"({"fps":0.0,"gpuSurfaces":false,"jitterMs":0.0,"serial":0})");
  auto frame = std::make_shared<brv::VideoFrame>();
  frame->width = 64;
  frame->height = 36;
  source->publish(std::move(frame));
  EXPECT_EQ(api->sourceStats("1"),
            R"({"fmt":0,"fps":0.0,"gpuSurfaces":false,"height":36,"jitterMs":0.0,)"
            R"("pixelBuffer":false,"serial":1,"width":64})");
  // A source without a drop count (-1) adds nothing to the renderer's drops.
  EXPECT_EQ(eval("brv.rendererDropped('src1') + ' ' + brv.rendererDroppedParts('src1')"), "0 0 0");
  // The engine outlives the test, so the live source is removed here; the source pointer isn't
  // used after this.
  engineRef.sources().disposeSource("src1", false);

  // The second input reuses the first one's title and number while both are in the store, so the
  // calls below name it by key.
  in.key = "src2";
  in.type = "DroppingSource";
  store.production.inputs.push_back(in);
  engineRef.sources().createSource(in);
  brv::TestOperations::add("rendererDropped", [](const QVariantList&) { return QVariant(2); });
  // The total is the renderer's own 2 plus the 5 from the source's queue; the parts list them in
  // that order.
  EXPECT_EQ(eval("brv.rendererDropped('src2') + ' ' + brv.rendererDroppedParts('src2')"), "7 2 5");
  engineRef.sources().disposeSource("src2", false);
}

TEST_F(ScriptApi, FrameGapFigures) {
  EXPECT_EQ(api->frameGaps(), "0.0,0");
  // Times are in milliseconds. The gaps are 40, 1020.4 and 39.6, so the longest is 1020.4 over 4
  // frames. The list writes the end of each gap in seconds and its rounded length, as in
  // 1.16+1020, for gaps above the given limit.
  api->frameTimes = {100, 140, 1160.4, 1200};
  EXPECT_EQ(api->frameGaps(), "1020.4,4");
  EXPECT_EQ(api->frameGapsList(30), "0.14+40 1.16+1020 1.20+40");
  EXPECT_EQ(api->frameGapsList(5000), "");
}

TEST_F(ScriptApi, LaterPrintsDefinedResultsWhileTheScriptWaits) {
  testing::internal::CaptureStdout();
  // The sleep keeps the script waiting while the three steps come due in order. The first yields
  // undefined, so only its own log line appears; the second prints 2, and the third reports its
  // error without ending the script.
  engine.evaluate(
      "brv.later(10, 'brv.log(\"x\")'); brv.later(20, '1 + 1'); brv.later(30, 'nope()');"
      "brv.sleep(100); brv.later(10, '3');");
  brv::test::processPending();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, out.find("[later] ERROR")), "[log] x\n[later] 2\n") << out;
  EXPECT_NE(out.find("[later] ERROR ReferenceError: nope"), std::string::npos) << out;
}

// A window closed by one step of a script is deleted before the next step,
// so a window kept one per key opens again later in the same script. The
// script runs inside an event loop, as the harness runs it.
TEST_F(ScriptApi, DeferredDeletesRunBetweenSteps) {
  QJSEngine steps;
  TestApi::install(brv::Engine::get(), steps);
  // WA_DeleteOnClose only schedules the deletion when the window closes. The QPointer turns null
  // once the window is really gone, which is what the test watches.
  const auto open = [] {
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle("Probe Steps");
    auto* layout = new QVBoxLayout(w);
    auto* close = new QPushButton("Close");
    QObject::connect(close, &QPushButton::clicked, w, &QWidget::close);
    layout->addWidget(close);
    w->show();
    return QPointer<QWidget>(w);
  };
  QPointer<QWidget> window;
  std::vector<bool> goneAtStep;
  // This hook notes at each StepProbe whether the window is gone, and returns false for other
  // names so that they are handled elsewhere. It captures locals and TearDown doesn't know it,
  // hence the removal after the loop.
  const brv::FunctionEngine::HookId probe =
      functions.addCallHook([&](const std::string& fn, const brv::FunctionCall&) {
        if (fn != "StepProbe") return false;
        goneAtStep.push_back(window.isNull());
        return true;
      });
  QEventLoop loop;
  QString result;
  // Qt holds back a deferred delete until control returns to the loop level that posted it, so
  // plain event processing inside this callback wouldn't delete the window.
  QTimer::singleShot(0, &loop, [&] {
    window = open();
    steps.evaluate(R"(brv.closeWindows(); brv.exec("StepProbe");)");
    window = open();
    // The first window was closed by closeWindows(), this one by its own button. The unknown
    // method at the end makes the evaluation return an error, whose text is checked last.
    result = steps.evaluate(R"(brv.click("Probe Steps", "Close"); brv.exec("StepProbe");
                               brv.nope())")
                 .toString();
    loop.quit();
  });
  loop.exec();
  functions.removeCallHook(probe);
  EXPECT_EQ(goneAtStep, (std::vector<bool>{true, true}));
  EXPECT_TRUE(result.startsWith("TypeError")) << result.toStdString();  // errors still reach the script
}
