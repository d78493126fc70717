// The file policy the engine holds remote callers to: a declared path
// parameter is checked before the handler runs, on the chain's origin, with
// the data folder's own files closed to remote callers whatever folders a
// function names; local callers are not held to it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/operator_copies.h"
#include "app/paths.h"
#include "app/remote_address.h"
#include "app/safe_path.h"
#include "engine/catalog/catalog_restore_point.h"
#include "engine/engine.h"
#include "engine/inputs/add_input_value.h"
#include "engine_test_support.h"
#include "state/api_error.h"
#include "state/vocab/input_types.h"

namespace brv {
namespace {

void writeText(const QString& path, const QByteArray& text = "secret") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

class FilePolicy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    savedHome = qgetenv("HOME");
    savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home() + "/.config"));
    Paths::setDataDirOverride(data());
    QDir().mkpath(docs() + "/Brivane");
    QDir().mkpath(outside());
    writeText(docs() + "/show.txt");
    writeText(data() + "/credentials.json");
    writeText(data() + "/history/Untitled/v1.txt");
    writeText(outside() + "/shadow");
    QFile::link(outside() + "/shadow", docs() + "/link.txt");
    QFile::link(outside() + "/new.txt", docs() + "/Brivane/link.txt");
    QFile::link(data(), docs() + "/data");
    ASSERT_EQ(::mkfifo(QFile::encodeName(docs() + "/fifo.txt").constData(), 0600), 0);

    test::resetProduction();
    {
      const auto record = [](Engine&, const CallArgs& args) { ran().push_back(args.value); };
      registerFunctions(
          "Test",
          {{.name = "PolicyRead",
            .category = "Test",
            .help = "",
            .owner = "test",
            .handler = record,
            .paths = {{.parameter = "Value",
                       .access = PathAccess::Read,
                       .kind = "test file",
                       .folders =
                           [](const FunctionCall&) {
                             return remoteDefaultFolders() << Paths::dataDir() + "/history";
                           }}}},
           {.name = "PolicyWrite",
            .category = "Test",
            .help = "",
            .owner = "test",
            .handler = record,
            .paths = {{.parameter = "Value",
                       .access = PathAccess::Write,
                       .kind = "test file",
                       .folders = remoteWriteFoldersFor}}},
           {.name = "PolicyFolder",
            .category = "Test",
            .help = "",
            .owner = "test",
            .handler = record,
            .paths =
                {{.parameter = "Value", .access = PathAccess::ReadFolder, .kind = "test folder"}}},
           {.name = "PolicyAddress",
            .category = "Test",
            .help = "",
            .owner = "test",
            .handler = record,
            .paths =
                {{.parameter = "Value", .access = PathAccess::Address, .kind = "test address"}}},
           {.name = "PolicyWide",
            .category = "Test",
            .help = "",
            .owner = "test",
            .handler = record,
            .paths = {{.parameter = "Value",
                       .access = PathAccess::Read,
                       .kind = "test file",
                       .folders = [](const FunctionCall&) { return QStringList{"/"}; }}}},
           // A bare name stands for a file of a folder that is made only
           // when the first file is written there.
           {.name = "PolicyInFolder",
            .category = "Test",
            .help = "",
            .owner = "test",
            .handler = record,
            .paths = {nameInFolder(
                "Value", PathAccess::Write, "test file",
                [] { return QString::fromLocal8Bit(qgetenv("BRV_POLICY_FOLDER")); })}},
           // Runs its Value as a nested local call of PolicyRead.
           {.name = "PolicyRelay",
            .category = "Test",
            .help = "",
            .owner = "test",
            .handler = [](Engine& engine, const CallArgs& args) {
              engine.functions().execute(makeCall("PolicyRead", "", args.value), CallOrigin::Local);
            }}});
    }
    ran().clear();
  }
  void TearDown() override {
    Paths::setDataDirOverride({});
    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedConfig);
  }

  static std::vector<std::string>& ran() {
    static std::vector<std::string> values;
    return values;
  }
  QString home() const { return root.path() + "/home"; }
  QString docs() const { return home() + "/Documents"; }
  QString data() const { return root.path() + "/data"; }
  QString outside() const { return root.path() + "/outside"; }

  // "ran", or the refusal's message.
  std::string call(const std::string& fn, const QString& value, CallOrigin origin) {
    ran().clear();
    try {
      engine.functions().execute(makeCall(fn, "", value.toStdString()), origin);
    } catch (const ApiError& e) {
      return e.what();
    }
    return ran().empty() ? "not run" : "ran";
  }

  FunctionCatalogRestorePoint restoreCatalog;  // the catalog as it was before this test
  QTemporaryDir root;
  QByteArray savedHome, savedConfig;
  Engine engine;
};

