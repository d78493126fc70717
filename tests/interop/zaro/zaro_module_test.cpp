// The zaro module in the engine: its formats, window and functions, and
// what callers over the network may do with them.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWidget>

#include "app/open_undo.h"
#include "app/paths.h"
#include "app/preset_save_copy.h"
#include "app/preset_secrets.h"
#include "app/presets.h"
#include "app/registries/dialog_registry.h"
#include "app/registries/settings_formats.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "big_show.h"
#include "control/localitems/local_items.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "interop/zaro/preset_file.h"
#include "interop/zaro/shortcut_arrays.h"
#include "interop/zaro/ui/report_window.h"
#include "interop/zaro/ui/zaro_ui_module.h"
#include "interop/zaro/zaro_module.h"
#include "path_flipper.h"
#include "state/address_secret.h"
#include "state/defaults.h"
#include "ui/kit/modal.h"
#include "zaro_fixture.h"
#include "zaro_preset_fixture.h"

namespace brv::zaro {
namespace {

// The presets' own functions are the application's: a probe saves as they
// do, within a call of the given origin.
void registerTestSave() {
  static const bool registered = [] {
    FunctionDef save;
    save.name = "ZaroTestSave";
    save.owner = "test";
    save.handler = [](Engine&, const CallArgs& args) {
      Presets::get().save(QString::fromStdString(args.value));
    };
    registerFunctions("Test", {save});
    return true;
  }();
  ASSERT_TRUE(registered);
}

// A stream destination with a key and a password, an SRT input with a pass
// phrase and an input whose address holds a password, each secret named
// "<tag>-secret-...". The live record of that address holds only its
// reference; the whole address is in the credential store.
void addSecrets(ProductionState& p, const std::string& tag) {
  p.streamingDestinations.resize(1);
  StreamDestination& d = p.streamingDestinations[0];
  d.url = "rtmp://live.example.com/app";
  d.key = tag + "-secret-key";
  d.username = "bob";
  d.password = tag + "-secret-pass";
  InputState srt;
  srt.key = "in-srt";
  srt.type = "Stream";
  srt.source.srt = SrtInputSettings{};
  srt.source.srt->passphrase = tag + "-secret-phrase";
  p.inputs.push_back(srt);
  installAddressShelf();
  InputState cam;
  cam.key = "in-cam";
  cam.type = "Browser";
  cam.source.url = "https://admin:" + tag + "-secret-cam@10.0.0.5/live";
  cam.source.browser = BrowserInputSettings{};
  ASSERT_TRUE(keepAddressSecret(cam.source));
  shelveAddressSecret(cam.source);
  p.inputs.push_back(cam);
}

class ZaroModule : public ::testing::Test {
 protected:
  void SetUp() override {
    Paths::setDataDirOverride(dir.path());
    // HOME of the test: a remote caller reads below its Documents and
    // writes into Documents/Brivane.
    savedHome = qgetenv("HOME");
    savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    QDir().mkpath(presets());
    store.setSettingsSaveDelayMs(0);
    store.production = ProductionState();
    store.production.transitions = std::vector<TransitionSlot>(4);
    store.settings = AppSettings();
    store.settings.web.password = "own-pw";
    lastReport() = Report();  // the report of an import an earlier test ran
    lastExportReport() = Report();  // and the notes of its export
    static bool started = false;
    if (!started) {
      ModuleContext context{store, Engine::get(), Engine::get().sourceTypes()};
      init(context);
      initUi(context);
      started = true;
    }
  }

  std::string run(const char* name, const QString& value, CallOrigin origin = CallOrigin::Local) {
    try {
      Engine::get().functions().execute(makeCall(name, {}, value.toStdString()), origin);
    } catch (const std::exception& e) {
      return e.what();
    }
    brv::test::processPending();
    return "ok";
  }

  void TearDown() override {
    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedConfig);
  }

  QString docs() const { return home.path() + "/Documents"; }
  QString presets() const { return docs() + "/Brivane"; }
  // A file below Documents, where a remote caller may read it.
  QString putInDocuments(const QString& name, const QByteArray& bytes) const {
    const QString path = docs() + "/" + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
  }

