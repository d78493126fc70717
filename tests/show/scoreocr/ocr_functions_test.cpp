// The ScoreOCR functions, the input-menu entry, the state document, the
// data-source note and the two diagnostic names, on the started module.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "engine/catalog/function_catalog.h"
#include "net/http/route_registry.h"
#include "ocr_module_fixture.h"
#include "show/scoreocr/ocr_functions.h"
#include "show/scoreocr/state_document.h"
#include "show/scoreocr/text_engine.h"
#include "state/test_hooks.h"

using namespace brv;
using namespace brv::ocr;
using namespace brv::ocr::test;

namespace {

// Drives the reader functions by name on started modules and checks the readers, their runtime
// slots and the JSON that comes back. Calls go through the fixture's run(), which returns the
// error text: an empty string means success, and the diagnostic names hand back their document the
// same way. Readers are looked up again by id after each call, because the OcrReader values held
// by the tests are copies from when the readers were made. The fixture starts each test with an
// empty production, so tests add their own inputs and readers first.
bool running(const std::string& id) {
  OcrReader r;
  return findReader(id, r) && r.running;
}

std::string inputOf(const std::string& id) {
  OcrReader r;
  findReader(id, r);
  return r.input;
}

}  // namespace

TEST_F(OcrModuleTest, FunctionTableAndRegistrations) {
  const std::vector<FunctionDef> defs = scoreOcrFunctionDefs();
  // The order matters as well as the names: the loop compares by position, and the help texts
  // below are taken from entries 0 and 6.
  const char* names[] = {"ScoreOCRStart",  "ScoreOCRStop",       "ScoreOCRStartStop", "ScoreOCRFreeze",
                         "ScoreOCRUnfreeze", "ScoreOCRFreezeOnOff", "ScoreOCRSetInput"};
  ASSERT_EQ(defs.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(defs[i].name, names[i]);
    // The definitions leave the category empty, while the copy found in the catalogue carries one,
    // so it is filled in on registration.
    EXPECT_TRUE(defs[i].category.empty());
    const FunctionDef* registered = findFunction(names[i]);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->category, "Scoreboard OCR");
  }
  EXPECT_EQ(defs[0].help,
            "Scoreboard OCR: start reading the scoreboard (Value = reader name, empty = all readers; "
            "Input = the picture's input, optional)");
  EXPECT_EQ(defs[6].help,
            "Scoreboard OCR: read the scoreboard in another input (Input = the input, Value = reader "
            "name, empty = all)");
  // The diagnostic name is not listed in the catalogue, although a local call can still run it.
  EXPECT_EQ(findFunction("__ScoreOCRState"), nullptr);
  EXPECT_TRUE(DialogRegistry::map().count("scoreOcr"));
  bool tools = false;
  for (const auto& e : ToolsMenuRegistry::list()) tools = tools || (e.title == "Scoreboard OCR" && e.group == "Presenter");
  EXPECT_TRUE(tools);
  EXPECT_TRUE(HttpRouteRegistry::map().count("scoreocr"));

  // A name that only begins like the seven is nobody's.
  EXPECT_EQ(run("ScoreOCRRestart"), "Function not found: ScoreOCRRestart");
  // False means the name was not taken, which leaves the caller to report it as not found.
  EXPECT_FALSE(handle("ScoreOCRRestart", makeCall("ScoreOCRRestart"), nullptr));
}

