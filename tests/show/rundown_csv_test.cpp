// The rundown's CSV exchange: the fixed form written, the tolerant reader,
// and the paths the functions accept.
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <future>

#include "app/edit_authors.h"
#include "app/module_ext.h"
#include "app/prepared_calls.h"
#include "app/preset_document.h"
#include "app/presets.h"
#include "app/safe_path.h"
#include "app/wayback/checkpoint.h"
#include "no_room_for_parts.h"
#include "path_flipper.h"
#include "show/rundown/rundown_data.h"
#include "show/rundown/rundown_import.h"
#include "show_fixture.h"
#include "state/json_map.h"

namespace brv::show {
namespace {

using test::OwnHome;
using test::ShowTest;

// Imports the text; the error text, empty on success.
std::string importText(const QByteArray& text, bool append = false) {
  QString error;
  if (Rundown::get().importCsvBytes(text, append, &error)) return {};
  return error.isEmpty() ? "failed without a message" : error.toStdString();
}

TEST_F(ShowTest, AnExportReadsBackToTheSameSegmentsWithNewIds) {
  Segment a = seg("Opening, \"live\"", 90.7, keyOf(2));
  a.transition = "Fade";
  a.transitionDuration = 0.25;
  a.overlay = 3;
  a.overlayInput = keyOf(1);
  a.overlayOut = false;
  a.autoAdvance = true;
  a.colour = "#148F77";
  a.notes = "line one\nline \"two\"\r\nthree";
  a.steps = {{"Cut", keyOf(3), "", 0}, {"SetText", "gone", "x y", 1500}};
  Segment b = seg(" padded ", 3725, "missing-key");
  b.transitionDuration = 1234567;
  segments({a, b});
  const QString path = dir.filePath("out.csv");
  ASSERT_EQ(failure("RundownExportCSV", path.toStdString()), "");
  const QByteArray bytes = test::readFile(path);
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF" "Name,Duration,Input,Transition,Transition Duration,"
                               "Overlay,Overlay Input,Overlay Out,Auto Advance,Colour,Notes,Steps\r\n"));
  EXPECT_TRUE(bytes.endsWith("\r\n"));
  EXPECT_TRUE(bytes.contains("\"Opening, \"\"live\"\"\",01:30,Green,Fade,0.25,3,Red,No,Yes,#148F77,"));
  EXPECT_TRUE(bytes.contains("\"Cut|Blue||0\nSetText|gone|x y|1500\""));
  EXPECT_TRUE(bytes.contains("\" padded \",1:02:05,missing-key,Cut,1.23457e+06,,,Yes,No,,,\r\n"));

  const RundownData before = rundown().data;
  ASSERT_EQ(failure("RundownImportCSV", path.toStdString()), "");
  const auto& after = rundown().data.segments;
  ASSERT_EQ(after.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    Segment expected = before.segments[i];
    expected.id = after[i].id;
    expected.duration = std::floor(expected.duration);
    if (i == 1) {
      expected.transitionDuration = 1234570;
      expected.name = "padded";  // names are trimmed on reading
    }
    EXPECT_EQ(after[i], expected) << i;
    EXPECT_NE(after[i].id, before.segments[i].id);
  }
  EXPECT_EQ(after[0].name, "Opening, \"live\"");
}