  QTemporaryDir dir;
  QTemporaryDir home;
  QByteArray savedHome, savedConfig;
  Store& store = Store::get();
};

TEST_F(ZaroModule, RegistersFormatsAndWindow) {
  const SettingsFormat* format = SettingsFormatRegistry::forPath("/x/user.CONFIG");
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->label, "zAro Settings (*.config)");
  const ShortcutFormat* shortcuts = shortcutFormatFor("/x/set.zAroShortcutTemplate");
  ASSERT_NE(shortcuts, nullptr);
  EXPECT_EQ(shortcuts->extensions, QStringList({"zAroShortcutTemplate", "xml", "zaro", "config"}));
  lastReport() = Report();
  ASSERT_TRUE(DialogRegistry::open("zaroImportReport"));
  EXPECT_EQ(reportHeader(lastReport()), "All media of the 0 inputs was found.");
  EXPECT_EQ(reportLines(lastReport()), "Inputs: 0");
  Report r;
  r.inputs = 2;
  r.missing = {"a.mp4"};
  r.fromCache = true;
  r.notes = {"n"};
  EXPECT_EQ(reportLines(r),
            "Inputs: 2\nOpened with the Brivane settings saved in this preset.\n\nMedia not found "
            "(1):\n  a.mp4\n\nNotes:\n  n");
  QWidget* window = showReportWindow();
  EXPECT_EQ(window->windowTitle(), "zAro Preset Import");
  window->close();
}

TEST_F(ZaroModule, ExportImportAndReport) {
  const QString out = dir.path() + "/x.config";
  EXPECT_EQ(run("ZaroExportSettings", out), "ok");
  EXPECT_GT(QFileInfo(out).size(), 50000);
  EXPECT_EQ(run("ZaroWriteReport", dir.path() + "/r0.json"), "ok");
  EXPECT_EQ(brv::test::readFile(dir.path() + "/r0.json"),
            "{\n  \"exportNotes\": [],\n  \"found\": [],\n  \"fromCache\": false,\n  \"inputs\": "
            "0,\n  \"missing\": [],\n"
            "  \"notes\": []\n}");

  const QString in = test::put(dir, "in.config", test::fixtureBytes());
  EXPECT_EQ(run("ZaroImportSettings", in), "ok");
  EXPECT_EQ(store.settings.display.outputSize, "1280x720");
  EXPECT_EQ(store.settings.web.password,
            "fixture-pw");  // a local caller takes the control settings too
  EXPECT_EQ(store.production.transitions[0].effect, "Wipe");
  EXPECT_TRUE(store.production.unsaved);
  EXPECT_EQ(run("ZaroWriteReport", dir.path() + "/r.json"), "ok");
  const QJsonObject report =
      QJsonDocument::fromJson(brv::test::readFile(dir.path() + "/r.json")).object();
  EXPECT_EQ(report["notes"].toArray().size(), 3);
  EXPECT_EQ(report["inputs"].toInt(), 0);
  EXPECT_EQ(run("zaroimportsettings", dir.path() + "/missing.config"),
            "Unable to open " + dir.path().toStdString() + "/missing.config");
}

TEST_F(ZaroModule, RemoteCallersKeepTheControlSettings) {
  const AppSettings before = store.settings;
  // A storage path of this system's kind, which an import takes unless the
  // caller is remote.
  QByteArray bytes = test::fixtureBytes();
  ASSERT_TRUE(bytes.contains("D:\\Recordings\\Show"));
  bytes.replace("D:\\Recordings\\Show", "/srv/recordings/show");
  const QString in = putInDocuments("in.config", bytes);
  EXPECT_EQ(run("ZaroImportSettings", in, CallOrigin::Remote), "ok");
  EXPECT_EQ(store.settings.web, before.web);
  EXPECT_EQ(store.settings.recording.folder, before.recording.folder);
  EXPECT_EQ(store.settings.display.outputSize, "1280x720");
  EXPECT_TRUE(lastReport().notes.last().contains("remote caller"));
  EXPECT_EQ(run("ZaroImportSettings", in), "ok");
  EXPECT_EQ(store.settings.recording.folder, "/srv/recordings/show");
  // Relative paths, folders, FIFOs and links to write through are refused.
  store.settings = before;
  EXPECT_EQ(run("ZaroImportSettings", "in.config", CallOrigin::Remote),
            std::string("Unable to open in.config") + kRemoteFolderRule);
  EXPECT_EQ(run("ZaroImportSettings", docs(), CallOrigin::Remote),
            "Unable to open " + docs().toStdString() + kRemoteFolderRule);
  // The data folder's own files and files elsewhere are not a remote caller's.
  const QString own = test::put(dir, "own.config", test::fixtureBytes());
  EXPECT_EQ(run("ZaroImportSettings", own, CallOrigin::Remote),
            "Unable to open " + own.toStdString() + kRemoteFolderRule);
  EXPECT_EQ(store.settings, before);
  const QString target = putInDocuments("target.config", "target");
  ASSERT_TRUE(QFile::link(target, presets() + "/link.config"));
  EXPECT_EQ(run("ZaroExportSettings", presets() + "/link.config", CallOrigin::Remote),
            "Unable to save " + presets().toStdString() + "/link.config");
  EXPECT_EQ(brv::test::readFile(target), "target");
  for (const QString& elsewhere : {docs() + "/x.config", dir.path() + "/settings.config"})
    EXPECT_EQ(run("ZaroExportSettings", elsewhere, CallOrigin::Remote),
              "Unable to save " + elsewhere.toStdString());
  EXPECT_EQ(run("ZaroExportSettings", presets() + "/x.config", CallOrigin::Remote), "ok");
  EXPECT_EQ(run("ZaroWriteReport", "r.json", CallOrigin::Remote), "Unable to write r.json");
  EXPECT_EQ(run("ZaroWriteReport", dir.path() + "/r.json", CallOrigin::Remote),
            "Unable to write " + dir.path().toStdString() + "/r.json");
}