TEST_F(OcrModuleTest, ReadersAreChosenByNameOrIdAndChecksComeFirst) {
  EXPECT_EQ(run("ScoreOCRStart"), "No Scoreboard OCR reader: add one in Tools \u25B8 Scoreboard OCR");
  // There are no readers yet either, so this shows that the input is checked before the readers.
  // Once "cam" exists, the same function gets as far as the missing reader.
  EXPECT_EQ(run("ScoreOCRSetInput", "", "nothing"), "Input not found");
  EXPECT_EQ(run("ScoreOCRSetInput"), "Input not found: ");
  addStill("cam");
  EXPECT_EQ(run("ScoreOCRSetInput", "", "cam"),
            "No Scoreboard OCR reader: add one in Tools \u25B8 Scoreboard OCR");

  const OcrReader a = addReaderFor("", {});
  const OcrReader b = addReaderFor("", {});
  ASSERT_EQ(b.name, "Scoreboard OCR 2");
  EXPECT_EQ(run("scoreocrstart"), "");  // any letter case; empty Value: every reader
  EXPECT_TRUE(running(a.id) && running(b.id));
  EXPECT_EQ(run("ScoreOCRStartStop"), "");  // one runs → all stop
  EXPECT_FALSE(running(a.id) || running(b.id));
  EXPECT_EQ(run("ScoreOCRStart", b.id), "");
  // Only b runs at this point. One running reader is enough to make the call stop all of them;
  // toggling each one separately would have started a.
  EXPECT_EQ(run("ScoreOCRStartStop"), "");
  EXPECT_FALSE(running(a.id) || running(b.id));
  // The value is trimmed and compared without regard to case, but as a whole name: "Scoreboard OCR
  // 2" begins the same way and must stay stopped.
  EXPECT_EQ(run("ScoreOCRStart", " \tscoreboard ocr  "), "");
  EXPECT_TRUE(running(a.id));
  EXPECT_FALSE(running(b.id));
  EXPECT_EQ(run("ScoreOCRStop", "Nobody"), "Scoreboard OCR reader not found: Nobody");
  // The first three characters of a real id with an X added match no reader, so an id is not
  // accepted by its beginning.
  EXPECT_EQ(run("ScoreOCRStop", a.id.substr(0, 3) + "X"), "Scoreboard OCR reader not found: " +
                                                                a.id.substr(0, 3) + "X");

  // Start with an Input that names nothing: the error, and nothing starts.
  EXPECT_EQ(run("ScoreOCRStart", b.name, "missing"), "Input not found");
  EXPECT_FALSE(running(b.id));
  // An Input given with Stop is applied too, and the empty Value makes it reach both readers.
  EXPECT_EQ(run("ScoreOCRStop", "", "cam"), "");  // points every reader at cam, then stops
  EXPECT_EQ(inputOf(a.id), "cam");
  EXPECT_EQ(inputOf(b.id), "cam");
  EXPECT_FALSE(running(a.id));
  addStill("cam2");
  // No input is called "2", so the text is taken as the number that renumber() gave to the second
  // input.
  EXPECT_EQ(run("ScoreOCRSetInput", b.name, "2"), "");  // by number
  EXPECT_EQ(inputOf(b.id), "cam2");
  EXPECT_EQ(inputOf(a.id), "cam");

  // Starting clears the reading state even when the flag does not change.
  runtime().slotFor(a.id).acceptedIds.insert("r");
  runtime().slotFor(a.id).lastClock = 5;
  runtime().slotFor(a.id).gateRefs["g"] = "HOME";
  // The reader is already stopped, so the running flag stays as it is, yet the accepted ids and
  // the last clock are dropped. The gate references must survive, as the last check shows.
  EXPECT_EQ(run("ScoreOCRStop", a.id), "");
  EXPECT_TRUE(runtime().slotFor(a.id).acceptedIds.empty());
  EXPECT_EQ(runtime().slotFor(a.id).lastClock, -1);
  EXPECT_EQ(runtime().slotFor(a.id).gateRefs["g"], "HOME");
}

TEST_F(OcrModuleTest, FreezingHoldsTheInputsPicture) {
  addStill("cam", flat(2000, 100, 200));
  addStill("dark");
  const OcrReader a = addReaderFor("cam", {});
  const OcrReader b = addReaderFor("dark", {});
  EXPECT_EQ(run("ScoreOCRFreeze"), "");
  EXPECT_TRUE(frozen(a.id));
  EXPECT_FALSE(frozen(b.id));  // no picture: not frozen
  // The held picture is 2000 pixels wide; the preview made from it is reduced to 1280.
  EXPECT_EQ(live(a.id)->preview.width(), 1280);
  EXPECT_EQ(run("ScoreOCRFreezeOnOff"), "");  // one frozen → all unfreeze
  EXPECT_FALSE(frozen(a.id) || frozen(b.id));
  EXPECT_EQ(run("ScoreOCRFreezeOnOff", a.name), "");
  EXPECT_TRUE(frozen(a.id));
  EXPECT_EQ(run("ScoreOCRUnfreeze", a.name), "");
  EXPECT_FALSE(frozen(a.id));
}

TEST_F(OcrModuleTest, InputMenuEntryAdoptsOrMakesAReader) {
  const InputMenuEntry* entry = nullptr;
  for (const InputMenuEntry& e : InputMenuRegistry::list())
    if (e.label == QStringLiteral("Scoreboard OCR\u2026")) entry = &e;
  ASSERT_NE(entry, nullptr);
  InputState in;
  in.type = "Colour";
  // The entry needs an input with video, which a new InputState has by default, and it is hidden
  // for the two types tried below.
  EXPECT_TRUE(entry->visible(in));
  in.hasVideo = false;
  EXPECT_FALSE(entry->visible(in));
  in.hasVideo = true;
  for (const char* type : {"Scoreboard", "Teleprompter"}) {
    in.type = type;
    EXPECT_FALSE(entry->visible(in)) << type;
  }

  std::string opened;
  // The opener is replaced by one that records the id, so no window is needed. It captures a local
  // by reference and must be reset before the test returns.
  windowOpener() = [&opened](const std::string& id) { opened = id; };
  const OcrReader lone = addReaderFor("", {});
  // No input called cam1 exists in the production; the action stores the key it is given. The lone
  // reader has no input yet, so it is adopted instead of a second one being made.
  entry->action("cam1");
  EXPECT_EQ(opened, lone.id);
  EXPECT_EQ(inputOf(lone.id), "cam1");
  entry->action("cam2");  // the only reader has an input now: a new one
  ASSERT_EQ(readers().size(), 2u);
  EXPECT_EQ(opened, readers()[1].id);
  EXPECT_EQ(readers()[1].input, "cam2");
  editReader(readers()[1].id, [](OcrReader& r) { r.input = "cam1"; }, true);
  entry->action("cam1");  // two read cam1: the later one
  EXPECT_EQ(opened, readers()[1].id);
  windowOpener() = nullptr;
}

