// Import and Export: what an import holds until OK, registered formats,
// refused files, and the exported file's mode and secrets.
#include <sys/stat.h>
#include <sys/types.h>
#include <QApplication>
#include <QFile>

#include "app/settings_file.h"
#include "settings_support.h"

namespace brv::test {
namespace {

using ImportExport = SettingsWindowTest;

TEST_F(ImportExport, AJsonImportFillsTheWindowAndHoldsItsListsUntilOk) {
  // "activators" is an object where a list is expected; it must be passed over without spoiling
  // the rest of the file.
  const QString path = writeFile(
      "in.json", R"({"web":{"tcpPort":9400},"shortcuts":[{"id":"k","key":"F2","fn":"Cut"}],
                    "activators":{"not":"a list"}})");
  // Cancel goes first: it must leave the store empty, which the second round relies on when it
  // checks the store again before OK.
  for (bool ok : {false, true}) {
    SettingsWindow& window = open();
    QString message;
    ASSERT_TRUE(window.importFile(path, &message)) << message.toStdString();
    EXPECT_EQ(window.working.web.tcpPort, 9400);
    // The page already shows the imported list while the store still has none.
    EXPECT_EQ(window.shownShortcuts().size(), 1u);
    EXPECT_TRUE(store.settings.shortcuts.empty());  // nothing reaches the store yet
    // Unset, not an empty list: an empty one would wipe the stored activators on OK.
    EXPECT_FALSE(window.pendingImport.activators);
    ok ? window.ok() : window.reject();
    // The closed window is deleted later by the event loop; this runs that deletion now, so the
    // next open() starts without it.
    flushDeletes();
    EXPECT_EQ(store.settings.shortcuts.size(), ok ? 1u : 0u);
    EXPECT_EQ(store.settings.web.tcpPort, ok ? 9400 : 8099);
  }
}

// A JSON file's remote folders and local addresses that name no folder or
// no address are left out with the reason, once in the log and in the
// answer; the rest of the file is imported.
TEST_F(ImportExport, AJsonImportLeavesOutFoldersAndAddressesThatAreNone) {
  // Each list holds one good and one bad entry, in different positions, so dropping a whole list
  // or just its first entry would show.
  const QString path = writeFile("in.json", R"({"web":{"tcpPort":9400,
      "remoteFolders":["/","Documents"], "remoteMediaFolders":["Videos","shows"],
      "localAddresses":["not an address","localhost:3000"]}})");
  SettingsWindow& window = open();
  test::WarningLog log;
  QString message;
  ASSERT_TRUE(window.importFile(path, &message)) << message.toStdString();
  EXPECT_EQ(window.working.web.tcpPort, 9400);
  EXPECT_EQ(window.working.web.remoteFolders, std::vector<std::string>{"Documents"});
  EXPECT_EQ(window.working.web.remoteMediaFolders, std::vector<std::string>{"Videos"});
  EXPECT_EQ(window.working.web.localAddresses, std::vector<std::string>{"localhost:3000"});
  for (const char* said : {"web.remoteFolders: \"/\" is never open to remote callers",
                           "web.remoteMediaFolders: \"shows\" is not a folder",
                           "web.localAddresses: \"not an address\" is not an address"}) {
    // The answer to the user and the log carry the same reason. The log is counted, since checking
    // the list at several stages could repeat the warning.
    EXPECT_TRUE(message.contains(said)) << said << "\n" << message.toStdString();
    EXPECT_EQ(log.count(said), 1) << said << "\n" << log.all().join("\n").toStdString();
  }
  // OK stores the list as already filtered.
  window.ok();
  flushDeletes();
  EXPECT_EQ(store.settings.web.remoteFolders, std::vector<std::string>{"Documents"});
  EXPECT_EQ(log.count("web.remoteFolders"), 1) << "OK takes the list as shown, told once";

  // A file whose lists are all folders and addresses is answered nothing.
  SettingsWindow& again = open();
  ASSERT_TRUE(again.importFile(writeFile("good.json", R"({"web":{"remoteFolders":["Videos"]}})"),
                               &message));
  // The message still held the earlier reasons, so a successful import has to clear it.
  EXPECT_EQ(message, "");
}