// A file keeps who made each segment: a remote caller's segment, and every
// row of a file a remote caller wrote, come back from the operator's import
// as that caller's (its steps run as its own calls would).
TEST_F(ShowTest, AFileKeepsTheAuthorOfItsSegments) {
  Segment mine = seg("Mine", 10);
  mine.steps = {{"Cut", "", "", 0}};
  Segment theirs = seg("Theirs", 10);
  theirs.steps = {{"ZaroWriteReport", "", "/tmp/out.txt", 0}};
  theirs.origin = CallOrigin::Tcp;
  const struct {
    const char* file;
    CallOrigin writer;
    std::vector<bool> remote;  // the rows read back
  } cases[] = {
      {"operator.csv", CallOrigin::Local, {false, true}},
      {"remote.csv", CallOrigin::Http, {true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    segments({mine, theirs});
    const QString path = dir.filePath(c.file);
    ASSERT_TRUE(rundown().exportCsv(path, nullptr, c.writer));
    EXPECT_TRUE(test::readFile(path).contains(",Steps,Origin\r\n"));
    ASSERT_EQ(failure("RundownImportCSV", path.toStdString()), "");
    const auto& read = rundown().data.segments;
    ASSERT_EQ(read.size(), c.remote.size());
    for (std::size_t i = 0; i < read.size(); ++i)
      EXPECT_EQ(read[i].origin.remote(), c.remote[i]) << i;
  }
}

TEST_F(ShowTest, TheReaderTakesFilesOfOtherPrograms) {
  // Semicolons, aliases in the header, a BOM-less file, quoted two-line
  // cells, blank and separator-only lines, colour names and words.
  ASSERT_EQ(importText("Title;Planned;Color;Notes;auto\r\n"
                       "Intro;1:30;Teal;\"two\r\nlines\";X\n"
                       ";;;;\n"
                       "   \n"
                       "\n"
                       ";abc;navy;;\n"
                       "Third;;#ff000080;\"say \"\"hi\"\"\";no\n"),
            "");
  const auto& s = rundown().data.segments;
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].name, "Intro");
  EXPECT_EQ(s[0].duration, 90);
  EXPECT_EQ(s[0].colour, "#148F77");
  EXPECT_EQ(s[0].notes, "two\r\nlines");
  EXPECT_TRUE(s[0].autoAdvance);
  EXPECT_EQ(s[0].input, "");
  EXPECT_EQ(s[1].name, "Segment 2");
  EXPECT_EQ(s[1].duration, 0);
  EXPECT_EQ(s[1].colour, "#000080");
  EXPECT_EQ(s[2].colour, "#000080");  // alpha dropped
  EXPECT_EQ(s[2].notes, "say \"hi\"");
  EXPECT_FALSE(s[2].autoAdvance);

  // The separator is voted on the first line: tabs outnumber commas.
  ASSERT_EQ(importText("a, b\tc\td\te\nx\t42\tGreen\tfade\n"), "");
  ASSERT_EQ(rundown().data.segments.size(), 2u);  // no header: by position
  EXPECT_EQ(rundown().data.segments[0].name, "a, b");
  EXPECT_EQ(rundown().data.segments[1].name, "x");
  EXPECT_EQ(rundown().data.segments[1].duration, 42);
  EXPECT_EQ(rundown().data.segments[1].input, keyOf(2));
  EXPECT_EQ(rundown().data.segments[1].transition, "Fade");

  ASSERT_EQ(importText("NAME, name,Overlay,Overlay Out,Steps,Colour,Transition\n"
                       "first,second,12,No,\"  |2\ncut|Blue|x |-5\",purple-ish,transition 1\n"
                       "a,b,-1,,,,\n"),
            "");
  const auto& t = rundown().data.segments;
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].name, "second");
  EXPECT_EQ(t[0].overlay, 8);
  EXPECT_FALSE(t[0].overlayOut);
  EXPECT_EQ(t[0].colour, "");
  EXPECT_EQ(t[0].transition, "Transition1");
  ASSERT_EQ(t[0].steps.size(), 1u);
  EXPECT_EQ(t[0].steps[0], (Step{"Cut", keyOf(3), "x ", 0}));
  EXPECT_EQ(t[1].overlay, 0);
  EXPECT_TRUE(t[1].overlayOut);
}

TEST_F(ShowTest, AFileWithoutSegmentsLeavesARunningShowAlone) {
  segments({seg("A", 60), seg("B", 60)});
  rundown().next();
  for (const char* text : {"", "\n\n", "Name,Duration\r\n", "Name;Duration\n;;\n"})
    EXPECT_EQ(importText(text), "The file contains no segments") << text;
  EXPECT_EQ(rundown().data.segments.size(), 2u);
  EXPECT_TRUE(rundown().running);
  ASSERT_EQ(importText("Name\nC\n", true), "");  // appending keeps the show running
  EXPECT_EQ(rundown().data.segments.size(), 3u);
  EXPECT_TRUE(rundown().running);
  ASSERT_EQ(importText("Name\nD\n"), "");  // replacing resets it
  EXPECT_FALSE(rundown().started);
}

TEST_F(ShowTest, AFileCutShortAnswersItsErrorAndAppliesNothing) {
  segments({seg("A", 60), seg("B", 60)});
  const QByteArray whole = "\xEF\xBB\xBFName,Duration,Notes\r\n"
                           "Intro,1:30,\"two\r\nlines\"\r\n"
                           "Caf\xC3\xA9,0:10,plain\r\n";
  struct Case {
    qsizetype keep;  // bytes kept from the end of `whole`; below 0 counts back
    const char* error;
  } cases[] = {
      {-30, "The file is cut short: it ends inside a quoted cell"},
      {-14, "The file is cut short: it ends inside a character"},
      {-10, "The file is cut short: its last row has 2 of the header's 3 cells"},
  };
  for (const Case& c : cases) {
    for (bool append : {false, true})
      EXPECT_EQ(importText(whole.left(whole.size() + c.keep), append), c.error) << c.keep;
    ASSERT_EQ(rundown().data.segments.size(), 2u);
    EXPECT_EQ(rundown().data.segments[0].name, "A");
  }
  // Whole, and without its last line end, it reads.
  ASSERT_EQ(importText(whole.left(whole.size() - 2)), "");
  ASSERT_EQ(rundown().data.segments.size(), 2u);
  EXPECT_EQ(rundown().data.segments[1].name, "Caf\u00e9");
  EXPECT_EQ(rundown().data.segments[1].notes, "plain");
}

TEST_F(ShowTest, HugeRowsAndCellsImportTheOtherRows) {
  QByteArray text = "Name,Notes\nfirst,short\n";
  text += "wide" + QByteArray(10000, ',') + "\n";
  text += "big," + QByteArray(1 << 20, 'n') + "\n";
  ASSERT_EQ(importText(text), "");
  const auto& s = rundown().data.segments;
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[2].notes.size(), std::size_t(1) << 20);
}