TEST_F(OcrModuleTest, StateDocumentOfReadersNeverRead) {
  addStill("cam");
  OcrRegion r = region("r1", "Number", 0.1, 0.2, 0.3, 0.4, "Home Score");
  r.name = "Home";
  OcrReader reader = newReader();
  reader.id = "R";
  reader.input = "cam";
  reader.regions = {r};
  addReader(reader);
  OcrReader gone = newReader();
  gone.id = "G";
  // This key names no input, so the document gives an empty input, number 0 and an empty title
  // instead of the stored key.
  gone.input = "removed";
  addReader(gone);

  // The recogniser's state and languages depend on the machine, so this part of the expected
  // document is built from the same information instead of being written out.
  const TextEngineInfo& engineInfo = textEngineInfo();
  nlohmann::json text{{"available", engineInfo.available}, {"engine", "Tesseract"},
                      {"languages", engineInfo.languages}, {"note", engineInfo.note},
                      {"russian", engineInfo.russian}};
  // The JSON library keeps object keys in alphabetical order, so the literal must list them that
  // way. Values of type double print with a decimal point, and a region never read has confidence
  // -1.0.
  const std::string expected =
      "{\"readers\":[{\"boardShown\":true,\"dataSource\":\"ocr-R\",\"frozen\":false,\"id\":\"R\","
      "\"input\":\"cam\",\"inputNumber\":1,\"inputTitle\":\"cam\",\"lastMs\":0.0,"
      "\"lastRecognised\":0,\"name\":\"Scoreboard OCR\",\"readsPerSecond\":0.0,\"regions\":[{"
      "\"accepted\":false,\"blank\":false,\"confidence\":-1.0,\"error\":\"\",\"field\":\"Home "
      "Score\",\"id\":\"r1\",\"kind\":\"Number\",\"name\":\"Home\",\"raw\":\"\",\"reused\":false,"
      "\"value\":\"\"}],\"running\":false,\"status\":\"\"},{\"boardShown\":true,\"dataSource\":"
      "\"ocr-G\",\"frozen\":false,\"id\":\"G\",\"input\":\"\",\"inputNumber\":0,\"inputTitle\":"
      "\"\",\"lastMs\":0.0,\"lastRecognised\":0,\"name\":\"Scoreboard OCR 2\","
      "\"readsPerSecond\":0.0,\"regions\":[],\"running\":false,\"status\":\"\"}],"
      "\"textRecognition\":" + text.dump() + "}";
  EXPECT_EQ(compactJson(stateJson()), expected);

  // The route and the diagnostic name give the same document.
  const HttpReply reply = HttpRouteRegistry::dispatch("scoreocr", {});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.contentType, "application/json");
  EXPECT_EQ(reply.body, expected);
  EXPECT_EQ(run("__ScoreOCRState"), expected);
  // Remote callers never reach the diagnostics.
  std::string error;
  // A remote call gets the same message as for a name that does not exist.
  EXPECT_FALSE(engine().functions().tryExecute(makeCall("__ScoreOCRState"), &error,
                                               CallOrigin::Remote));
  EXPECT_EQ(error, "Function not found: __ScoreOCRState");
}