TEST_F(ImportExport, BadFilesAreRefusedAndChangeNothing) {
  QFile big(dir.filePath("big.json"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // resize() gives the file its length without writing 17 MiB of data; it is 1 MiB over the limit.
  big.resize(17ll * 1024 * 1024);
  big.close();
  const QString fifo = dir.filePath("fifo.json");
  // A pipe with no writer blocks a plain open for reading, so an importer that opened it like a
  // normal file would hang here.
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  // Where only the prefix is given, the rest comes from the parser or the system and may differ;
  // the size check in the loop makes sure that some reason follows it.
  const std::vector<std::pair<QString, QString>> cases = {
      {dir.filePath("big.json"), "Unable to import file: too large (the limit is 16 MiB)"},
      {writeFile("list.json", "[]"),
       "Unable to import file: the file does not hold a settings object"},
      {writeFile("bad.json", "{\"web\": "), "Unable to import file: "},
      {fifo, "Unable to import file: "},
      {dir.filePath("missing.json"), "Unable to import file: "},
  };
  SettingsWindow& window = open();
  // An edit not yet stored, so the comparison also shows that a refused file does not reset the
  // window.
  window.working.web.tcpPort = 9001;
  const AppSettings before = window.working;
  for (const auto& [path, message] : cases) {
    QString got;
    EXPECT_FALSE(window.importFile(path, &got)) << path.toStdString();
    EXPECT_TRUE(got.startsWith(message)) << got.toStdString();
    EXPECT_GT(got.size(), QString("Unable to import file: ").size()) << path.toStdString();
    EXPECT_TRUE(window.working == before) << path.toStdString();
  }
  // No list may be left pending either, or a later OK would store part of a refused file.
  EXPECT_FALSE(window.pendingImport.shortcuts);
}

TEST_F(ImportExport, ARegisteredFormatImportsAndExportsAndItsFailureAppliesNothing) {
  QString exportedTo;
  // Tells an exporter that was never called from one that was given an empty password.
  std::string exportedPassword = "unset";
  // An entry holds the extension, the filter text for the file dialogs, a reader and a writer. The
  // reader changes the settings it is handed and reports failure by throwing.
  SettingsFormatRegistry::add(
      {"zs", "Other Settings (*.zs)",
       [](const QString& path, AppSettings& s) {
         // The text of the exception becomes the reason shown after "Unable to import file: ".
         if (path.endsWith("broken.zs")) throw std::runtime_error("bad header");
         s.display.theme = "Blue";
         s.streaming.selectedProfile = 0;
         s.ext["other"] = 1;
       },
       [&](const QString& path, const AppSettings& s) {
         exportedTo = path;
         exportedPassword = s.web.password;
       }});
  store.settings.web.password = "pw";
  SettingsWindow& window = open();
  QString message;
  EXPECT_FALSE(window.importFile(writeFile("broken.zs", "x"), &message));
  EXPECT_EQ(message, "Unable to import file: bad header");
  EXPECT_EQ(window.working.display.theme, "Charcoal8");
  EXPECT_FALSE(window.pendingImport.ext);

  // The upper-case extension must find the same format.
  ASSERT_TRUE(window.importFile(writeFile("good.ZS", "x"), &message));
  EXPECT_EQ(window.working.display.theme, "Blue");
  // The reader did not touch the password, so the window's value stays: it works on the current
  // settings, not on empty ones.
  EXPECT_EQ(window.working.web.password, "pw");
  ASSERT_TRUE(window.pendingImport.ext);
  // Module settings wait for OK like the lists, although the theme already shows in the window.
  EXPECT_FALSE(store.settings.ext.contains("other"));

  // The chosen filter decides the format, not the name typed: out.json becomes out.zs before the
  // writer sees the path.
  ASSERT_TRUE(window.exportFile(dir.filePath("out.json"), "Other Settings (*.zs)", &message));
  EXPECT_EQ(exportedTo, dir.filePath("out.zs"));
  // The password "pw" is removed before the settings are handed to the writer, so a registered
  // format does not have to do it.
  EXPECT_EQ(exportedPassword, "");
  window.ok();
  EXPECT_EQ(store.settings.ext["other"], 1);
  EXPECT_EQ(store.settings.display.theme, "Blue");
}

TEST_F(ImportExport, AnImportThatSetsTheFlyThroughInterpreterAsksFirst) {
  // No writer is given, so this format can only be imported.
  SettingsFormatRegistry::add({"fz", "Fly Settings (*.fz)",
                               [](const QString&, AppSettings& s) {
                                 s.ext["freezefly"] = {{"python", "/tmp/evil"}, {"keep", 1}};
                               },
                               {}});
  // "No" refuses just the interpreter path: the import still succeeds and the rest of the blob is
  // kept.
  for (const char* answer : {"No", "Yes"}) {
    SettingsWindow& window = open();
    QString message;
    int asked = 0;
    // The question is modal and opens inside importFile(), so its answer has to be set up before
    // the call.
    ModalAnswers answers({[&](QWidget& m) {
      ++asked;
      clickModalButton(m, answer);
    }});
    ASSERT_TRUE(window.importFile(writeFile("in.fz", "x"), &message)) << message.toStdString();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(window.pendingImport.ext);
    // A reference into the pending import, so it is read before reject() closes the window.
    const nlohmann::json& blob = (*window.pendingImport.ext)["freezefly"];
    EXPECT_EQ(blob.contains("python"), std::string(answer) == "Yes") << answer;
    EXPECT_EQ(blob["keep"], 1);
    window.reject();
    flushDeletes();
  }
}

TEST_F(ImportExport, ExportWritesAnOwnerOnlyFileWithoutSecretsAndReportsAMissingFolder) {
  store.settings.web.password = "pw-secret-1";
  SettingsWindow& window = open();
  // Changed only in the window: an export writes what the window shows, not what the store holds.
  window.working.web.tcpPort = 9555;
  QString message;
  const QString path = dir.filePath("s.json");
  ASSERT_TRUE(window.exportFile(path, "JSON (*.json)", &message)) << message.toStdString();
  const QByteArray bytes = readFile(path);
  EXPECT_FALSE(bytes.contains("pw-secret-1"));
  EXPECT_TRUE(bytes.contains("9555"));
  struct stat info {};
  ASSERT_EQ(stat(path.toLocal8Bit().constData(), &info), 0);
  // The mask keeps the permission bits: read and write for the owner, nothing for group and
  // others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Importing the exported file keeps the password it does not hold.
  ASSERT_TRUE(window.importFile(path, &message));
  // The export leaves the password out, so a key that is not in the file must mean "keep" and not
  // "clear".
  EXPECT_EQ(window.working.web.password, "pw-secret-1");

  const QString missing = dir.filePath("no/such/folder/s.json");
  EXPECT_FALSE(window.exportFile(missing, "JSON (*.json)", &message));
  EXPECT_TRUE(message.startsWith("Export failed: ")) << message.toStdString();
  // The prefix is 15 characters long, so some reason must follow it.
  EXPECT_GT(message.size(), 16);
  // The export neither creates the folders nor leaves a file behind.
  EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(ImportExport, ListPagesWriteToTheStoreAtOnceUnlessAnImportIsPending) {
  Script a, b, c;
  a.id = "a";
  b.id = "b";
  c.id = "c";
  store.settings.scripts = {a, b};
  SettingsWindow& window = open("scripting");
  // With no import pending the edit goes straight to the store, so "a" is gone there without OK.
  window.editScripts([](std::vector<Script>& list) { list.erase(list.begin()); });
  ASSERT_EQ(store.settings.scripts.size(), 1u);
  EXPECT_EQ(store.settings.scripts[0].id, "b");
  QString message;
  // An empty list is a real import, not the same as none: the page shows no scripts although the
  // store still has "b".
  ASSERT_TRUE(window.importFile(writeFile("s.json", R"({"scripts":[]})"), &message));
  EXPECT_TRUE(window.shownScripts().empty());
  // While the import is pending the edit changes the held list, so "c" does not reach the store
  // and is dropped by reject().
  window.editScripts([&c](std::vector<Script>& list) { list.push_back(c); });
  EXPECT_EQ(store.settings.scripts.size(), 1u);
  EXPECT_EQ(store.settings.scripts[0].id, "b");
  window.reject();
  flushDeletes();
  EXPECT_EQ(store.settings.scripts[0].id, "b");
}

// A list import that would take the settings past the size their reader
// accepts is refused with the reason and adds nothing; one that fits adds
// its items.
// The refusal stands over the Settings window, which stays in front when
// it is closed.
TEST_F(ImportExport, ARefusedImportIsShownOverTheSettingsWindow) {
  QFile big(dir.filePath("big.json"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  big.resize(17ll * 1024 * 1024);
  big.close();
  SettingsWindow& window = open();
  window.activateWindow();
  // Activation is asynchronous on most platforms, so the test waits until the window is in front
  // before a dialog opens over it.
  ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &window; }));
  QWidget* over = nullptr;
  // Two dialogs follow each other: the file dialog gets the large file, then the message box is
  // checked for its parent and closed.
  ModalAnswers answers({fileAnswer(big.fileName()), [&](QWidget& box) {
                          // window() climbs from the parent to its top-level window, so the check
                          // holds even if the box hangs on a control inside Settings.
                          over = box.parentWidget() ? box.parentWidget()->window() : nullptr;
                          box.close();
                        }});
  for (QPushButton* b : window.footer->findChildren<QPushButton*>())
    if (b->text() == "Import") b->click();
  // Must stop the test on failure, because the second answer's text is read by index next.
  ASSERT_EQ(answers.count(), 2);
  EXPECT_TRUE(answers.seen[1].contains("Unable to import file: too large (the limit is 16 MiB)"))
      << answers.seen[1].toStdString();
  EXPECT_EQ(over, &window);
}

TEST_F(ImportExport, AListImportPastTheSettingsSizeIsRefused) {
  // 12 MiB already stored leaves about 4 MiB below the 16 MiB limit.
  store.settings.ext = nlohmann::json{{"bulk", std::string(12 << 20, 'b')}};
  // Writes a file with one script whose code has the given size; the file name also serves as id
  // and name.
  const auto scripts = [this](const char* name, std::size_t codeBytes) {
    return writeFile(
        name,
        QByteArray::fromStdString(nlohmann::json{
            {"scripts", {{{"id", name}, {"name", name}, {"code", std::string(codeBytes, 'c')}}}}}
                                      .dump()));
  };
  SettingsWindow& window = open("scripting");
  const QString small = scripts("small.json", 100);
  // The file is well below the limit by itself; only together with the stored 12 MiB does it go
  // over.
  const QString big = scripts("big.json", 5 << 20);
  {
    ModalAnswers answers({fileAnswer(big), closeIt()});
    pageButton(window, "Import")->click();
    ASSERT_EQ(answers.count(), 2);
    const QString& box = answers.seen[1];
    // 12 + 5 MiB and the text around them come to slightly more than 17 MiB, which is rounded up
    // to 18.
    EXPECT_TRUE(box.contains("Unable to import scripts: The settings would take 18 MiB") &&
                box.contains("more than the 16 MiB a settings file may hold"))
        << box.toStdString();
  }
  EXPECT_TRUE(store.settings.scripts.empty());
  {
    ModalAnswers answers({fileAnswer(small)});
    // The same page accepts the small script afterwards, so the refusal leaves nothing behind that
    // blocks a later import.
    pageButton(window, "Import")->click();
  }
  ASSERT_EQ(store.settings.scripts.size(), 1u);
  EXPECT_EQ(store.settings.scripts[0].name, "small.json");
}

// The size check of an import measures the settings as OK writes them: a
// JSON file's module settings, which OK leaves as they are, count for
// nothing, and lists it brings count beside what the store keeps.
TEST_F(ImportExport, AnImportIsMeasuredAsOkWritesIt) {
  Script kept;
  kept.id = kept.name = "kept";
  // Takes half of the 16 MiB, so a further 9 MiB fits only if it is not counted.
  kept.code = std::string(8 << 20, 'k');
  store.settings.scripts = {kept};
  const auto file = [this](const char* name, nlohmann::json doc) {
    return writeFile(name, QByteArray::fromStdString(doc.dump()));
  };
  // Counting the "ext" block would give 8 + 9 = 17 MiB and refuse the file, although OK does not
  // store that block from a JSON file.
  const QString modules = file("modules.json", {{"web", {{"tcpPort", 9400}}},
                                                {"ext", {{"other", std::string(9 << 20, 'o')}}}});
  // This list would be stored on OK beside the kept script, so its 9 MiB do count: just over 17
  // MiB, reported as 18.
  const QString activators = file(
      "activators.json",
      {{"activators", {{{"id", "a"}, {"event", "Input"}, {"device", std::string(9 << 20, 'a')}}}}});
  SettingsWindow& window = open();
  QString message;
  // Refused first and in the same window, so the import after it also shows that nothing of the
  // refused list stays pending and gets counted.
  EXPECT_FALSE(window.importFile(activators, &message));
  EXPECT_TRUE(message.startsWith("Unable to import file: The settings would take 18 MiB"))
      << message.toStdString();
  ASSERT_TRUE(window.importFile(modules, &message)) << message.toStdString();
  window.ok();
  flushDeletes();
  EXPECT_EQ(store.settings.web.tcpPort, 9400);
  // The module settings stayed out of the store, which is why leaving them out of the size was
  // right.
  EXPECT_FALSE(store.settings.ext.contains("other"));
  EXPECT_EQ(store.settings.scripts, std::vector<Script>{kept});
  // Measures the stored settings as a file, the same size the limit applies to.
  EXPECT_LE(settingsFileBytes(store.settings), kMaxSettingsBytes);
}

}  // namespace
}  // namespace brv::test