TEST_F(FilePolicy, RemotePathsAreCheckedBeforeTheHandlerRunsAndLocalOnesAreNot) {
  struct Case {
    const char* fn;
    QString value;
    bool remoteRuns;
  };
  const Case cases[] = {
      {"PolicyRead", docs() + "/show.txt", true},
      {"PolicyRead", data() + "/history/Untitled/v1.txt", true},  // a folder it names
      {"PolicyRead", "https://example.com/show.txt", true},       // no file
      {"PolicyRead", data() + "/credentials.json", false},
      {"PolicyRead", docs() + "/data/credentials.json", false},  // a link into the data folder
      {"PolicyRead", "file://" + data() + "/credentials.json", false},
      {"PolicyRead", outside() + "/shadow", false},
      {"PolicyRead", docs() + "/../../outside/shadow", false},
      {"PolicyRead", docs() + "/link.txt", false},  // a link out of Documents
      {"PolicyRead", "show.txt", false},
      {"PolicyRead", "/etc/shadow", false},
      {"PolicyWrite", docs() + "/Brivane/new.txt", true},
      {"PolicyWrite", docs() + "/Brivane/shows/2026/new.txt", true},  // folders made later
      {"PolicyWrite", docs() + "/show.txt", false},                   // Documents is read-only
      {"PolicyWrite", docs() + "/Brivane/link.txt", false},
      {"PolicyWrite", data() + "/settings.json", false},
      {"PolicyWrite", outside() + "/new.txt", false},
      {"PolicyFolder", docs() + "/Brivane", true},
      {"PolicyFolder", outside(), false},
      {"PolicyAddress", "http://192.168.1.20/x", true},
      {"PolicyAddress", "http://127.0.0.1:8000/x", false},
      // Whatever folders a function names, the data folder's files stay
      // closed, and "/" (which holds the home folder) is no folder at all.
      {"PolicyWide", outside() + "/shadow", false},
      {"PolicyWide", data() + "/credentials.json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fn) + " " + c.value.toStdString());
    // What is read before a call runs is judged as the call is.
    const FunctionCall asked = makeCall(c.fn, "", c.value.toStdString());
    EXPECT_EQ(engine.functions().wouldReachHandler(asked, CallOrigin::Tcp), c.remoteRuns);
    EXPECT_TRUE(engine.functions().wouldReachHandler(asked, CallOrigin::Local));
    const std::string remote = call(c.fn, c.value, CallOrigin::Remote);
    if (c.remoteRuns) {
      EXPECT_EQ(remote, "ran");
    } else {
      // A refused read tells the rule, the same for a file that is there;
      // only a write is a save.
      const bool write = std::string(c.fn) == "PolicyWrite";
      const bool address = std::string(c.fn) == "PolicyAddress";
      EXPECT_EQ(remote, (write ? "Unable to save " : "Unable to open ") + c.value.toStdString() +
                            (write     ? ""
                             : address ? kRemoteAddressRule
                                       : kRemoteFolderRule));
    }
    EXPECT_EQ(call(c.fn, c.value, CallOrigin::Local), "ran");
  }
  EXPECT_FALSE(QFileInfo::exists(outside() + "/new.txt"));
  // A file missing from a folder the caller may read is said to be missing,
  // which tells nothing of a place it may not read; elsewhere the rule.
  const auto refused = [](const QString& path, const std::string& why) {
    return "Unable to open " + path.toStdString() + why;
  };
  for (const QString& missing : {docs() + "/missing.txt", docs() + "/new/folder/missing.txt"})
    EXPECT_EQ(call("PolicyRead", missing, CallOrigin::Remote),
              refused(missing, ": the file does not exist"));
  for (const QString& elsewhere :
       {outside() + "/missing.txt", docs() + "/data/missing.json", data() + "/missing.json",
        docs() + "/./missing.txt", QString("missing.txt")})
    EXPECT_EQ(call("PolicyRead", elsewhere, CallOrigin::Remote),
              refused(elsewhere, kRemoteFolderRule));
  // The checks before any path is looked at count too.
  EXPECT_FALSE(engine.functions().wouldReachHandler(makeCall("__policyHidden"), CallOrigin::Tcp));
  EXPECT_FALSE(engine.functions().wouldReachHandler(
      makeCall("PolicyRead", "", std::string(5000, 'x')), CallOrigin::Http));
}

// A FIFO or a device at a name in the caller's folders is refused as what
// it is, on the call's door and where the file is opened; outside the
// folders it is refused as anything there would be.
TEST_F(FilePolicy, AFifoOrADeviceInTheFoldersIsRefusedAsWhatItIs) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(docs() + "/Brivane/fifo.brvp").constData(), 0600), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(outside() + "/fifo.txt").constData(), 0600), 0);
  ASSERT_TRUE(QFile::link("/dev/zero", docs() + "/zero.txt"));
  ASSERT_TRUE(QFile::link(outside() + "/fifo.txt", docs() + "/outside fifo.txt"));
  const std::string fifo = ": it is a FIFO (a named pipe), not a regular file";
  const std::string device = ": it is a device, not a regular file";
  const std::string read = "Unable to open ", written = "Unable to save ";
  struct Case {
    const char* fn;
    QString value;
    std::string answer;  // after "Unable to open/save <value>"; "ran" when it runs
    std::string opened;  // why readRemoteFile refuses it, empty when not read
  } cases[] = {
      {"PolicyRead", docs() + "/fifo.txt", fifo, "a FIFO (a named pipe), not a regular file"},
      {"PolicyRead", docs() + "/zero.txt", device, "a device, not a regular file"},
      {"PolicyRead", docs() + "/outside fifo.txt", fifo,
       "a FIFO (a named pipe), not a regular file"},
      {"PolicyRead", outside() + "/fifo.txt", kRemoteFolderRule, "outside"},
      {"PolicyRead", docs() + "/show.txt", "ran", ""},
      {"PolicyFolder", docs() + "/fifo.txt", fifo, ""},
      {"PolicyWrite", docs() + "/Brivane/fifo.brvp", fifo, ""},
      {"PolicyWrite", outside() + "/fifo.txt", "", ""},
      {"PolicyWrite", docs() + "/Brivane/new.brvp", "ran", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fn) + " " + c.value.toStdString());
    const std::string unable =
        (std::string(c.fn) == "PolicyWrite" ? written : read) + c.value.toStdString();
    EXPECT_EQ(call(c.fn, c.value, CallOrigin::Tcp), c.answer == "ran" ? "ran" : unable + c.answer);
    if (std::string(c.fn) != "PolicyRead") continue;
    QString why;
    const auto bytes = readRemoteFile(c.value, remoteDefaultFolders(), 1024, &why);
    EXPECT_EQ(bytes.has_value(), c.opened.empty());
    if (c.opened == "outside")
      EXPECT_TRUE(why.contains("is outside the folders")) << why.toStdString();
    else
      EXPECT_EQ(why.toStdString(), c.opened);
  }
}