TEST_F(OcrModuleTest, DataSourceNoteFollowsTheReader) {
  const OcrReader r = addReaderFor("", {region("a", "Text", 0, 0, 1, 1), region("b", "Text", 0, 0, 1, 1)});
  DataSource source;
  // A source belongs to a reader through its id alone: "ocr-" followed by the reader's id.
  source.id = "ocr-" + r.id;
  source.type = "ScoreboardOCR";
  FedSourceNote note = fedSourceNote(source);
  EXPECT_EQ(note.text,
            "Scoreboard OCR is stopped: values are not updated (Start here or in Tools \u25B8 Scoreboard OCR)");
  EXPECT_TRUE(note.attention);
  EXPECT_EQ(note.actionLabel, "Start");
  // The answer is given per region id and does not depend on the reader running: it is true until
  // that id is among the accepted ones.
  EXPECT_TRUE(note.keepOnEmpty("a"));
  note.action();
  EXPECT_TRUE(running(r.id));
  note = fedSourceNote(source);
  EXPECT_EQ(note.text, "Scoreboard OCR \u00B7 reading: values are published");
  EXPECT_FALSE(note.attention);
  EXPECT_TRUE(note.actionLabel.empty());
  EXPECT_TRUE(note.keepOnEmpty("a"));
  runtime().slotFor(r.id).acceptedIds.insert("a");
  // The same note object now answers differently, so the accepted ids are looked up at each call
  // and not copied when the note is made. Ids that were not accepted, even unknown ones, still
  // give true.
  EXPECT_FALSE(note.keepOnEmpty("a"));
  EXPECT_TRUE(note.keepOnEmpty("b"));
  EXPECT_TRUE(note.keepOnEmpty("Region 9"));
  source.id = "ocr-gone";
  note = fedSourceNote(source);
  EXPECT_EQ(note.text, "Scoreboard OCR");
  // With no reader behind the source the function itself is empty, so code using a note must test
  // it before calling it.
  EXPECT_FALSE(note.keepOnEmpty);
}

TEST_F(OcrModuleTest, ReadFileAnswersOnlyTheHarnessAndSurvivesHostileFiles) {
  const QString png = dir.filePath("board.png");
  ASSERT_TRUE(flat(200, 100, 0).save(png));
  // The value is split at the bars: picture path, region as JSON, and optionally a path to save a
  // picture to.
  const std::string call = png.toStdString() + "|{\"kind\":\"Digits\"}";
  EXPECT_EQ(run("__ScoreOCRReadFile", call), "Function not found: __ScoreOCRReadFile");
  // The flag belongs to the process and not to the fixture, so it is set back on the last line.
  // Without it the call is answered like an unknown name.
  TestHooks::harnessActive() = true;

  const auto report = [&](const std::string& value) {
    return nlohmann::json::parse(run("__ScoreOCRReadFile", value));
  };
  nlohmann::json doc = report(call);
  EXPECT_EQ(doc["error"], "");
  // One flat grey level holds nothing to read, and such a blank still counts as an accepted
  // reading without an error.
  EXPECT_EQ(doc["blank"], true);
  EXPECT_EQ(doc["accepted"], true);
  EXPECT_EQ(doc.size(), 7u);

  // Devices, FIFOs and oversized files are refused before any read.
  const QString fifo = dir.filePath("fifo");
  // Opening a FIFO for reading blocks until something opens it for writing. Nothing does here, so
  // a plain open would hang the test.
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  QFile big(dir.filePath("big.png"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // Resizing gives the file a length of 104,857,600 bytes without writing picture data.
  ASSERT_TRUE(big.resize(100LL << 20));
  big.close();
  for (const std::string& path : {std::string("/dev/zero"), fifo.toStdString(),
                                  big.fileName().toStdString(), std::string("/nonexistent.png")}) {
    doc = report(path);
    EXPECT_EQ(doc["error"], "No picture") << path;
    EXPECT_EQ(doc["accepted"], false) << path;
    EXPECT_EQ(doc["confidence"], -1.0) << path;
  }

  // An output path that cannot be written is reported: a missing folder,
  // and a read-only one (which root may still write into).
  doc = report(call + "|" + dir.filePath("missing/out.png").toStdString());
  EXPECT_EQ(doc["error"], "The picture could not be saved: " + dir.filePath("missing/out.png").toStdString());
  // The failed save is reported beside the reading and does not replace it.
  EXPECT_EQ(doc["blank"], true);
  const QString locked = dir.filePath("locked");
  ASSERT_TRUE(QDir().mkpath(locked));
  // Mode 0500 lets the owner list and enter the folder but not create files in it. Root is not
  // bound by this, so the check below is skipped for it.
  ASSERT_EQ(chmod(locked.toLocal8Bit().constData(), 0500), 0);
  doc = report(call + "|" + (locked + "/out.png").toStdString());
  if (geteuid() != 0) {
    EXPECT_NE(doc["error"].get<std::string>().find("could not be saved"), std::string::npos) << doc.dump();
  }
  const QString out = dir.filePath("out.png");
  doc = report(call + "|" + out.toStdString());
  EXPECT_EQ(doc["error"], "");
  EXPECT_TRUE(QFile::exists(out));
  // Gives the owner write access again before the temporary folder is cleaned up.
  chmod(locked.toLocal8Bit().constData(), 0700);
  TestHooks::harnessActive() = false;
}
