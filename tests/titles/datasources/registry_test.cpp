// The registry with the module started: loading files and addresses,
// bindings, stepping, timers, fed sources and the named functions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "app/edit_authors.h"
#include "app/host_lookup.h"
#include "app/module_ext.h"
#include "engine/catalog_slots.h"
#include "engine/function_fixture.h"
#include "engine/module.h"
#include "engine/sources/source_registry.h"
#include "test_support.h"
#include "titles/datasources/data_loader.h"
#include "titles/datasources/data_source_services.h"
#include "titles/datasources/data_sources.h"
#include "titles/datasources/datasources_module.h"

namespace brv::datasources {
namespace {

DataTable table(const std::string& name, std::vector<std::string> columns, Rows rows) {
  return DataTable{name, std::move(columns), std::move(rows)};
}

// Starts the module on the test's store, engine and source registry. The destructor body runs
// before the members are destroyed, so shutdown() still finds `sources` alive.
class DataSourcesTest : public test::FunctionTest {
 protected:
  DataSourcesTest() {
    ModuleContext context{Store::get(), engine, sources};
    init(context);
  }
  ~DataSourcesTest() override { shutdown(); }

  // The returned reference points into production().dataSources and does not survive a clear() or
  // a reallocation by a later insertion. Tests that change the list go through source() again,
  // which looks the record up by index.
  DataSource& add(const std::string& id, const std::string& name, std::vector<DataTable> tables) {
    DataSource s;
    s.id = id;
    s.name = name;
    s.type = "Excel/CSV";
    // Zero means no reload timer, so a source loads only when a test asks for it or sets another
    // period.
    s.updateMs = 0;
    s.tables = std::move(tables);
    production().dataSources.push_back(s);
    return production().dataSources.back();
  }
  DataSource& source(size_t i = 0) { return production().dataSources[i]; }
  std::string headline() { return title().fields[0].value; }
  void bind(const std::string& id, const std::string& column, const std::string& row = "",
            const std::string& format = "", const std::string& tableName = "") {
    // The binding takes the table before the column, whereas bind() takes it last because few
    // cases name one. This only stores the binding; the text changes when the registry applies the
    // source.
    title().fields[0].dataSource = DataSourceBinding{id, tableName, column, row, format};
  }
  DataSources& registry() { return DataSources::instance(); }