// A refused address is answered without its login, keys or tokens.
TEST_F(FilePolicy, ARefusedAddressIsAnsweredMasked) {
  EXPECT_EQ(call("PolicyAddress",
                 "rtsp://cam:pa@ss-S1@127.0.0.1:8554/x?X-Amz-Signature=S2#access_token=S3",
                 CallOrigin::Remote),
            std::string(
                "Unable to open rtsp://***@127.0.0.1:8554/x?X-Amz-Signature=***#access_token=***") +
                kRemoteAddressRule);
}

TEST_F(FilePolicy, AFolderNotMadeYetTakesTheNamesBelowItAndNoOthers) {
  struct Case {
    QString folder;
    QString value;
    bool remoteRuns;
  };
  const Case cases[] = {
      {root.path() + "/rec", "green.png", true},
      {root.path() + "/rec/2026/show", "green.png", true},
      {root.path() + "/rec", root.path() + "/rec/green.png", true},
      {root.path() + "/rec", outside() + "/green.png", false},
      {root.path() + "/rec", root.path() + "/recorded/green.png", false},  // a folder beside it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.folder + " " + c.value).toStdString());
    qputenv("BRV_POLICY_FOLDER", QFile::encodeName(c.folder));
    ASSERT_FALSE(QFileInfo::exists(c.folder));
    EXPECT_EQ(call("PolicyInFolder", c.value, CallOrigin::Remote) == "ran", c.remoteRuns);
  }
  qunsetenv("BRV_POLICY_FOLDER");
}

TEST_F(FilePolicy, ARemoteWriteWhoseCopyCannotBeMadeDoesNotHappen) {
  forgetRemoteWrites();
  const QString file = docs() + "/Brivane/report.txt";
  writeText(file, "the operator's");
  // Every name a copy may take is there already: no copy can be made.
  writeText(file + ".bak", "");
  for (int n = 2; n <= 1000; ++n) writeText(file + "." + QString::number(n) + ".bak", "");
  EXPECT_EQ(call("PolicyWrite", file, CallOrigin::Remote), "Unable to save " + file.toStdString());
  EXPECT_EQ(test::readFile(file), "the operator's");
  // With a free name the write runs and the copy holds the operator's bytes.
  QFile::remove(file + ".500.bak");
  EXPECT_EQ(call("PolicyWrite", file, CallOrigin::Remote), "ran");
  EXPECT_EQ(test::readFile(file + ".500.bak"), "the operator's");
}