// A remote settings import that changes no more than who may reach the
// control surfaces (LAN-only, access from this machine, enhanced security)
// is undone like one that changes a port; the operator's takes it.
TEST_F(ZaroModule, ARemoteImportOfTheControlSwitchesAloneIsUndone) {
  store.settings = AppSettings();
  const QString base = presets() + "/switches.config";
  ASSERT_EQ(run("ZaroExportSettings", base), "ok");
  const QByteArray written = brv::test::readFile(base);
  const struct {
    const char* setting;
    bool WebSettings::*field;
  } cases[] = {{"WebServerLANOnly", &WebSettings::lanOnly},
               {"WebServerLocalhostAccess", &WebSettings::allowLocal},
               {"APISecurityEnabled", &WebSettings::enhancedSecurity}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    store.settings = AppSettings();
    const AppSettings before = store.settings;
    const QRegularExpression value(
        QStringLiteral("(<setting name=\"%1\"[^>]*>\\s*<value>)([^<]*)(</value>)")
            .arg(QLatin1String(c.setting)));
    QString text = QString::fromUtf8(written);
    const QRegularExpressionMatch match = value.match(text);
    ASSERT_TRUE(match.hasMatch());
    const QString flipped =
        match.captured(2).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ? "False"
                                                                                   : "True";
    text.replace(match.capturedStart(2), match.capturedLength(2), flipped);
    const QString path =
        putInDocuments(QStringLiteral("%1.config").arg(QLatin1String(c.setting)), text.toUtf8());
    EXPECT_EQ(run("ZaroImportSettings", path, CallOrigin::Tcp), "ok");
    EXPECT_EQ(store.settings.web, before.web);
    EXPECT_TRUE(lastReport().notes.join('\n').contains("web and TCP control settings were kept"));
    EXPECT_EQ(run("ZaroImportSettings", path), "ok");
    EXPECT_NE(store.settings.web.*c.field, before.web.*c.field);
  }
}