  SourceRegistry sources;
  QTemporaryDir dir;
};

// The empty Goals cell in the second row serves the keep-or-clear cases. Sheet2 is longer, so its
// fourth row proves that a binding reads the table it names and not the first one.
const std::vector<DataTable> kScores{
    table("Sheet1", {"Name", "Goals"}, {{"Ann", "3"}, {"Bo", ""}, {"Cy", "7"}}),
    table("Sheet2", {"Team"}, {{"T1"}, {"T2"}, {"T3"}, {"T4"}, {"T5"}})};

TEST_F(DataSourcesTest, FieldBindingsRowsColumnsAndFormats) {
  // selectedRow counts from zero, so 2 is Cy, while a row written in a binding counts from one, so
  // "1" is Ann. Leading digits are enough ("2nd" gives Bo), and zero, negative or non-numeric text
  // falls back to the first row. "Selected" is case-sensitive: "selected" is just such non-numeric
  // text and gives Ann. An empty cell still goes through the format, leaving "Score ".
  add("s", "Scores", kScores).selectedRow = 2;
  struct Case {
    std::string column, row, format, table, expected;
  } cases[] = {
      {"", "", "", "", "Cy"},          {"Auto", "Selected", "", "", "Cy"},
      {"Goals", "", "{0} / {0}", "", "7 / 7"}, {"", "1", "", "", "Ann"},
      {"", "0", "", "", "Ann"},        {"", "-3", "", "", "Ann"},
      {"", "abc", "", "", "Ann"},      {"", "2nd", "", "", "Bo"},
      {"", "selected", "", "", "Ann"}, {"", "4", "", "Sheet2", "T4"},
      {"Goals", "2", "Score {0}", "", "Score "},
  };
  for (const Case& c : cases) {
    // Reset for each case, so a binding that writes nothing cannot pass on the text of the case
    // before.
    title().fields[0].value = "before";
    bind("s", c.column, c.row, c.format, c.table);
    registry().apply("s");
    EXPECT_EQ(headline(), c.expected) << c.column << "|" << c.row << "|" << c.format;
  }
  // A missing column ("auto" is a name) or a row past the end leaves the text.
  for (const auto& [column, row] : {std::pair<std::string, std::string>{"auto", ""}, {"", "9"}}) {
    title().fields[0].value = "kept";
    bind("s", column, row);
    registry().apply("s");
    EXPECT_EQ(headline(), "kept");
  }
  // A cell holding "{0}" is put in once.
  source().tables[0].rows[2][0] = "{0}";
  bind("s", "", "", "<{0}>");
  registry().apply("s");
  EXPECT_EQ(headline(), "<{0}>");
}

TEST_F(DataSourcesTest, OptionBindingsKeepOnEmptyAndNoWriteWhenUnchanged) {
  DataSource& s = add("s", "Scores", kScores);
  // Option bindings are keyed by title and field. The key without a field and the one whose value
  // is a number must be passed over, so Back keeps its colour. Headline's option names the Name
  // column, which would give "Ann"; the field's own binding gives "3".
  s.options = {{"bind|t|Sub", "Goals"}, {"bind|t", "Name"}, {"bind|t|Back", 3}, {"bind|t|Headline", "Name"}};
  bind("s", "Goals");  // its own binding wins over the option binding
  s.selectedRow = 0;
  registry().apply("s");
  EXPECT_EQ(title().fields[3].value, "3");
  EXPECT_EQ(title().fields[0].value, "3");
  EXPECT_EQ(title().fields[2].value, "#000000");
  // Applying the same values again must not count as an edit, so the revision has to stand still.
  const auto revision = Store::get().editRevision();
  registry().apply("s");
  EXPECT_EQ(Store::get().editRevision(), revision);

  // Row 1 has an empty Goals cell: a feeder's note can keep the old text.
  setFedSourceNote("ScoreboardOCR", [](const std::string&) {
    FedSourceNote note;
    note.keepOnEmpty = [](const std::string& column) { return column == "Goals"; };
    return note;
  });
  source().selectedRow = 1;
  source().type = "ScoreboardOCR";
  registry().apply("s");
  EXPECT_EQ(title().fields[3].value, "3");
  source().type = "Excel/CSV";
  registry().apply("s");
  EXPECT_EQ(title().fields[3].value, "");
  // The note is set by a free function and not by the fixture, so the test takes it away itself.
  setFedSourceNote("ScoreboardOCR", nullptr);
}

TEST_F(DataSourcesTest, ARemoteSourcePutsIntoPictureFieldsOnlyWhatItsAuthorMayName) {
  // Names resolve to nothing here: the test asks no name server.
  setHostResolverForTests([](const QString&) { return QList<QHostAddress>{}; });
  const std::string local = "http://127.0.0.1:9/x.png";
  // remoteMay says whether the cell may reach the picture field when the source came in over HTTP.
  // A source of local origin may put in each of them.
  const struct {
    std::string cell;
    bool remoteMay;
  } cases[] = {
      {"/etc/passwd", false}, {local, false}, {"https://example.org/a.png", true}, {"", true}};
  Rows rows;
  for (const auto& c : cases) rows.push_back({c.cell});
  DataSource& s = add("s", "Pictures", {table("Sheet1", {"Pic"}, rows)});
  s.options = {{"bind|t|Logo", "Pic"}};
  bind("s", "Pic");  // a text field takes any text
  for (const CallOrigin origin : {CallOrigin::Local, CallOrigin::Http})
    for (size_t row = 0; row < std::size(cases); ++row) {
      SCOPED_TRACE(cases[row].cell + (origin.remote() ? " (remote)" : ""));
      // Starting from a name that is in no cell tells the outcomes apart: a refused value empties
      // the field, it does not leave the old picture standing.
      title().fields[1].value = "logo.png";
      source().origin = origin;
      source().selectedRow = static_cast<int>(row);
      registry().apply("s");
      EXPECT_EQ(headline(), cases[row].cell);
      EXPECT_EQ(title().fields[1].value,
                !origin.remote() || cases[row].remoteMay ? cases[row].cell : "");
    }
  // Takes the stub resolver out again, so that it does not outlast this test.
  setHostResolverForTests({});
}

TEST_F(DataSourcesTest, SteppingSelectingAndFunctions) {
  // Stored in capitals while the calls below say "Scores", which shows that sources are found by
  // name regardless of case.
  add("s", "SCORES", kScores);
  bind("s", "Name");
  struct Case {
    int from, delta;
    bool loop;
    int expected;
  } steps[] = {{2, 1, true, 0}, {2, 1, false, 2}, {1, 5, true, 0}, {0, -1, true, 2}, {0, -1, false, 0}};
  for (const Case& c : steps) {
    source().selectedRow = c.from;
    source().loop = c.loop;
    registry().step("s", c.delta);
    EXPECT_EQ(source().selectedRow, c.expected);
  }
  // Negative rows are raised to 0, but there is no upper bound: 1000 is stored as it is. No such
  // row exists, so the headline keeps "Ann".
  registry().select("s", -4);
  EXPECT_EQ(source().selectedRow, 0);
  EXPECT_EQ(headline(), "Ann");
  registry().select("s", 1000);
  EXPECT_EQ(source().selectedRow, 1000);
  EXPECT_EQ(headline(), "Ann");

  // The argument is source, table and row, split at commas and trimmed, with the table's case
  // ignored too. The row counts from zero here, unlike in a binding. Leaving the table out keeps
  // the current one, and a row that is not a number becomes 0.
  EXPECT_EQ(run("DataSourceSelectRow", "", "  Scores , sheet2 ,3"), "");
  EXPECT_EQ(source().selectedTable, 1);
  EXPECT_EQ(source().selectedRow, 3);
  run("DataSourceSelectRow", "", "Scores,,2");
  EXPECT_EQ(source().selectedTable, 1);
  EXPECT_EQ(source().selectedRow, 2);
  run("DataSourceSelectRow", "", "Scores,Sheet1,x");
  EXPECT_EQ(source().selectedRow, 0);
  run("datasourcenextrow", "", "Scores");  // the catalog's spelling reaches the handler
  EXPECT_EQ(source().selectedRow, 1);
  EXPECT_EQ(headline(), "Bo");
  EXPECT_EQ(failure("DataSourceSelectRow", "", "Nope"), "Data Source not found: Nope");
  EXPECT_EQ(failure("DataSourceNextRow"), "Data Source not found: ");

  // Cleared first, so the check after the call proves that pausing marks the production as
  // changed.
  production().unsaved = false;
  run("DataSourcePause", "", "Scores");
  EXPECT_TRUE(source().paused);
  EXPECT_TRUE(production().unsaved);
  // Switching auto-next on also lifts the pause, so the two presses of play/pause below start from
  // running and end there.
  run("DataSourceAutoNextOn", "", "Scores");
  EXPECT_TRUE(source().autoNext);
  EXPECT_FALSE(source().paused);
  run("DataSourcePlayPause", "", "Scores");
  run("DataSourcePlayPause", "", "Scores");
  EXPECT_FALSE(source().paused);
  run("DataSourceAutoNextOnOff", "", "Scores");
  EXPECT_FALSE(source().autoNext);
}

TEST_F(DataSourcesTest, TimersFollowTheRecords) {
  // Both intervals are at least a second: 250 ms becomes 1000 and 0.2 s becomes 1000. Fractions of
  // a millisecond are cut off, so 1500.7 gives 1500. Zero means no timer, which is what a zero or
  // negative period gives, and likewise auto-next when it is off or paused.
  struct Case {
    double updateMs;
    int reload;
    bool autoNext, paused;
    double seconds;
    int advance;
  } cases[] = {{250, 1000, true, false, 0.2, 1000}, {1500.7, 1500, true, false, 2.5, 2500},
               {0, 0, true, true, 5, 0}, {-5, 0, false, false, 5, 0}};
  for (const Case& c : cases) {
    production().dataSources.clear();
    DataSource& s = add("s", "S", {});
    s.updateMs = c.updateMs;
    s.autoNext = c.autoNext;
    s.paused = c.paused;
    s.autoNextSeconds = c.seconds;
    // Timers are derived from the records here, so the fields must be set before this call.
    registry().reconcile();
    EXPECT_EQ(registry().reloadInterval("s"), c.reload);
    EXPECT_EQ(registry().autoNextInterval("s"), c.advance);
  }
  // A timer must not outlive its record: once the source is gone its interval reads 0.
  production().dataSources.clear();
  registry().reconcile();
  EXPECT_EQ(registry().autoNextInterval("s"), 0);

  // A held source (just imported) is not loaded by its timer until a
  // refresh releases it.
  const QString csv = dir.filePath("held.csv");
  ASSERT_TRUE(test::writeFile(csv, "Name\nEagles\n"));
  DataSource& held = add("h", "Held", {});
  held.url = csv.toStdString();
  held.updateMs = 1000;
  // Held before reconcile() sets up the timer, so there is no moment in which it could load.
  registry().hold("h");
  registry().reconcile();
  // The wait covers two periods of 1000 ms, and the loop has to process events because Qt timers
  // fire only from the event loop.
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 2500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(source().tables.empty());
  registry().refresh("h");
  EXPECT_FALSE(registry().held("h"));
  EXPECT_EQ(source().tables.size(), 1u);
}

TEST_F(DataSourcesTest, LoadingFilesKeepsOldTablesOnFailure) {
  const QString csv = dir.filePath("teams.csv");
  ASSERT_TRUE(test::writeFile(csv, "Name,City\nEagles,A\nBears,B\nLions,C\n"));
  DataSource& s = add("s", "Teams", {});
  // Spaces around the address must be ignored when the file is opened.
  s.url = "  " + csv.toStdString() + " ";
  // Points past the single table the file brings, so the load has to bring the selection back to
  // 0.
  s.selectedTable = 3;
  bind("s", "Name");
  QString error = "unset";
  // The callback gets an empty text on success, so "unset" tells "not called" from "no error". A
  // local file is done before refresh() returns, and the checks need no waiting.
  registry().refresh("s", [&error](const QString& e) { error = e; });
  EXPECT_EQ(error, "");
  ASSERT_EQ(source().tables.size(), 1u);
  EXPECT_EQ(source().tables[0].name, "teams.csv");
  EXPECT_EQ(source().selectedTable, 0);
  EXPECT_EQ(headline(), "Eagles");

  // Opening a FIFO that has no writer blocks, so the loader must refuse it without trying to read,
  // or the test would hang here.
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  const QString big = dir.filePath("big.csv");
  { QFile f(big); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); ASSERT_TRUE(f.resize(200LL << 20)); }
  const QString json = dir.filePath("deep.json");
  // A file that can be read but not parsed must fail like one that cannot be read.
  ASSERT_TRUE(test::writeFile(json, QByteArray(100000, '[')));
  struct Bad {
    std::string type, url;
  } bad[] = {{"Excel/CSV", ""},        {"Excel/CSV", "/dev/zero"},
             {"Excel/CSV", fifo.toStdString()}, {"Excel/CSV", "ftp://x"},
             {"Excel/CSV", big.toStdString()},  {"Excel/CSV", "FILE://" + csv.toStdString()},
             {"Google Sheets", "../x"},         {"JSON", json.toStdString()},
             {"Excel/CSV", dir.filePath("missing.csv").toStdString()}};
  test::WarningLog log;
  for (const Bad& b : bad) {
    source().type = b.type;
    source().url = b.url;
    error.clear();
    registry().refresh("s", [&error](const QString& e) { error = e; });
    EXPECT_FALSE(error.isEmpty()) << b.url;
    EXPECT_EQ(source().tables[0].rows.size(), 3u) << b.url;
  }
  // Exactly one warning for each failed load, neither silent nor repeated.
  EXPECT_EQ(log.count("Data source refresh failed"), static_cast<int>(std::size(bad)));

