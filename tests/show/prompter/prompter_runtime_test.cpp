// The teleprompter's scroll runtime and its thirteen functions, in virtual
// time: countdown, end stops, speed changes, seeks, sections, stored
// positions and the exact errors of the functions.
#include <sys/stat.h>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "../scoreboard/scoreboard_prompter_fixture.h"
#include "app/presets.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "path_flipper.h"
#include "show/prompter/prompter_functions.h"
#include "show/prompter/prompter_layout.h"
#include "show/prompter/prompter_params.h"
#include "show/prompter/prompter_runtime.h"
#include "show/prompter/prompter_script.h"

namespace brv {
namespace {

using prompter::PrompterParams;
using prompter::promptPos;

class PrompterRuntimeTest : public test::ScoreTest {
 protected:
  // A teleprompter input whose script has one-line paragraphs and headings
  // at the given source lines ("# S<n>"), `lines` source lines in all.
  std::string addPrompter(const std::string& key, const std::string& text, int countdown = 3,
                          double speed = 60) {
    PrompterParams p;
    p.text = text;
    p.countdown = countdown;
    p.speed = speed;
    addTyped(key, "Teleprompter", json(p));
    Store::get().production.unsaved = false;
    return key;
  }
  static std::string lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
    return text;
  }
  PrompterParams stored(const std::string& key) { return prompter::prompterParams(key); }
  int lastLine(const std::string& key) {
    return prompter::prompterLayout(stored(key), prompter::prompterOutputSize())->lastLine;
  }
};

TEST_F(PrompterRuntimeTest, CountdownThenOneLinePerSecondAndPauseStoresThePlace) {
  addPrompter("tp", lines(40));
  EXPECT_EQ(run("PrompterPlay"), "");
  advance(2999);
  EXPECT_DOUBLE_EQ(promptPos("tp"), 0);
  advance(2001);  // 2 s after the countdown ended
  EXPECT_NEAR(promptPos("tp"), 2, 1e-9);
  EXPECT_EQ(run("PrompterPause"), "");
  EXPECT_NEAR(stored("tp").pos, 2, 1e-9);
  EXPECT_EQ(stored("tp").posRev, 1);
  EXPECT_FALSE(Store::get().production.unsaved);  // scrolling never marks it
  // A pause while paused stores nothing.
  run("PrompterPause");
  EXPECT_EQ(stored("tp").posRev, 1);
  // Playing again from line 2: no countdown.
  run("PrompterPlay");
  advance(500);
  EXPECT_NEAR(promptPos("tp"), 2.5, 1e-9);
}

TEST_F(PrompterRuntimeTest, EndsStopTheScroll) {
  // Negative speed at the top: no countdown, the next tick pauses.
  addPrompter("tp", lines(10), 3, -30);
  run("PrompterPlay");
  prompter::prompterTick("tp");
  test::processPending();
  EXPECT_FALSE(prompter::promptRt("tp")->playing);

  // At the end with a positive speed: starts again from the top, with the
  // countdown; a single-line layout pauses at the first tick.
  addPrompter("one", "only", 0, 60);
  prompter::editPrompter(
      "one", [](PrompterParams& p) { p.endMarker = false; }, false);
  run("PrompterPlay", "", "one");
  EXPECT_TRUE(prompter::promptRt("one")->playing);
  prompter::prompterTick("one");
  test::processPending();
  EXPECT_FALSE(prompter::promptRt("one")->playing);

  addPrompter("end", lines(10), 3, 60);
  prompter::prompterSeek("end", 1e6);
  EXPECT_DOUBLE_EQ(promptPos("end"), lastLine("end"));
  run("PrompterPlay", "", "end");
  EXPECT_DOUBLE_EQ(prompter::promptRt("end")->basePos, 0);
  EXPECT_GT(prompter::promptRt("end")->countdownEndMs, 0);
}

TEST_F(PrompterRuntimeTest, SpeedChangesKeepThePositionContinuous) {
  addPrompter("tp", lines(400), 0);
  run("PrompterPlay");
  advance(10000);
  EXPECT_NEAR(promptPos("tp"), 10, 1e-9);
  EXPECT_EQ(run("PrompterSpeed", "120"), "");
  EXPECT_NEAR(promptPos("tp"), 10, 1e-9);
  EXPECT_TRUE(Store::get().production.unsaved);  // a speed change marks it
  advance(1000);
  EXPECT_NEAR(promptPos("tp"), 12, 1e-9);
  prompter::prompterSpeed("tp", 1000);
  EXPECT_EQ(stored("tp").speed, 600);
}

TEST_F(PrompterRuntimeTest, SeeksClampAndCancelTheCountdown) {
  addPrompter("tp", lines(20));
  prompter::prompterSeek("tp", -5);
  EXPECT_EQ(promptPos("tp"), 0);
  run("PrompterPlay");  // from the top: a countdown
  prompter::prompterSeek("tp", 4);
  EXPECT_EQ(prompter::promptRt("tp")->countdownEndMs, 0);
  advance(1000);
  EXPECT_NEAR(promptPos("tp"), 5, 1e-9);  // scrolls on at once
}

TEST_F(PrompterRuntimeTest, SectionJumpsUseAHalfLineMargin) {
  // Section starts at 0, 3 and 10.
  addPrompter("tp", "# A\n1\n2\n# B\n4\n5\n6\n7\n8\n9\n# C\n11\n12");
  const struct {
    double from;
    int direction;
    double to;
  } cases[] = {{2.6, 1, 10}, {3.4, -1, 0}, {3.6, -1, 3}, {10.6, 1, 14}, {0.2, -1, 0}};
  for (const auto& c : cases) {
    prompter::prompterSeek("tp", c.from);
    prompter::prompterSection("tp", c.direction);
    EXPECT_DOUBLE_EQ(promptPos("tp"), c.to) << c.from << " " << c.direction;
  }
}

TEST_F(PrompterRuntimeTest, StoredPositionsAndLayoutChanges) {
  addPrompter("tp", lines(30), 0);
  run("PrompterPlay");
  // A new stored place with a new revision (a production opened) moves the
  // running prompter; the same revision is ignored.
  prompter::editPrompter(
      "tp", [](PrompterParams& p) { p.pos = 12; }, false);
  prompter::syncPrompt("tp", stored("tp"));
  EXPECT_NEAR(promptPos("tp"), 0, 1e-9);
  prompter::editPrompter(
      "tp",
      [](PrompterParams& p) {
        p.pos = 12;
        p.posRev = 7;
      },
      false);
  prompter::syncPrompt("tp", stored("tp"));
  EXPECT_NEAR(promptPos("tp"), 12, 1e-9);
  run("PrompterPause");

  // Halfway through a long paragraph, a larger font keeps the place halfway.
  std::string para;
  for (int i = 0; i < 400; ++i) para += "word ";
  addPrompter("big", "intro\n" + para + "\nend", 0);
  prompter::syncPrompt("big", stored("big"));
  const auto before = prompter::prompterLayout(stored("big"), prompter::prompterOutputSize());
  const double half = before->paras[1].first + before->paras[1].count / 2.0;
  prompter::prompterSeek("big", half);
  prompter::editPrompter(
      "big", [](PrompterParams& p) { p.size = 144; }, true);
  prompter::syncPrompt("big", stored("big"));
  const auto after = prompter::prompterLayout(stored("big"), prompter::prompterOutputSize());
  EXPECT_GT(after->paras[1].count, before->paras[1].count);
  EXPECT_NEAR(promptPos("big"), after->paras[1].first + after->paras[1].count / 2.0, 1e-9);
}

// The thirteen functions: values and exact errors.
TEST_F(PrompterRuntimeTest, FunctionValuesAndErrors) {
  EXPECT_EQ(run("PrompterPlay"), "No Teleprompter input");
  EXPECT_EQ(run("PrompterLoad"), "No Teleprompter input");
  addTyped("cam", "Colour", nullptr);
  EXPECT_EQ(run("PrompterPlay", "", "cam"), "Input 1 is not a Teleprompter input");
  addPrompter("tp", prompter::defaultScript().toStdString());
  EXPECT_EQ(run("PrompterTop", "", "cam"), "");  // falls back to the teleprompter

  const struct {
    const char* value;
    double speed;
    const char* error;
  } speeds[] = {{"+10", 70, ""},       {"-80", -20, ""},        {"=-80", -80, ""},
                {"700", 600, ""},      {"fast", 600, "Invalid value: fast"},
                {"", 600, "Missing speed"}, {"nan", 600, "Invalid value: nan"},
                {"inf", 600, "Invalid value: inf"}, {"=-inf", 600, "Invalid value: =-inf"}};
  prompter::prompterSpeed("tp", 60);
  for (const auto& c : speeds) {
    if (std::string(c.value) == "-80" || std::string(c.value) == "=-80")
      prompter::prompterSpeed("tp", 60);
    EXPECT_EQ(run("PrompterSpeed", c.value), c.error) << c.value;
    EXPECT_EQ(prompter::promptRt("tp")->speed, c.speed) << c.value;
  }

  prompter::prompterSeek("tp", 10.5);
  const struct {
    const char* value;
    double to;
    const char* error;
  } scrolls[] = {{"3", 13.5, ""}, {"2 lines", 15.5, ""}, {"-100", 0, ""},
                 {"up", 0, "Value must be \u00b1 lines"}, {"", 0, "Value must be \u00b1 lines"},
                 {"inf", 0, "Invalid value: inf"}, {"nan", 0, "Invalid value: nan"}};
  for (const auto& c : scrolls) {
    EXPECT_EQ(run("PrompterScroll", c.value), c.error) << c.value;
    EXPECT_DOUBLE_EQ(promptPos("tp"), c.to) << c.value;
  }

  const struct {
    const char* value;
    double size;
    const char* error;
  } sizes[] = {{"+8", 80, ""}, {"5", 12, ""}, {"1000", 400, ""}, {"", 400, "Missing size"},
               {"big", 400, "Invalid value: big"}, {"nan", 400, "Invalid value: nan"}};
  prompter::editPrompter(
      "tp", [](PrompterParams& p) { p.size = 72; }, true);
  for (const auto& c : sizes) {
    EXPECT_EQ(run("PrompterFontSize", c.value), c.error) << c.value;
    EXPECT_EQ(stored("tp").size, c.size) << c.value;
  }

  EXPECT_EQ(run("PrompterMirror", "Both"), "");
  EXPECT_TRUE(stored("tp").mirrorH && stored("tp").mirrorV);
  run("PrompterMirror", "toggle");
  run("PrompterMirror", "toggle");
  EXPECT_TRUE(stored("tp").mirrorH);
  EXPECT_EQ(run("PrompterMirror", "sideways"),
            "Value must be None, Horizontal, Vertical, Both or Toggle");
  EXPECT_TRUE(stored("tp").mirrorV);
  run("PrompterMirror", "none");
  EXPECT_FALSE(stored("tp").mirrorH || stored("tp").mirrorV);

  // Sections of the sample script: Welcome, Headlines, Speed, Close.
  const auto layout = prompter::prompterLayout(stored("tp"), prompter::prompterOutputSize());
  ASSERT_EQ(layout->sections.size(), 4u);
  const struct {
    const char* value;
    int section;
    const char* error;
  } gotos[] = {{"2", 1, ""}, {"speed", 2, ""}, {"Cl", 3, ""}, {"", 0, ""},
               {"5", 0, "Section not found: 5"}, {"0", 0, "Section not found: 0"},
               {" x", 0, "Section not found:  x"}};
  for (const auto& c : gotos) {
    prompter::prompterSeek("tp", 1);
    EXPECT_EQ(run("PrompterGoToSection", c.value), c.error) << c.value;
    if (!*c.error) {
      EXPECT_DOUBLE_EQ(promptPos("tp"), layout->sections[c.section]) << c.value;
    }
  }

  prompter::prompterSeek("tp", 5);
  EXPECT_EQ(run("PrompterSetText", "A\\nB"), "");
  EXPECT_EQ(stored("tp").text, "A\nB");
  EXPECT_EQ(run("PrompterSetText", "C\nD\\nE"), "");
  EXPECT_EQ(stored("tp").text, "C\nD\\nE");
  EXPECT_EQ(stored("tp").file, "");

  EXPECT_EQ(run("PrompterLoad", "  "), "Missing file path");
  EXPECT_EQ(run("PrompterLoad", "/nonexistent/x.txt"), "Unable to open /nonexistent/x.txt");
  EXPECT_EQ(stored("tp").text, "C\nD\\nE");
  EXPECT_FALSE(prompter::prompterFunction("PrompterRewind", makeCall("PrompterRewind")));
  EXPECT_FALSE(prompter::prompterFunction("ScoreboardSwap", makeCall("ScoreboardSwap")));
}

TEST_F(PrompterRuntimeTest, LoadReadsLocalFilesAndRemoteCallersOnlyAllowedFolders) {
  addPrompter("tp", "old script");
  QTemporaryDir files;
  const QString script = files.filePath("Intro.md");
  {
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# Intro\n**Hello**\n");
  }
  prompter::prompterSeek("tp", 1);
  EXPECT_EQ(run("PrompterLoad", script.toStdString()), "");
  EXPECT_EQ(stored("tp").text, "# Intro\nHello\n");
  EXPECT_EQ(stored("tp").file, script.toStdString());
  EXPECT_EQ(promptPos("tp"), 0);

  // Over the network: only files below Documents, never the data folder's
  // own; a FIFO, a device, a relative path and /etc/passwd are all refused
  // alike.
  const QString fifo = files.filePath("pipe");
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  prompter::editPrompter(
      "tp", [](PrompterParams& p) { p.text = "kept"; }, false);
  for (const std::string& path :
       {script.toStdString(), std::string("/etc/passwd"), std::string("../x.txt"),
        std::string("/dev/zero"), fifo.toStdString()}) {
    std::string error;
    FunctionCall call = makeCall("PrompterLoad", "tp", path);
    EXPECT_FALSE(engine->functions().tryExecute(call, &error, CallOrigin::Remote)) << path;
    // Outside the folders a remote caller may use: the rule, not the file.
    EXPECT_EQ(error, "Unable to open " + path + kRemoteFolderRule);
    EXPECT_EQ(stored("tp").text, "kept");
  }
  // Locally a FIFO or a device is refused without blocking.
  EXPECT_EQ(run("PrompterLoad", fifo.toStdString()), "Unable to open " + fifo.toStdString());
  EXPECT_EQ(run("PrompterLoad", "/dev/zero"), "Unable to open /dev/zero");
  // The data folder's files (credentials, settings) are never a remote
  // caller's; below Documents it may load.
  QDir().mkpath(Paths::dataDir());
  const QString own = Paths::dataDir() + "/credentials.json";
  struct Home {
    QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    ~Home() {
      qputenv("HOME", home);
      qputenv("XDG_CONFIG_HOME", config);
    }
  } restore;
  qputenv("HOME", QFile::encodeName(files.filePath("home")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(files.filePath("home/.config")));
  QDir().mkpath(files.filePath("home/Documents"));
  const QString allowed = files.filePath("home/Documents/remote.txt");
  for (const QString& path : {own, allowed}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(path == own ? "{\"web.password\": \"secret\"}" : "from Documents");
  }
  std::string error;
  EXPECT_FALSE(engine->functions().tryExecute(makeCall("PrompterLoad", "tp", own.toStdString()),
                                              &error, CallOrigin::Remote));
  EXPECT_EQ(error, "Unable to open " + own.toStdString() + kRemoteFolderRule);
  EXPECT_EQ(stored("tp").text, "kept");
  // A script missing from its own folder is said to be missing, not
  // refused by the rule it keeps.
  const std::string missing = files.filePath("home/Documents/missing.txt").toStdString();
  EXPECT_FALSE(engine->functions().tryExecute(makeCall("PrompterLoad", "tp", missing), &error,
                                              CallOrigin::Remote));
  EXPECT_EQ(error, "Unable to open " + missing + ": the file does not exist");
  EXPECT_EQ(stored("tp").text, "kept");
  EXPECT_TRUE(engine->functions().tryExecute(makeCall("PrompterLoad", "tp", allowed.toStdString()),
                                             &error, CallOrigin::Remote))
      << error;
  EXPECT_EQ(stored("tp").text, "from Documents");
}

// A file below Documents that keeps secrets (the operator's zAro exports,
// a preset, a copied key) is no script to a remote caller, whatever its
// name; the operator still loads any of them.
TEST_F(PrompterRuntimeTest, RemoteCallersLoadScriptsNotTheDocumentsThatKeepSecrets) {
  addPrompter("tp", "kept");
  QTemporaryDir files;
  struct Home {
    QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    ~Home() {
      qputenv("HOME", home);
      qputenv("XDG_CONFIG_HOME", config);
    }
  } restore;
  qputenv("HOME", QFile::encodeName(files.filePath("home")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(files.filePath("home/.config")));
  const QString folder = files.filePath("home/Documents/Brivane");
  QDir().mkpath(folder);
  const std::pair<const char*, const char*> documents[] = {
      {"export.config",
       "<?xml version=\"1.0\"?>\n<configuration><userSettings><setting name=\"StreamKey\">"
       "<value>key-9</value></setting></userSettings></configuration>"},
      {"show.zaro", "<XML><Version>9</Version><Streaming Key=\"key-9\"/></XML>"},
      {"show.txt", "{\"format\": \"Brivane-preset\", \"state\": {\"key\": \"key-9\"}}"},
      {"id.md", "-----BEGIN OPENSSH PRIVATE KEY-----\nkey-9\n-----END OPENSSH PRIVATE KEY-----"},
  };
  for (const auto& [name, text] : documents) {
    const QString path = folder + "/" + name;
    ASSERT_TRUE(test::writeFile(path, text));
    std::string error;
    EXPECT_FALSE(engine->functions().tryExecute(makeCall("PrompterLoad", "tp", path.toStdString()),
                                                &error, CallOrigin::Remote))
        << name;
    EXPECT_EQ(error, "Unable to open " + path.toStdString());
    EXPECT_EQ(stored("tp").text, "kept");
    EXPECT_EQ(run("PrompterLoad", path.toStdString()), "") << name;
    EXPECT_NE(stored("tp").text.find("key-9"), std::string::npos) << name;
    prompter::editPrompter(
        "tp", [](PrompterParams& p) { p.text = "kept"; }, false);
  }
}

}  // namespace
}  // namespace brv

namespace brv {
namespace {

TEST_F(PrompterRuntimeTest, OpeningAProductionStopsAtTheStoredPlace) {
  addPrompter("tp", lines(30), 0);
  run("PrompterPlay");
  advance(2000);
  // The production opened holds place 7 (revision 4).
  prompter::editPrompter(
      "tp",
      [](PrompterParams& p) {
        p.pos = 7;
        p.posRev = 4;
      },
      false);
  Q_EMIT Presets::get().loaded();
  EXPECT_FALSE(prompter::promptRt("tp")->playing);
  advance(1000);
  EXPECT_DOUBLE_EQ(promptPos("tp"), 7);
}

// A remote caller's script is the file read: while a local program swaps
// its name (or its folder) between the script and a link to a file outside
// the folders, each load takes the script inside or nothing.
TEST_F(PrompterRuntimeTest, ARemoteCallersScriptSwappedForALinkNeverLoadsWhatTheLinkLeadsTo) {
  addPrompter("tp", "kept");
  QTemporaryDir shared, outside;
  ASSERT_TRUE(test::writeFile(outside.filePath("script.txt"), "OUTSIDE"));
  WebSettings& web = Store::get().settings.web;
  const WebSettings kept = web;
  const auto restore = qScopeGuard([&] { web = kept; });
  web.remoteFolders = {shared.path().toStdString()};
  using Kind = test::PathFlipper::Kind;
  struct Case {
    const char* what;
    Kind kind;
    QString named, opened, target;
  } cases[] = {
      {"the file", Kind::File, shared.filePath("script.txt"), shared.filePath("script.txt"),
       outside.filePath("script.txt")},
      {"its folder", Kind::Folder, shared.filePath("deck"), shared.filePath("deck/script.txt"),
       outside.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int inside = 0, leaked = 0;
    {
      test::PathFlipper flip(c.kind, c.named, "inside", c.target, "script.txt");
      // The check and the read are close together: many loads find the
      // name changing between them.
      for (int i = 0; flip.more(i, 3000, 100, inside > 0); ++i) {
        prompter::editPrompter(
            "tp", [](PrompterParams& p) { p.text = "kept"; }, false);
        std::string error;
        engine->functions().tryExecute(makeCall("PrompterLoad", "tp", c.opened.toStdString()),
                                       &error, CallOrigin::Remote);
        inside += stored("tp").text == "inside";
        leaked += stored("tp").text == "OUTSIDE";
      }
    }
    EXPECT_EQ(leaked, 0) << inside << " loads of the script inside";
    EXPECT_GT(inside, 0);
  }
}

}  // namespace
}  // namespace brv