// A zAro settings file keeps the author of each shortcut: the operator's
// export names a remote caller's shortcut, a remote caller's export names
// every shortcut as its own, and the operator's import of either keeps it.
TEST_F(ZaroModule, AShortcutFileKeepsItsAuthors) {
  Shortcut mine;
  mine.key = "F1";
  mine.fn = "Cut";
  Shortcut theirs;
  theirs.key = "F2";
  theirs.fn = "ZaroWriteReport";
  theirs.value = "/tmp/out.json";
  theirs.origin = CallOrigin::Http;
  const struct {
    const char* file;
    CallOrigin writer;
    std::vector<bool> remote;
  } cases[] = {{"operator.config", CallOrigin::Local, {false, true}},
               {"remote.config", CallOrigin::Tcp, {true, true}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    store.settings.shortcuts = {mine, theirs};
    const QString path = presets() + "/" + c.file;
    ASSERT_EQ(run("ZaroExportSettings", path, c.writer), "ok");
    store.settings.shortcuts.clear();
    ASSERT_EQ(run("ZaroImportSettings", path), "ok");
    ASSERT_EQ(store.settings.shortcuts.size(), c.remote.size());
    for (std::size_t i = 0; i < c.remote.size(); ++i)
      EXPECT_EQ(store.settings.shortcuts[i].origin.remote(), c.remote[i]) << i;
  }
  // A remote caller's settings import marks what it brings in.
  store.settings.shortcuts.clear();
  ASSERT_EQ(
      run("ZaroImportSettings", putInDocuments("in.config", test::fixtureBytes()), CallOrigin::Osc),
      "ok");
  ASSERT_FALSE(store.settings.shortcuts.empty());
  for (const Shortcut& shortcut : store.settings.shortcuts) EXPECT_TRUE(shortcut.origin.remote());
}

// A remote caller's settings file is the file read: while a local program
// swaps its name (or its folder) between the file and a link to one outside
// Documents, each import takes the file inside or nothing.
TEST_F(ZaroModule, ARemoteCallersSettingsSwappedForALinkNeverImportWhatTheLinkLeadsTo) {
  const auto exported = [&](const char* key, const QString& path) {
    Shortcut shortcut;
    shortcut.key = key;
    shortcut.fn = "Cut";
    store.settings.shortcuts = {shortcut};
    EXPECT_EQ(run("ZaroExportSettings", path), "ok");
    return brv::test::readFile(path);
  };
  QTemporaryDir outside;
  exported("F9", outside.filePath("in.config"));
  const QByteArray inside = exported("F1", outside.filePath("inside.config"));
  const auto has = [&](const char* key) {
    for (const Shortcut& shortcut : store.settings.shortcuts)
      if (shortcut.key == key) return true;
    return false;
  };
  using Kind = brv::test::PathFlipper::Kind;
  struct Case {
    const char* what;
    Kind kind;
    QString named, opened, target;
  } cases[] = {
      {"the file", Kind::File, docs() + "/in.config", docs() + "/in.config",
       outside.filePath("in.config")},
      {"its folder", Kind::Folder, docs() + "/deck", docs() + "/deck/in.config", outside.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int read = 0, leaked = 0;
    {
      brv::test::PathFlipper flip(c.kind, c.named, inside, c.target, "in.config");
      for (int i = 0; flip.more(i, 300, 100, read > 0); ++i) {
        store.settings.shortcuts.clear();
        run("ZaroImportSettings", c.opened, CallOrigin::Tcp);
        read += has("F1");
        leaked += has("F9");
      }
    }
    EXPECT_EQ(leaked, 0) << read << " imports of the file inside";
    EXPECT_GT(read, 0);
  }
}

// A remote caller's settings export and its preset save in this format are
// made where their checks judged: while a local program swaps the folder
// for a link to a folder outside, nothing lands there; an export into the
// folder itself is made private.
TEST_F(ZaroModule, ARemoteCallersExportNeverLandsWhereASwappedFolderLinkLeads) {
  Presets::EngineLink link;
  Presets::EngineLink::Handler presetFunctions;
  link.addHandler = [&](Presets::EngineLink::Handler h) { presetFunctions = std::move(h); };
  link.remoteCall = [] { return true; };
  Presets::get().init(link);
  const auto resetPresets = qScopeGuard([] { Presets::get().init(); });
  struct Row {
    const char* name;
    std::function<bool(const QString& path)> write;
  };
  const Row rows[] = {
      {"out.config",
       [&](const QString& path) {
         return run("ZaroExportSettings", path, CallOrigin::Tcp) == "ok";
       }},
      {"show.zaro",
       [&](const QString& path) {
         try {
           return presetFunctions("SavePreset", makeCall("SavePreset", {}, path.toStdString()));
         } catch (const std::exception&) {
           return false;
         }
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir outside;
    const QString named = presets() + "/deck";
    int written = 0;
    {
      brv::test::PathFlipper flip(brv::test::PathFlipper::Kind::Folder, named, {}, outside.path(),
                                  {}, std::chrono::microseconds(200));
      for (int i = 0; flip.more(i, 300, 100, written > 0); ++i)
        written += row.write(named + "/" + row.name);
    }
    EXPECT_GT(written, 0);
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
  ASSERT_EQ(run("ZaroExportSettings", presets() + "/own.config", CallOrigin::Tcp), "ok");
  EXPECT_EQ(QFile(presets() + "/own.config").permissions() & 0x0077, 0);
}

// A remote caller's settings import replaces the shortcuts remote callers
// made: the operator's stay, first, and the answer says so when the file
// lacked them; a file that holds them too brings no second copy. The
// operator's import replaces the whole list.
TEST_F(ZaroModule, ARemoteSettingsImportLeavesTheOperatorsShortcuts) {
  const auto shortcut = [](const char* key, const char* fn, CallOrigin origin) {
    Shortcut s;
    s.key = key;
    s.fn = fn;
    s.origin = origin;
    return s;
  };
  const Shortcut mine = shortcut("F1", "Cut", CallOrigin::Local);
  const Shortcut theirs = shortcut("F2", "Fade", CallOrigin::Http);
  const Shortcut fresh = shortcut("F3", "Stinger1", CallOrigin::Local);
  const auto file = [&](const char* name, std::vector<Shortcut> list) {
    store.settings.shortcuts = std::move(list);
    const QString path = presets() + "/" + name;
    EXPECT_EQ(run("ZaroExportSettings", path), "ok");
    return path;
  };
  const QString without = file("without.config", {fresh});
  const QString with = file("with.config", {mine, fresh});
  const std::string note =
      "1 shortcuts of the operator were kept: a remote caller replaces only the shortcuts remote "
      "callers made";
  const struct {
    const char* what;
    const QString& path;
    CallOrigin caller;
    std::string answer;
    std::vector<std::pair<std::string, bool>> after;  // key, remote
  } cases[] = {
      {"remote, without the operator's",
       without,
       CallOrigin::Tcp,
       note,
       {{"F1", false}, {"F3", true}}},
      {"remote, with the operator's", with, CallOrigin::Tcp, "", {{"F1", false}, {"F3", true}}},
      {"operator", without, CallOrigin::Local, "", {{"F3", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store.settings.shortcuts = {theirs, mine};
    EXPECT_EQ(Engine::get().functions().execute(
                  makeCall("ZaroImportSettings", {}, c.path.toStdString()), c.caller),
              c.answer);
    brv::test::processPending();
    const auto& read = store.settings.shortcuts;
    ASSERT_EQ(read.size(), c.after.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].key, c.after[i].first) << i;
      EXPECT_EQ(read[i].origin.remote(), c.after[i].second) << i;
    }
    if (c.caller.remote()) {
      EXPECT_EQ(read[0], mine);
      EXPECT_EQ(lastReport().notes.contains(QString::fromStdString(note)), !c.answer.empty());
    }
  }
}

TEST_F(ZaroModule, ShortcutsARemoteCallerImportsRunAsItsCalls) {
  const QString file = putInDocuments(
      "keys.xml",
      "<?xml version=\"1.0\"?>\n<ArrayOfShortcut><Shortcut><Key>F7</Key><Function>SendKeys"
      "</Function><Value>x</Value></Shortcut></ArrayOfShortcut>\n");
  store.settings.shortcuts.clear();
  EXPECT_EQ(run("ZaroImportShortcuts", file, CallOrigin::Remote), "ok");
  ASSERT_EQ(store.settings.shortcuts.size(), 1u);
  EXPECT_TRUE(store.settings.shortcuts[0].origin.remote());
  EXPECT_EQ(run("ZaroImportShortcuts", file), "ok");
  ASSERT_EQ(store.settings.shortcuts.size(), 2u);
  EXPECT_FALSE(store.settings.shortcuts[1].origin.remote());
}

TEST_F(ZaroModule, ImportShortcutsAppends) {
  store.settings.shortcuts = std::vector<Shortcut>(5);
  const QString file =
      test::put(dir, "set.zAroShortcutTemplate",
                "<ShortcutsTemplate><Name>Show "
                "keys</Name><Shortcuts><Shortcut><Key>A</Key><Function>Cut</Function></Shortcut>"
                "<Shortcut><Key>B</Key></Shortcut><Shortcut><Key>C</Key></Shortcut></Shortcuts></"
                "ShortcutsTemplate>");
  EXPECT_EQ(run("ZaroImportShortcuts", file), "ok");
  ASSERT_EQ(store.settings.shortcuts.size(), 8u);
  EXPECT_EQ(store.settings.shortcuts[5].key, "A");
  EXPECT_EQ(store.settings.shortcuts[7].key, "C");
  QString title;
  EXPECT_EQ(importShortcuts(file, &title).size(), 3u);
  EXPECT_EQ(title, "Show keys");
  const QString bare =
      test::put(dir, "bad.xml", "<ShortcutsTemplate><Name>x</Name></ShortcutsTemplate>");
  EXPECT_EQ(run("ZaroImportShortcuts", bare), "No zAro shortcuts found in this file");
  EXPECT_EQ(store.settings.shortcuts.size(), 8u);
  const QString broken = test::put(dir, "broken.xml", "<A></B>");
  EXPECT_EQ(run("ZaroImportShortcuts", broken).rfind("Not a zAro file: ", 0), 0u);
  // Cut short after its first shortcut: nothing of it is imported.
  const QString cut = test::put(dir, "cut.zAroShortcutTemplate",
                                "<ShortcutsTemplate><Name>Cut</Name><Shortcuts><Shortcut><Key>D</Key>"
                                "<Function>Cut</Function></Shortcut><Shortcut><Key>E");
  EXPECT_EQ(run("ZaroImportShortcuts", cut), "Not a zAro file: it ends before its elements are closed");
  EXPECT_EQ(store.settings.shortcuts.size(), 8u);
  const QString config = test::put(dir, "user.CONFIG", test::fixtureBytes());
  EXPECT_EQ(importShortcuts(config, &title).size(), 2u);
  EXPECT_EQ(title, "zAro Settings");
}

TEST_F(ZaroModule, PresetsOpenAndSaveThroughTheFormat) {
  ASSERT_FALSE(Presets::formats().empty());
  EXPECT_EQ(Presets::formats().front().ext, "zaro");
  const QString show = test::put(
      dir, "show.zaro",
      test::fixturePreset({test::fixtureInput(0, 1, "Intro"), test::fixtureInput(12, 2, "Black")})
          .toUtf8());
  Presets::get().open(show, false);
  ASSERT_EQ(store.production.inputs.size(), 2u);
  EXPECT_EQ(store.production.inputs[1].title, "Black");
  EXPECT_EQ(lastReport().inputs, 2);
  EXPECT_FALSE(lastReport().fromCache);

  store.production.inputs[0].title = "Opening";
  store.production.streamingDestinations[0].key = "key-on-disk-only";
  const QString out = dir.path() + "/out.zaro";
  Presets::get().save(out);
  EXPECT_EQ(QFile::permissions(out) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  const QByteArray saved = brv::test::readFile(out);
  EXPECT_TRUE(saved.contains("key-on-disk-only"));
  EXPECT_EQ(saved.count("key-on-disk-only"), 1);  // not in the own state

  Presets::get().open(out, false);
  EXPECT_TRUE(lastReport().fromCache);
  EXPECT_EQ(store.production.inputs[0].title, "Opening");
  EXPECT_EQ(store.production.streamingDestinations[0].key, "key-on-disk-only");
  EXPECT_EQ(run("ZaroOpenPresetNoCache", out), "ok");
  EXPECT_FALSE(lastReport().fromCache);
  EXPECT_EQ(store.production.inputs[0].title, "Opening");
}

// The preset's own script and shortcut are there after it opened, with the
// local items of this program at work: by the operator's open, and by a
// remote caller's, whose they then are.
TEST_F(ZaroModule, APresetsOwnScriptsAndShortcutsSurviveTheOpen) {
  AppSettings own;
  Script script;
  script.name = "Sweep";
  script.code = "API.Function(\"Cut\")";
  script.local = true;
  own.scripts = {script};
  Shortcut key;
  key.key = "F5";
  key.fn = "Cut";
  key.local = true;
  own.shortcuts = {key};
  const QByteArray bytes = presetXml(defaultProduction(), false, own).toUtf8();
  ASSERT_FALSE(bytes.contains("<Brivane "));
  ASSERT_TRUE(bytes.contains("Sweep"));
  const QString path = putInDocuments("sweep.zaro", bytes);

  ModuleContext context{store, Engine::get(), Engine::get().sourceTypes()};
  localitems::init(context);
  // As the application links them: what a remote caller opens is marked as
  // that caller's.
  Presets::EngineLink link;
  link.remoteCall = [] { return Engine::get().functions().origin().remote(); };
  link.callOrigin = [] { return Engine::get().functions().origin(); };
  Presets::get().init(link);
  int asked = 0;
  bool approve = true;
  setModalAnswerer([&](QWidget& modal) {
    ++asked;
    auto* box = qobject_cast<QMessageBox*>(&modal);
    if (box && approve)
      box->button(QMessageBox::Yes)->click();
    else
      modal.close();
  });
  struct Row {
    CallOrigin caller;
    bool approve;
  };
  for (const Row& row : {Row{CallOrigin::Local, true}, Row{CallOrigin::Tcp, false}}) {
    SCOPED_TRACE(std::string(row.caller.name()));
    store.settings = AppSettings();
    store.settings.shortcuts = {Shortcut{}};  // the operator's own, not the preset's
    asked = 0;
    approve = row.approve;
    if (row.caller.remote())
      ASSERT_EQ(run("ZaroOpenPresetNoCache", path, row.caller), "ok");
    else
      Presets::get().open(path, false);
    brv::test::processPending();
    EXPECT_EQ(asked, 1);  // the script needs the operator's approval
    ASSERT_EQ(store.settings.scripts.size(), 1u);
    const Script& opened = store.settings.scripts[0];
    EXPECT_EQ(opened.name, "Sweep");
    EXPECT_EQ(opened.code, script.code);
    EXPECT_TRUE(opened.local);
    EXPECT_EQ(opened.disabled, !row.approve);
    EXPECT_EQ(opened.origin, row.caller);
    ASSERT_EQ(store.settings.shortcuts.size(), 2u);
    EXPECT_FALSE(store.settings.shortcuts[0].local);
    EXPECT_EQ(store.settings.shortcuts[1].key, "F5");
    EXPECT_EQ(store.settings.shortcuts[1].fn, "Cut");
    EXPECT_TRUE(store.settings.shortcuts[1].local);
    // Saved with the production again.
    EXPECT_EQ(store.production.ext.all().value("localScripts", json::array()).size(), 1u);
    EXPECT_EQ(store.production.ext.all().value("localShortcuts", json::array()).size(), 1u);
  }
  setModalAnswerer({});
  Presets::get().init();
  localitems::shutdown();
}

TEST_F(ZaroModule, OpenPresetNoCacheClearsItsFlag) {
  EXPECT_NE(run("ZaroOpenPresetNoCache", dir.path() + "/none.brvp"), "ok");
  EXPECT_FALSE(bypassCache());
}

}  // namespace
}  // namespace brv::zaro

namespace brv::zaro {
namespace {

TEST(ZaroAnnounce, PrintsTheSummaryAndShowsNoWindowWithoutTheMainWindow) {
  lastReport() = Report();
  lastReport().inputs = 2;
  lastReport().missing = {"x.mov"};
  ::testing::internal::CaptureStdout();
  announcePresetImport("/shows/a.zaro");
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "[zaro] /shows/a.zaro: 2 inputs; missing: x.mov\n");
  brv::test::processPending();
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), "zaroImportReport");
}

}  // namespace
}  // namespace brv::zaro

namespace brv::zaro {
namespace {

// A .zaro a remote caller saved holds no stream key, password, pass phrase
// or call password; the operator's own save keeps them for the other program.
TEST_F(ZaroModule, ARemoteSaveWritesTheSecretsEmpty) {
  store.production.inputs.clear();
  addSecrets(store.production, "zk");
  ASSERT_EQ(json(store.production.inputs[1]).dump().find("zk-secret-cam"), std::string::npos);
  registerTestSave();
  const QString remote = dir.path() + "/remote.zaro";
  ASSERT_EQ(run("ZaroTestSave", remote, CallOrigin::Remote), "ok");
  const QByteArray written = brv::test::readFile(remote);
  ASSERT_FALSE(written.isEmpty());
  for (const char* secret :
       {"zk-secret-key", "zk-secret-pass", "zk-secret-phrase", "zk-secret-cam"})
    EXPECT_FALSE(written.contains(secret)) << secret;
  EXPECT_EQ(store.production.streamingDestinations[0].key, "zk-secret-key") << "the show keeps them";

  const QString own = dir.path() + "/own.zaro";
  ASSERT_EQ(run("ZaroTestSave", own), "ok");
  EXPECT_TRUE(brv::test::readFile(own).contains("zk-secret-key"));
  EXPECT_TRUE(brv::test::readFile(own).contains("https://admin:zk-secret-cam@10.0.0.5/live"));
  EXPECT_EQ(json(store.production.inputs[1]).dump().find("zk-secret-cam"), std::string::npos)
      << "the live record still holds no whole address";
  EXPECT_EQ(QFile(own).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

// A save of a long show with secrets to this format copies on the GUI
// thread only what changed (the inputs that hold secrets, the one renamed
// and a chunk or two of the rundown), and writes the file a whole copy of
// the show wrote: the operator's with the secrets, a remote caller's with
// them empty. What the export noted is in the report once it is written.
TEST_F(ZaroModule, ASaveOfABigShowCopiesWhatChangedAndWritesTheWholeCopysFile) {
  // The long show's inputs and a rundown of 5,000 rows: some forty chunks.
  ProductionState show = brv::test::twentyMegabyteShow();
  json rundown = show.ext["rundown"];
  rundown["segments"].erase(rundown["segments"].begin() + 5000, rundown["segments"].end());
  show.ext.set("rundown", std::move(rundown));
  show.transitions = store.production.transitions;
  addSecrets(show, "zb");
  // Slide show params of the wrong type: the export notes them.
  InputState photos;
  photos.key = "in-photos";
  photos.type = "Photos";
  photos.source.params = json{{"slideSeconds", "five"}};
  show.inputs.push_back(photos);
  store.production = std::move(show);
  registerTestSave();

  // The file a whole copy of the show wrote, the saved time in its own
  // state set aside.
  static const QRegularExpression savedAt(R"re(saved(&quot;|"): (&quot;|")[^&"]*)re");
  const auto timeless = [](QString text) { return text.replace(savedAt, "saved"); };
  const auto wholeCopysFile = [&](bool remote) {
    ProductionState p = store.production;
    revealAddresses(p);
    if (remote) stripPresetSecrets(p);
    Report report;
    return timeless(presetXml(p, true, store.settings, report));
  };
  struct Case {
    const char* change;
    std::function<void(ProductionState&)> edit;
    std::size_t inputsMax;  // copied: the two with secrets, and the one renamed
    std::size_t piecesMax;  // of the rundown
  } const cases[] = {
      {"the first save", [](ProductionState&) {}, 93, 100},
      {"a rename", [](ProductionState& p) { p.inputs[5].title = "Renamed"; }, 3, 0},
      {"one row's edit",
       [](ProductionState& p) { p.ext.write("rundown")["segments"][2500]["name"] = "Edited"; }, 2,
       2},
  };
  for (const bool remote : {false, true}) {
    const QString file = dir.path() + (remote ? "/remote.zaro" : "/own.zaro");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.change) + (remote ? ", remote" : ", the operator's"));
      c.edit(store.production);
      store.touch();
      const std::size_t inputsBefore = presetSaveInputsCopied();
      const std::size_t piecesBefore = presetSavePiecesCopied();
      lastExportReport() = Report();
      const QString expected = wholeCopysFile(remote);
      ASSERT_EQ(run("ZaroTestSave", file, remote ? CallOrigin::Remote : CallOrigin::Local), "ok");
      EXPECT_GE(presetSaveInputsCopied() - inputsBefore, 2u) << "the inputs with secrets";
      EXPECT_LE(presetSaveInputsCopied() - inputsBefore, c.inputsMax);
      EXPECT_LE(presetSavePiecesCopied() - piecesBefore, c.piecesMax);
      const QString written = QString::fromUtf8(brv::test::readFile(file));
      EXPECT_TRUE(timeless(written) == expected) << "not the whole copy's file";
      EXPECT_EQ(written.contains("zb-secret-key"), !remote);
      EXPECT_EQ(written.contains("https://admin:zb-secret-cam@10.0.0.5/live"), !remote);
      EXPECT_TRUE(lastExportReport().notes.join("\n").contains("slideSeconds"));
    }
  }
  EXPECT_EQ(json(store.production.inputs[91]).dump().find("zb-secret-cam"), std::string::npos)
      << "the live record still holds no whole address";
}

TEST_F(ZaroModule, RemoteCallersLearnNothingOfForeignFiles) {
  const QString other = putInDocuments("other.txt", "<root>secret words</root>");
  const std::string unable = "Unable to open " + other.toStdString();
  EXPECT_EQ(run("ZaroImportSettings", other, CallOrigin::Remote), unable);
  EXPECT_EQ(run("ZaroImportShortcuts", other, CallOrigin::Remote), unable);
  EXPECT_EQ(run("ZaroOpenPresetNoCache", other, CallOrigin::Remote), unable);
  EXPECT_FALSE(bypassCache());
  EXPECT_EQ(run("ZaroImportSettings", other),
            "Not a zAro settings file (no zAro.My.MySettings section)");
}

}  // namespace
}  // namespace brv::zaro