  source().type = "Excel/CSV";
  source().url = "file://" + csv.toStdString();
  registry().refresh("s");
  EXPECT_EQ(source().tables[0].rows.size(), 3u);
  bool called = false;
  // With an unknown id the callback is not called at all, so a caller must not count on an answer.
  registry().refresh("nobody", [&called](const QString&) { called = true; });
  EXPECT_FALSE(called);
}

// What a load brings, and the titles it fills, are nobody's edits: never
// an act of the operator's that a remote caller's next change would take
// for the operator's newest work.
TEST_F(DataSourcesTest, ALoadIsNobodysEdit) {
  const QString csv = dir.filePath("teams.csv");
  ASSERT_TRUE(test::writeFile(csv, "Name\nEagles\n"));
  DataSource& s = add("s", "Teams", {});
  s.url = csv.toStdString();
  bind("s", "Name");
  // Both counters are read after the setup, so only the refresh can move them.
  const std::uint64_t operators = operatorEditRevision();
  const std::uint64_t edits = Store::get().editRevision();
  registry().refresh("s");
  ASSERT_EQ(headline(), "Eagles");
  EXPECT_GT(Store::get().editRevision(), edits) << "still an edit the Last Preset keeps";
  EXPECT_EQ(operatorEditRevision(), operators);
}

// A loopback server that answers each request with `body`, or never.
class Server : public QTcpServer {
 public:
  QByteArray body;
  // When false, the server accepts the connection and reads the request but stays silent, which
  // leaves the client to run into its timeout.
  bool answer = true;
  int connections = 0;
  // Grows over all connections and is not reset, so a search covers everything received so far.
  QByteArray lastRequest;
  Server() {
    // With no port given the system picks a free one, which url() reads back through serverPort().
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        ++connections;
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          lastRequest += socket->readAll();
          // A request may arrive in several pieces; the blank line marks the end of its headers,
          // and only then is the answer due.
          if (!answer || !lastRequest.contains("\r\n\r\n")) return;
          socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body);
          // Closes after the pending bytes are written, so the body is not cut short.
          socket->disconnectFromHost();
        });
      }
    });
  }
  std::string url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(serverPort()) + path;
  }
};