// Rows, steps and segments past the rundown's bounds import nothing and say
// which bound; a file at the bounds imports whole.
TEST_F(ShowTest, AFilePastTheBoundsImportsNothing) {
  segments({seg("Keep", 60)});
  const auto rows = [](std::size_t n, const QByteArray& header = "Name\n") {
    QByteArray text = header;
    for (std::size_t i = 0; i < n; ++i) text += "s\n";
    return text;
  };
  const auto stepCell = [](std::size_t n) {
    QByteArray cell = "\"";
    for (std::size_t i = 0; i < n; ++i) cell += "Cut|1\n";
    return cell + "\"";
  };
  const std::string kMax = std::to_string(Rundown::kMaxSegments);
  struct Case {
    const char* name;
    QByteArray text;
    bool append;
    std::string error;
  };
  const std::string tooLarge = "The file is too large for a rundown: ";
  QByteArray manySteps = "Name,Steps\n";
  for (std::size_t i = 0; i <= Rundown::kMaxSteps / Rundown::kMaxSegmentSteps; ++i)
    manySteps += "s," + stepCell(Rundown::kMaxSegmentSteps) + "\n";
  const std::vector<Case> cases = {
      {"one row too many below a header", rows(Rundown::kMaxSegments + 1), false,
       tooLarge + "it has more than " + kMax + " rows"},
      {"one row too many without a header", rows(Rundown::kMaxSegments + 1, ""), false,
       tooLarge + "it has more than " + kMax + " rows"},
      {"millions of short lines", rows(4 * Rundown::kMaxSegments), false,
       tooLarge + "it has more than " + kMax + " rows"},
      {"appended past the bound", rows(Rundown::kMaxSegments), true,
       tooLarge + "the rundown would hold " + std::to_string(Rundown::kMaxSegments + 1) +
           " segments, more than " + kMax},
      {"one cell of too many steps", "Name,Steps\ns," + stepCell(Rundown::kMaxSegmentSteps + 1),
       false,
       tooLarge + "row 2 has more than " + std::to_string(Rundown::kMaxSegmentSteps) + " steps"},
      {"too many steps in all", manySteps, false,
       tooLarge + "it has more than " + std::to_string(Rundown::kMaxSteps) + " steps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(importText(c.text, c.append), c.error);
    ASSERT_EQ(rundown().data.segments.size(), 1u);
    EXPECT_EQ(rundown().data.segments[0].name, "Keep");
  }
  ASSERT_EQ(importText("Name,Steps\ns," + stepCell(Rundown::kMaxSegmentSteps)), "");
  EXPECT_EQ(rundown().data.segments[0].steps.size(), Rundown::kMaxSegmentSteps);
  ASSERT_EQ(importText(rows(Rundown::kMaxSegments)), "");
  EXPECT_EQ(rundown().data.segments.size(), Rundown::kMaxSegments);
}

// The rundown's caps and the preset's agree: an import that would make the
// show larger than a preset (and so the Last Preset) may hold is refused
// with its reason and changes nothing; one that fits is written as the Last
// Preset, which reads back whole.
TEST_F(ShowTest, AnImportTheLastPresetCannotHoldIsRefused) {
  segments({seg("Keep", 60)});
  // Rows as a planning sheet gives them: every column filled, two steps.
  const auto sheet = [](int rows) {
    QByteArray text =
        "Name,Duration,Input,Transition,Transition Duration,Overlay,Overlay Input,Overlay Out,"
        "Auto Advance,Colour,Notes,Steps\r\n";
    for (int i = 0; i < rows; ++i)
      text += "Segment " + QByteArray::number(i + 1) +
              ",0:30,Green,Fade,0.5,1,Red,Yes,No,#148F77,"
              "Notes of the segment,\"Cut|Blue||0\nOverlayInput1In|Red|x|500\"\r\n";
    return text;
  };
  const QByteArray full = sheet(static_cast<int>(Rundown::kMaxSegments));
  ASSERT_LT(full.size(), Rundown::kMaxCsvBytes);
  const std::string refused = importText(full);
  EXPECT_TRUE(refused.rfind("Unable to import the rundown: the show would take ", 0) == 0 &&
              refused.find(" MiB, more than the 64 MiB a preset may hold") != std::string::npos)
      << refused;
  ASSERT_EQ(rundown().data.segments.size(), 1u);
  EXPECT_EQ(rundown().data.segments[0].name, "Keep");
  std::printf("%lld bytes of CSV, %lld rows: %s\n", static_cast<long long>(full.size()),
              static_cast<long long>(Rundown::kMaxSegments), refused.c_str());

  ASSERT_EQ(importText(sheet(20000)), "");
  Presets::get().autosave();
  const QByteArray last = test::readFile(Presets::get().lastPresetPath());
  ASSERT_FALSE(last.isEmpty());
  EXPECT_LE(last.size(), kMaxPresetBytes);
  const PresetDocument reopened = readPresetDocument(last.toStdString(), true);
  EXPECT_EQ(rundownFromJson(reopened.production.ext["rundown"]).segments.size(), 20000u);
}

// A remote caller's import that the way back's bound has no room for
// beside the operator's states is refused in the way back's words, and the
// rundown stays as it was, in the show and in the rundown's own data.
TEST_F(ShowTest, ARemoteImportTheWayBacksBoundHasNoRoomForLeavesTheRundown) {
  const OwnHome home(dir);
  bool remoteNow = false;
  setRemoteEditing([&] { return remoteNow || engine->functions().origin().remote(); });
  resetCheckpoints();
  const auto restore = qScopeGuard([] {
    waitForCheckpoints();
    setRemoteEditing({});
    resetCheckpoints();
  });
  segments({seg("Keep", 60)});
  // Two of the operator's states kept, each before a remote caller's rename.
  for (const char* title : {"first", "second"}) {
    {
      const OperatorEdits byTheOperator;
      Store::get().update([&](ProductionState& p) { p.inputs[0].title = title; }, true);
    }
    remoteNow = true;
    Store::get().update(
        [&](ProductionState& p) { p.inputs[1].title = std::string("remote ") + title; }, true);
    remoteNow = false;
    waitForCheckpoints();
  }
  ASSERT_EQ(listCheckpoints().size(), 2u);
  setCheckpointBytes(checkpointStoreBytes() + 4096);

  QByteArray text = "Name,Duration,Notes\r\n";
  for (int i = 0; i < 2000; ++i)
    text += "Imported " + QByteArray::number(i) + ",0:30," + QByteArray(200, 'n') + "\r\n";
  const QString file = home.docs + "/all new.csv";
  ASSERT_TRUE(test::writeFile(file, text));
  const std::string answer = failure("RundownImportCSV", file.toStdString(), CallOrigin::Tcp);
  EXPECT_EQ(answer.rfind("Unable to keep the operator's work before this change: the way back", 0),
            0u)
      << answer;
  test::processPending();
  ASSERT_EQ(rundown().data.segments.size(), 1u);
  EXPECT_EQ(rundown().data.segments[0].name, "Keep");
  EXPECT_EQ(Store::get().production.ext["rundown"]["segments"].size(), 1u);
  waitForCheckpoints();
  EXPECT_EQ(listCheckpoints().size(), 2u) << "no operator state was given up";
}

// Once the operator's states, holding a remote caller's all-new imports,
// fill the bound, the next import's refusal names the caller and how much
// of what they take it brought.
TEST_F(ShowTest, ARefusedRemoteImportNamesItsCallerAndWhatItHolds) {
  const OwnHome home(dir);
  bool remoteNow = false;
  setRemoteEditing([&] { return remoteNow || engine->functions().origin().remote(); });
  resetCheckpoints();
  const auto restore = qScopeGuard([] {
    waitForCheckpoints();
    setRemoteEditing({});
    resetCheckpoints();
  });
  segments({seg("Keep", 60)});
  const auto importRound = [&](int round) {
    {
      const OperatorEdits byTheOperator;
      Store::get().update(
          [&](ProductionState& p) { p.inputs[0].title = "OP " + std::to_string(round); }, true);
    }
    QByteArray text = "Name,Duration,Notes\r\n";
    for (int i = 0; i < 2000; ++i)
      text += "Imported " + QByteArray::number(round) + "-" + QByteArray::number(i) + ",0:30," +
              QByteArray(200, char('a' + round)) + "\r\n";
    const QString file = home.docs + "/round " + QString::number(round) + ".csv";
    EXPECT_TRUE(test::writeFile(file, text));
    const std::string answer = failure("RundownImportCSV", file.toStdString(), CallOrigin::Tcp);
    test::processPending();
    waitForCheckpoints();
    return answer;
  };
  for (int round = 0; round < 3; ++round) ASSERT_EQ(importRound(round), "") << round;
  setCheckpointBytes(checkpointStoreBytes() + 4096);
  // Read by the call itself, it is weighed by its rows before it is parsed
  // or installed.
  const std::uint64_t rows = rundown().dataRevision();
  const std::string refused = importRound(3);
  EXPECT_EQ(refused.rfind("Unable to keep the operator's work before this change: the way back", 0),
            0u)
      << refused;
  // The caller's own share is full: it is named with what it holds.
  EXPECT_NE(refused.find("the changes of a remote caller whose address is not known hold"),
            std::string::npos)
      << refused;
  EXPECT_EQ(rundown().dataRevision(), rows) << "installed";
}

// A remote import readied off the GUI thread, as the doors ready it, that
// the bound will refuse is refused before it is installed: neither the
// rundown nor the show moves, and the answer is the bound's.
TEST_F(ShowTest, ARemoteImportTheBoundWillRefuseIsRefusedBeforeItIsInstalled) {
  const OwnHome home(dir);
  setRemoteEditing([&] { return engine->functions().origin().remote(); });
  resetCheckpoints();
  const auto restore = qScopeGuard([] {
    waitForCheckpoints();
    setRemoteEditing({});
    resetCheckpoints();
  });
  segments({seg("Keep", 60)});
  const auto sheet = [&](int round) {
    QByteArray text = "Name,Duration,Notes\r\n";
    for (int i = 0; i < 2000; ++i)
      text += "Imported " + QByteArray::number(round) + "-" + QByteArray::number(i) + ",0:30," +
              QByteArray(200, char('a' + round)) + "\r\n";
    const QString file = home.docs + "/round " + QString::number(round) + ".csv";
    EXPECT_TRUE(test::writeFile(file, text));
    return file.toStdString();
  };
  const auto operatorActs = [](int round) {
    const OperatorEdits byTheOperator;
    Store::get().update(
        [&](ProductionState& p) { p.inputs[0].title = "OP " + std::to_string(round); }, true);
  };
  // Readied and run as a door runs it; the refusal, empty when kept.
  const auto importReadied = [&](const std::string& file) {
    const FunctionCall call = makeCall("RundownImportCSV", {}, file);
    std::shared_ptr<PreparedCall> prepared = prepareCall(call, CallOrigin::Tcp);
    EXPECT_TRUE(prepared);
    if (prepared) prepared->run();
    try {
      const RunPrepared readied(prepared);
      engine->functions().execute(call, CallOrigin::Tcp);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  for (int round = 0; round < 3; ++round) {
    operatorActs(round);
    ASSERT_EQ(importReadied(sheet(round)), "") << round;
    test::processPending();
    waitForCheckpoints();
  }
  setCheckpointBytes(checkpointStoreBytes() + 4096);
  operatorActs(3);
  const std::string file = sheet(3);
  const std::uint64_t rows = rundown().dataRevision(), edits = Store::get().editRevision();
  const std::string refused = importReadied(file);
  EXPECT_EQ(refused.rfind("Unable to keep the operator's work before this change: the way back", 0),
            0u)
      << refused;
  // The caller's own share is full: it is named with what it holds.
  EXPECT_NE(refused.find("the changes of a remote caller whose address is not known hold"),
            std::string::npos)
      << refused;
  EXPECT_EQ(rundown().dataRevision(), rows) << "installed";
  EXPECT_EQ(Store::get().editRevision(), edits) << "installed and put back";
  EXPECT_EQ(rundown().data.segments.size(), 2001u);
}

// A way back that lost a state (a checkpoint whose parts found no room)
// refuses a remote import before the file is read ahead or parsed: a file
// cut short is answered with the way back's cause, not the file's.
TEST_F(ShowTest, AWayBackThatLostAStateRefusesARemoteImportBeforeItIsRead) {
  const OwnHome home(dir);
  bool remoteNow = false;
  setRemoteEditing([&] { return remoteNow || engine->functions().origin().remote(); });
  resetCheckpoints();
  const auto restore = qScopeGuard([] {
    waitForCheckpoints();
    setRemoteEditing({});
    resetCheckpoints();
  });
  segments({seg("Keep", 60)});
  const test::NoRoomForParts noRoom;
  {
    const OperatorEdits byTheOperator;
    Store::get().update([](ProductionState& p) { p.inputs[0].title = "operator's"; }, true);
  }
  remoteNow = true;
  Store::get().update([](ProductionState& p) { p.inputs[1].title = "remote"; }, true);
  remoteNow = false;
  waitForCheckpoints();
  test::processPending();

  const QString file = home.docs + "/cut short.csv";
  ASSERT_TRUE(test::writeFile(file, "Name,Notes\r\nImported,\"an open quote"));
  const FunctionCall call = makeCall("RundownImportCSV", {}, file.toStdString());
  EXPECT_FALSE(prepareCall(call, CallOrigin::Tcp)) << "read ahead";
  EXPECT_EQ(failure("RundownImportCSV", file.toStdString(), CallOrigin::Tcp),
            "Unable to keep the operator's work before this change: the way back cannot write (No "
            "space left on device)");
  ASSERT_EQ(rundown().data.segments.size(), 1u);
  EXPECT_EQ(rundown().data.segments[0].name, "Keep");
}

TEST_F(ShowTest, RemoteCallersReachOnlyCsvFilesOfTheBrivaneFolders) {
  segments({seg("Keep", 60)});
  const OwnHome home(dir);
  const QString& docs = home.docs;
  ASSERT_TRUE(QDir(docs).exists());
  // The data folder's files are not a remote caller's.
  const QString own = Paths::dataDir() + "/own.csv";
  ASSERT_TRUE(test::writeFile(own, "Name\nOwn\n"));
  EXPECT_EQ(failure("RundownImportCSV", own.toStdString(), CallOrigin::Remote),
            "Unable to open " + own.toStdString() + kRemoteFolderRule);
  const QString good = docs + "/show-test-" + QString::number(::getpid()) + ".csv";
  ASSERT_TRUE(test::writeFile(good, "Name\nRemote\n"));
  const auto remote = [&](const char* fn, const QString& path) {
    return failure(fn, path.toStdString(), CallOrigin::Remote);
  };
  EXPECT_EQ(remote("RundownImportCSV", "/etc/passwd"),
            std::string("Unable to open /etc/passwd") + kRemoteFolderRule);
  EXPECT_EQ(remote("RundownImportCSV", "../a.csv"),
            std::string("Unable to open ../a.csv") + kRemoteFolderRule);
  const QString outside = dir.filePath("x.csv");
  ASSERT_TRUE(test::writeFile(outside, "Name\nOutside\n"));
  EXPECT_EQ(remote("RundownImportCSV", outside),
            "Unable to open " + outside.toStdString() + kRemoteFolderRule);
  const QString fifo = docs + "/fifo-" + QString::number(::getpid()) + ".csv";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // A FIFO inside the caller's folders is refused as what it is.
  EXPECT_EQ(
      remote("RundownImportCSV", fifo),
      "Unable to open " + fifo.toStdString() + ": it is a FIFO (a named pipe), not a regular file");
  EXPECT_EQ(failure("RundownImportCSV", fifo.toStdString()), "Unable to open " + fifo.toStdString());
  QFile::remove(fifo);
  EXPECT_EQ(rundown().data.segments[0].name, "Keep");

  const QString victim = dir.filePath("victim");
  ASSERT_TRUE(test::writeFile(victim, "precious"));
  const QString link = docs + "/link-" + QString::number(::getpid()) + ".csv";
  ASSERT_TRUE(QFile::link(victim, link));
  EXPECT_EQ(remote("RundownExportCSV", link), "Unable to write " + link.toStdString());
  EXPECT_EQ(remote("RundownExportCSV", "/tmp/x.sh"), "Unable to write /tmp/x.sh");
  EXPECT_EQ(test::readFile(victim), "precious");
  QFile::remove(link);
  EXPECT_EQ(failure("RundownExportCSV", dir.filePath("no/such/dir/a.csv").toStdString()),
            "Unable to write " + dir.filePath("no/such/dir/a.csv").toStdString());
  EXPECT_EQ(failure("RundownExportCSV", "  "), "Value = full path of the CSV file");
  EXPECT_EQ(failure("RundownImportCSV"), "Value = full path of the CSV file");

  EXPECT_EQ(remote("RundownImportCSV", good), "");
  ASSERT_EQ(rundown().data.segments.size(), 2u);  // the operator's Keep stays
  EXPECT_EQ(rundown().data.segments[1].name, "Remote");
  const QString exported = docs + "/show-out-" + QString::number(::getpid()) + ".csv";
  EXPECT_EQ(remote("RundownExportCSV", exported), "");
  EXPECT_TRUE(test::readFile(exported).contains("Remote,00:00"));
  QFile::remove(good);
  QFile::remove(exported);

  // Its file is judged as every remote file read is: anywhere in the
  // folders of the Web Controller's settings (Documents), and refused with
  // their rule elsewhere, a preset named .csv as what it is.
  const QString documents = QFileInfo(docs).absolutePath();
  ASSERT_TRUE(QDir().mkpath(documents + "/Lists"));
  const QString listed = documents + "/Lists/show-" + QString::number(::getpid()) + ".csv";
  ASSERT_TRUE(test::writeFile(listed, "Name\nListed\n"));
  EXPECT_EQ(remote("RundownImportCSV", listed), "");
  EXPECT_EQ(rundown().data.segments.back().name, "Listed");
  Store::get().updateSettings([&](AppSettings& s) { s.web.remoteFolders = {docs.toStdString()}; });
  EXPECT_EQ(remote("RundownImportCSV", listed),
            "Unable to open " + listed.toStdString() + kRemoteFolderRule);
  QFile::remove(listed);

  // More than 16 MiB is refused.
  const QString huge = dir.filePath("huge.csv");
  ASSERT_TRUE(test::writeFile(huge, QByteArray(17 << 20, 'a')));
  EXPECT_EQ(failure("RundownImportCSV", huge.toStdString()), "Unable to open " + huge.toStdString());
}

// A remote caller's file replaces the segments remote callers made: the
// operator's stay with their steps, before the imported ones, and the answer
// says so. A row the file names the operator's is the remote caller's all
// the same. The operator's file replaces every segment.
TEST_F(ShowTest, ARemoteImportLeavesTheOperatorsSegments) {
  const OwnHome home(dir);
  const QString file = home.docs + "/next-" + QString::number(::getpid()) + ".csv";
  ASSERT_TRUE(test::writeFile(file, "Name,Origin\nNew,local\n"));
  Segment mine = seg("Mine", 10);
  mine.steps = {{"Cut", "", "", 0}};
  Segment theirs = seg("Theirs", 10);
  theirs.origin = CallOrigin::Tcp;
  const struct {
    const char* caller;
    CallOrigin origin;
    std::string answer;
    std::vector<std::pair<std::string, bool>> after;  // name, remote
  } cases[] = {
      {"remote",
       CallOrigin::Http,
       "1 segments of the operator were kept: a remote caller replaces only the segments remote "
       "callers made",
       {{"Mine", false}, {"New", true}}},
      {"operator", CallOrigin::Local, "", {{"New", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller);
    segments({theirs, mine});
    EXPECT_EQ(
        engine->functions().execute(makeCall("RundownImportCSV", {}, file.toStdString()), c.origin),
        c.answer);
    const auto& read = rundown().data.segments;
    ASSERT_EQ(read.size(), c.after.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].name, c.after[i].first) << i;
      EXPECT_EQ(read[i].origin.remote(), c.after[i].second) << i;
    }
    if (c.origin.remote()) {
      EXPECT_EQ(read[0].steps, mine.steps);
    }
  }
  QFile::remove(file);
}

// A remote caller's file is read and parsed on the preparing thread: held
// there, the rundown is as it was and the GUI thread goes on serving calls;
// the call then installs what was parsed, whole, after the operator's
// segments (what the file says by then is not read again). When the rundown
// changed while the file was parsed, the call reads the file again.
TEST_F(ShowTest, ARemoteImportIsParsedOffTheGuiThreadAndInstalledWhole) {
  const OwnHome home(dir);
  const QString file = home.docs + "/readied-" + QString::number(::getpid()) + ".csv";
  const FunctionCall call = makeCall("RundownImportCSV", {}, file.toStdString());
  ASSERT_TRUE(test::writeFile(file, "Name,Input\nOne,green\nTwo,3\n"));
  EXPECT_FALSE(prepareCall(call, CallOrigin::Local)) << "the operator's import runs as it did";
  EXPECT_FALSE(prepareCall(makeCall("RundownImportCSV", {}, "/etc/passwd.csv"), CallOrigin::Tcp))
      << "nothing the call refuses is read";
  Segment mine = seg("Mine", 10);
  Segment theirs = seg("Theirs", 10);
  theirs.origin = CallOrigin::Tcp;
  const struct {
    const char* what;
    bool editedMeanwhile;
    int kept;
    std::vector<std::string> after;
  } cases[] = {
      {"installed as parsed", false, 1, {"Mine", "One", "Two"}},
      {"the rundown changed meanwhile", true, 2, {"Mine", "Added", "Later"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    segments({theirs, mine});
    ASSERT_TRUE(test::writeFile(file, "Name,Input\nOne,green\nTwo,3\n"));
    const std::shared_ptr<PreparedCall> readied = prepareCall(call, CallOrigin::Tcp);
    ASSERT_TRUE(readied);
    // The preparing thread is held by work ahead of the file's.
    std::promise<void> release;
    std::atomic<bool> holding{false};
    auto hold = std::make_shared<PreparedCall>("Hold", "",
                                               [&holding, released = release.get_future().share()] {
                                                 holding = true;
                                                 released.wait();
                                                 return std::any();
                                               });
    hold->start({});
    readied->start({});
    ASSERT_TRUE(test::waitFor([&] { return holding.load(); }));
    EXPECT_EQ(run("RundownNext"), "") << "the GUI thread serves calls while the file waits";
    EXPECT_EQ(rundown().currentIndex(), 0);
    EXPECT_FALSE(readied->ready());
    EXPECT_EQ(rundown().data.segments.size(), 2u);
    release.set_value();
    ASSERT_TRUE(test::waitFor([&] { return readied->ready(); }));
    hold.reset();

    ASSERT_TRUE(test::writeFile(file, "Name\nLater\n"));
    if (c.editedMeanwhile)
      rundown().edit([](RundownData& d) { d.segments.push_back(seg("Added", 5)); });
    {
      const RunPrepared scope(readied);
      EXPECT_EQ(engine->functions().execute(call, CallOrigin::Tcp),
                std::to_string(c.kept) +
                    " segments of the operator were kept: a remote caller replaces only the "
                    "segments remote callers made");
    }
    const RundownData stored = rundownFromJson(presetExt("rundown"));
    for (const RundownData* d : {&std::as_const(rundown().data), &stored}) {
      std::vector<std::string> names;
      for (const Segment& s : d->segments) names.push_back(s.name);
      EXPECT_EQ(names, c.after);
    }
    EXPECT_EQ(rundown().currentIndex(), -1) << "the import resets the show";
    if (!c.editedMeanwhile) {
      ASSERT_EQ(rundown().data.segments.size(), 3u);
      EXPECT_EQ(rundown().data.segments[1].input, keyOf(2));
      EXPECT_EQ(rundown().data.segments[2].input, keyOf(3));
      EXPECT_TRUE(rundown().data.segments[1].origin.remote());
    }
  }
  QFile::remove(file);
}

// An import is written over the stored form where it lies: the parse makes
// only the stored segments the rundown's blob has no member for, so a long
// rundown replaced is never held twice, and the blob written says what the
// rundown holds, kept segments and authors included.
TEST_F(ShowTest, AnImportMakesAheadOnlyTheStoredSegmentsTheBlobLacks) {
  Segment theirs = seg("Theirs", 10);
  theirs.origin = CallOrigin::Tcp;
  theirs.steps = {{"Cut", "", "", 0}};
  const struct {
    const char* what;
    std::vector<Segment> before;
    const char* file;
    bool append;
    CallOrigin author;
    std::size_t made;
  } cases[] = {
      {"fewer rows",
       {seg("A", 1), seg("B", 2), seg("C", 3)},
       "Name\nOne\nTwo\n",
       false,
       CallOrigin::Local,
       0},
      {"more rows",
       {seg("A", 1)},
       "Name,Steps\nOne,Cut|1||0\nTwo\nThree\n",
       false,
       CallOrigin::Local,
       2},
      {"an append", {seg("A", 1), theirs}, "Name\nOne\nTwo\n", true, CallOrigin::Local, 2},
      {"a remote caller's, the operator's kept",
       {theirs, seg("Mine", 5), theirs},
       "Name\nOne\nTwo\nThree\n",
       false,
       CallOrigin::Http,
       1},
      {"into an empty rundown", {}, "Name\nOne\n", false, CallOrigin::Local, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    segments(c.before);
    RundownImport imported =
        parseRundownCsv(c.file, rundownImportBase(rundown(), c.append, c.author));
    ASSERT_TRUE(imported.error.isEmpty()) << imported.error.toStdString();
    EXPECT_EQ(imported.built.size(), c.made);
    QString error;
    ASSERT_TRUE(rundown().installImport(std::move(imported), &error, nullptr));
    EXPECT_EQ(presetExt("rundown").dump(), toJson(rundown().data).dump());
    EXPECT_EQ(rundownFromJson(presetExt("rundown")), rundown().data);
  }
}

// What an import brings, counted while it is parsed, is the compact stored
// form of each segment it adds as the install writes it: the way back
// weighs a remote caller's import by it before installing anything, so it
// must be no less than what the install brings (a count of the fields'
// text alone was half of it, and an import the bound refused was installed
// and put back first).
TEST_F(ShowTest, AnImportCountsTheStoredBytesOfTheSegmentsItBrings) {
  Segment theirs = seg("Theirs", 10);
  theirs.origin = CallOrigin::Tcp;
  const struct {
    const char* what;
    std::vector<Segment> before;
    const char* file;
    bool append;
    CallOrigin author;
  } cases[] = {
      {"a remote caller's, the operator's kept",
       {theirs, seg("Mine", 5)},
       "Name,Duration,Input,Transition,Notes,Steps\n"
       "One,0:10,Cam 1,Fade,\"Notes, read aloud\",Cut|1\nTwo,0:20,,,,\n",
       false,
       CallOrigin::Http},
      {"an append", {seg("A", 1)}, "Name,Steps\nOne,Cut|1||0\nTwo\n", true, CallOrigin::Local},
      {"into an empty rundown", {}, "Name\nOne\n", false, CallOrigin::Tcp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    segments(c.before);
    RundownImport imported =
        parseRundownCsv(c.file, rundownImportBase(rundown(), c.append, c.author));
    ASSERT_TRUE(imported.error.isEmpty()) << imported.error.toStdString();
    const std::size_t left =
        c.append ? c.before.size()
                 : static_cast<std::size_t>(std::count_if(
                       c.before.begin(), c.before.end(),
                       [&c](const Segment& s) { return c.author.remote() && !s.origin.remote(); }));
    const std::int64_t counted = imported.broughtBytes;
    QString error;
    ASSERT_TRUE(rundown().installImport(std::move(imported), &error, nullptr));
    const nlohmann::json stored = presetExt("rundown")["segments"];
    ASSERT_GT(stored.size(), left);
    std::int64_t written = 0;
    for (std::size_t i = left; i < stored.size(); ++i)
      written += static_cast<std::int64_t>(dumpJson(stored[i], -1).size());
    EXPECT_EQ(counted, written);
  }
}

// A remote caller's CSV file is the file read: while a local program swaps
// its name (or its folder) between the file and a link to one outside the
// Brivane folder, each import takes the file inside or nothing.
TEST_F(ShowTest, ARemoteCallersCsvSwappedForALinkNeverImportsWhatTheLinkLeadsTo) {
  const OwnHome home(dir);
  QTemporaryDir outside;
  ASSERT_TRUE(test::writeFile(outside.filePath("list.csv"), "Name\nOutside\n"));
  using Kind = test::PathFlipper::Kind;
  struct Case {
    const char* what;
    Kind kind;
    QString named, opened, target;
  } cases[] = {
      {"the file", Kind::File, home.docs + "/list.csv", home.docs + "/list.csv",
       outside.filePath("list.csv")},
      {"its folder", Kind::Folder, home.docs + "/deck", home.docs + "/deck/list.csv",
       outside.path()},
  };
  const auto named = [&](const char* name) {
    for (const auto& segment : rundown().data.segments)
      if (segment.name == name) return true;
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int inside = 0, leaked = 0;
    {
      test::PathFlipper flip(c.kind, c.named, "Name\nInside\n", c.target, "list.csv");
      // The check and the read are close together: many imports find the
      // name changing between them.
      for (int i = 0; flip.more(i, 3000, 100, inside > 0); ++i) {
        segments({seg("Keep", 60)});
        failure("RundownImportCSV", c.opened.toStdString(), CallOrigin::Remote);
        inside += named("Inside");
        leaked += named("Outside");
      }
    }
    EXPECT_EQ(leaked, 0) << inside << " imports of the file inside";
    EXPECT_GT(inside, 0);
  }
}

// A remote caller's export is made where its check judged: while a local
// program swaps the file for a link to the operator's file outside (or its
// folder for a link to a folder outside), no export writes outside, nor
// does the copy kept of what it writes over.
TEST_F(ShowTest, ARemoteCallersExportNeverLandsWhereASwappedLinkLeads) {
  const OwnHome home(dir);
  segments({seg("Remote", 60)});
  QTemporaryDir outside;
  const QString victim = outside.filePath("out.csv");
  ASSERT_TRUE(test::writeFile(victim, "precious"));
  using Kind = test::PathFlipper::Kind;
  struct Case {
    const char* what;
    Kind kind;
    QString named, written, target;
  } cases[] = {
      {"the file", Kind::File, home.docs + "/out.csv", home.docs + "/out.csv", victim},
      {"its folder", Kind::Folder, home.docs + "/deck", home.docs + "/deck/out.csv",
       outside.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int exported = 0;
    {
      // The folder is made empty: the export there makes its file anew.
      // Each side stands a while, so that an export slowed by a loaded
      // machine still finds the real one there now and then.
      test::PathFlipper flip(c.kind, c.named, "Name\nOld\n", c.target,
                             c.kind == Kind::Folder ? QString() : QString("out.csv"),
                             std::chrono::microseconds(200));
      for (int i = 0; flip.more(i, 300, 100, exported > 0); ++i)
        exported +=
            failure("RundownExportCSV", c.written.toStdString(), CallOrigin::Remote).empty();
    }
    EXPECT_GT(exported, 0);
    EXPECT_EQ(test::readFile(victim), "precious");
    // Nor is a copy of the operator's file made there.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
  }
}

}  // namespace
}  // namespace brv::show