namespace brv::zaro {
namespace {

// What a remote caller's zAro open and settings import replace of the
// operator's (the preset-local shortcuts, the output size) is in the
// checkpoint written before it.
TEST_F(ZaroModule, ARemoteOpenAndImportLeaveTheOperatorsWorkInACheckpoint) {
  ModuleContext context{store, Engine::get(), Engine::get().sourceTypes()};
  localitems::init(context);
  Presets::EngineLink link;
  link.remoteCall = [] { return Engine::get().functions().origin().remote(); };
  link.callOrigin = [] { return Engine::get().functions().origin(); };
  Presets::get().init(link);
  resetCheckpoints();
  forgetOpens();
  Shortcut key;
  key.key = "F7";
  key.fn = "Cut";
  key.local = true;
  Script sweep;
  sweep.name = "Sweep";
  sweep.code = "API.Function(\"Cut\")";
  sweep.local = true;
  store.updateSettings([&](AppSettings& s) {
    s.shortcuts = {key};
    s.scripts = {sweep};
    s.display.outputSize = "3840x2160";
  });
  ASSERT_EQ(store.production.ext.all().value("localShortcuts", json::array()).size(), 1u);
  const auto checkpoint = [](std::size_t n) {
    const std::vector<Checkpoint> kept = listCheckpoints();
    EXPECT_EQ(kept.size(), n);
    json doc;
    if (!kept.empty()) doc = json::parse(checkpointText(kept.front().path).toStdString());
    return doc;
  };

  const QString path =
      putInDocuments("theirs.zaro", presetXml(defaultProduction(), false, AppSettings()).toUtf8());
  ASSERT_EQ(run("ZaroOpenPresetNoCache", path, CallOrigin::Tcp), "ok");
  const json opened = checkpoint(1);
  const json& ext = opened["state"]["ext"];
  ASSERT_TRUE(ext.contains("localShortcuts"));
  EXPECT_EQ(ext["localShortcuts"][0]["key"], "F7");
  std::optional<AppSettings> settings = checkpointSettings(opened);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->display.outputSize, "3840x2160");
  ASSERT_EQ(settings->shortcuts.size(), 1u);
  EXPECT_EQ(settings->shortcuts[0].key, "F7");
  // Undo brings the operator's own shortcut and script back as they were,
  // asking nothing.
  int asked = 0;
  setModalAnswerer([&asked](QWidget& modal) {
    ++asked;
    modal.close();
  });
  ASSERT_TRUE(undoOpen());
  brv::test::processPending();
  setModalAnswerer({});
  EXPECT_EQ(asked, 0);
  ASSERT_EQ(store.settings.shortcuts.size(), 1u);
  EXPECT_EQ(store.settings.shortcuts[0].key, "F7");
  ASSERT_EQ(store.settings.scripts.size(), 1u);
  EXPECT_FALSE(store.settings.scripts[0].disabled);

  // The operator sets another size; an older export imported over it.
  store.updateSettings([](AppSettings& s) { s.display.outputSize = "2560x1440"; });
  ASSERT_EQ(run("ZaroImportSettings", putInDocuments("old.config", test::fixtureBytes()),
                CallOrigin::Tcp),
            "ok");
  EXPECT_EQ(store.settings.display.outputSize, "1280x720");
  settings = checkpointSettings(checkpoint(2));
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->display.outputSize, "2560x1440");

  Presets::get().init();
  localitems::shutdown();
  resetCheckpoints();
}

}  // namespace
}  // namespace brv::zaro