TEST_F(DataSourcesTest, NetworkLoadsOneAtATimeAndTimeOut) {
  Server server;
  server.body = "Name\nEagles\nBears\n";
  DataSource& s = add("s", "Teams", {});
  s.url = server.url("/lists/teams.csv?x=1");
  QString error = "unset";
  registry().refresh("s", [&error](const QString& e) { error = e; });
  // Unlike a file, a network load finishes later, from the event loop, so the test waits until the
  // callback has replaced the marker.
  ASSERT_TRUE(test::waitFor([&] { return error != "unset"; }));
  EXPECT_EQ(error, "");
  EXPECT_TRUE(server.lastRequest.contains("User-Agent: Brivane/1.0"));
  ASSERT_EQ(source().tables.size(), 1u);
  // The name comes from the path alone; the query "?x=1" is not part of it.
  EXPECT_EQ(source().tables[0].name, "teams.csv");

  server.answer = false;
  server.connections = 0;
  source().updateMs = 1000;  // waits at most one reload period
  error = "unset";
  registry().refresh("s", [&error](const QString& e) { error = e; });
  QString second;
  // While the first request waits, a second is turned down at once through its own callback. The
  // connection count below confirms that the server saw just one.
  registry().refresh("s", [&second](const QString& e) { second = e; });
  EXPECT_FALSE(second.isEmpty());  // still running: no second request
  ASSERT_TRUE(test::waitFor([&] { return error != "unset"; }));
  EXPECT_TRUE(error.contains("timeout")) << error.toStdString();
  EXPECT_EQ(server.connections, 1);
  EXPECT_EQ(source().tables[0].rows.size(), 2u);
}