TEST_F(FilePolicy, ACallNestedInARemoteCallIsHeldToThePolicy) {
  EXPECT_EQ(call("PolicyRelay", data() + "/credentials.json", CallOrigin::Remote),
            "Unable to open " + (data() + "/credentials.json").toStdString() + kRemoteFolderRule);
  EXPECT_EQ(call("PolicyRelay", data() + "/credentials.json", CallOrigin::Local), "ran");
}

TEST_F(FilePolicy, ADeclarationReachesANameThatAHookRunsAndALaterHandlerKeepsIt) {
  registerFunctions("Test", {{.name = "PolicyHooked", .category = "Test", .help = ""}});
  ASSERT_TRUE(declareFunctionPaths("PolicyHooked", {{.parameter = "Value", .kind = "preset"}}));
  EXPECT_FALSE(declareFunctionPaths("NoSuchFunctionAnywhere", {{.parameter = "Value", .kind = "x"}}));
  const auto hook = engine.functions().addCallHook([](const std::string& name, const FunctionCall& c) {
    if (name != "PolicyHooked") return false;
    ran().push_back(c.value());
    return true;
  });
  const QString secret = outside() + "/shadow";
  EXPECT_EQ(call("PolicyHooked", secret, CallOrigin::Remote),
            "Unable to open " + secret.toStdString() + kRemoteFolderRule);
  EXPECT_EQ(call("PolicyHooked", docs() + "/show.txt", CallOrigin::Remote), "ran");
  EXPECT_EQ(call("PolicyHooked", secret, CallOrigin::Local), "ran");
  engine.functions().removeCallHook(hook);
  // A module's handler registered later keeps the declaration.
  registerFunctions("Test", {{.name = "PolicyHooked", .category = "Test", .help = "", .owner = "test",
                              .handler = [](Engine&, const CallArgs& a) { ran().push_back(a.value); }}});
  EXPECT_EQ(findFunction("policyhooked")->paths.size(), 1u);
  EXPECT_EQ(call("PolicyHooked", secret, CallOrigin::Remote),
            "Unable to open " + secret.toStdString() + kRemoteFolderRule);
}

// Every kind AddInput makes with a location is checked by what its type
// declares: a file or folder outside the folders, a file: address, and an
// address of this machine are refused with the rule; Documents and other
// machines stay open.
TEST_F(FilePolicy, EveryAddInputKindWithALocationIsHeldToThePolicy) {
  QDir().mkpath(outside() + "/pics");
  QDir().mkpath(docs() + "/pics");
  const std::string rule = kRemoteFolderRule;
  int kinds = 0;
  for (const auto& [word, type] : addInputTypeWords()) {
    const InputLocation location = inputTypeLocation(type);
    SCOPED_TRACE(word + " (" + type + ")");
    ASSERT_NE(location, InputLocation::Undeclared);
    if (location == InputLocation::None) continue;
    ++kinds;
    const bool folder = location == InputLocation::Folder;
    const QString secret = folder ? outside() + "/pics" : outside() + "/shadow";
    const std::string prefix = word + "|";
    if (location == InputLocation::Page) {
      // A page of files needs a local caller wherever the file lies.
      for (const QString& file : {secret, docs() + "/show.txt"})
        EXPECT_EQ(
            call("AddInput", QString::fromStdString(prefix + "file://") + file, CallOrigin::Remote),
            "Local files need a local caller");
    } else {
      EXPECT_EQ(call("AddInput", QString::fromStdString(prefix) + secret, CallOrigin::Remote),
                "Unable to open " + secret.toStdString() + rule);
      EXPECT_EQ(
          call("AddInput", QString::fromStdString(prefix + "file://") + secret, CallOrigin::Remote),
          "Unable to open " + secret.toStdString() + rule);
    }
    const std::string local = "http://127.0.0.1:8000/x";
    EXPECT_EQ(call("AddInput", QString::fromStdString(prefix + local), CallOrigin::Remote),
              "Unable to open " + local + kRemoteAddressRule);
    const QString inside = folder                            ? docs() + "/pics"
                           : location == InputLocation::Page ? QString("example.com/page")
                                                             : docs() + "/show.txt";
    for (const QString& open : {QString::fromStdString(prefix) + inside,
                                QString::fromStdString(prefix) + "http://192.168.1.20/x"})
      EXPECT_EQ(call("AddInput", open, CallOrigin::Remote).rfind("Unable to open", 0),
                std::string::npos)
          << open.toStdString();
  }
  EXPECT_GE(kinds, 10);
}

}  // namespace
}  // namespace brv