TEST_F(DataSourcesTest, FedSourcesAndInputRefresh) {
  production().unsaved = false;
  // Feeding an unknown id creates the record and marks the production as changed.
  feedDataSource("ocr-1", "ScoreboardOCR", "Board", {table("T", {"Home"}, {{"2"}})});
  ASSERT_EQ(production().dataSources.size(), 1u);
  EXPECT_TRUE(production().unsaved);
  EXPECT_EQ(source().updateMs, 0);
  // A feeder delivers the tables itself, so the next feed must put this period back to 0. That
  // feed carries no name, which keeps "Board", and it also updates the bound headline.
  source().updateMs = 1000;
  production().unsaved = false;
  bind("ocr-1", "Home");
  feedDataSource("ocr-1", "ScoreboardOCR", "", {table("T", {"Home"}, {{"3"}})});
  EXPECT_EQ(source().name, "Board");
  EXPECT_EQ(source().updateMs, 0);
  EXPECT_EQ(headline(), "3");

  // Reloading the title input reloads the sources it is bound to.
  const QString csv = dir.filePath("a.csv");
  ASSERT_TRUE(test::writeFile(csv, "X\nfrom file\n"));
  DataSource& other = add("b", "B", {});
  other.url = csv.toStdString();
  other.options = {{"bind|t|Sub", "X"}};
  // The slot is checked before it is called, since calling an empty function object would throw.
  // The title is bound to two sources: the fed one through its field and the file through an
  // option.
  ASSERT_TRUE(Catalog::refreshTitleData());
  Catalog::refreshTitleData()("t");
  EXPECT_EQ(title().fields[3].value, "from file");
  EXPECT_EQ(source(0).tables[0].rows[0][0], "3");  // a fed source gives back its tables
}

TEST_F(DataSourcesTest, GlobalListMirrorsDefinitionsIntoTheSettings) {
  const QString csv = dir.filePath("g.csv");
  ASSERT_TRUE(test::writeFile(csv, "A\nx\n"));
  DataSource& s = add("g", "G", kScores);
  s.url = csv.toStdString();
  Store::get().settings.options.dataSourcesGlobal = true;
  registry().loadGlobal();  // no list yet: the production's becomes it
  json blob = settingsExt("dataSources");
  ASSERT_TRUE(blob.is_array());
  ASSERT_EQ(blob.size(), 1u);
  // Only the definition goes into the settings. The record had two tables, and the list stores
  // none of them.
  EXPECT_TRUE(blob[0]["tables"].empty());
  // A preset with other sources is replaced by the list, which is reloaded.
  Store::get().settings.options.dataSourcesGlobal = false;  // written while off: not mirrored over
  // An entry that is not an object must be skipped on loading, which is why one source comes back
  // from a list of two.
  blob.push_back("not a source");
  setSettingsExt("dataSources", blob);
  Store::get().settings.options.dataSourcesGlobal = true;
  production().dataSources.clear();
  add("other", "Other", {});
  // The source "other" is dropped for the listed one, whose tables are read from its file again
  // since the list holds none.
  registry().loadGlobal();
  ASSERT_EQ(production().dataSources.size(), 1u);
  EXPECT_EQ(source().id, "g");
  ASSERT_EQ(source().tables.size(), 1u);
  EXPECT_EQ(source().tables[0].rows[0][0], "x");
  Store::get().settings.options.dataSourcesGlobal = false;
  registry().saveGlobal();
  // Saving would have written one source over the list, so a size of 2, with the odd entry still
  // in it, proves nothing was written.
  EXPECT_EQ(settingsExt("dataSources").size(), 2u);  // switched off: the blob stays
}

}  // namespace
}  // namespace brv::datasources
