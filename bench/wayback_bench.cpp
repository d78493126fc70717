// What the operator's way back costs per act on a 20 MB show (90 inputs, a
// 50,000-row rundown): the checkpoint a remote caller's change asks for
// after the operator renamed one input, edited one rundown row (as the
// rundown writes it, saying which row it changed, and through a write that
// says nothing of its rows) or inserted a row near the rundown's top.
//
// Prints, per kind of act (the median and the largest of the rounds): the
// bytes the checkpoint wrote to the way back, the writer's time (from the
// checkpoint asked for until it is on disk) and the GUI thread's time
// (taking the show's parts), for a checkpoint asked for of the live show
// and for one a remote caller's change through the store makes (its whole
// update: the parts taken before the change and compared after it); then
// the first checkpoint, which writes the whole show, and the first after the
// show was opened again from a file read ahead (its parts prepared where it
// was read, and the time that took), and the first after a start and the
// operator's own open read the show on the GUI thread (with the open's
// time there); a remote caller's
// change below the free-space floor after a restart, on a show the way
// back holds (kept, its checkpoint naming the parts already there) and on
// one it lacks (put back and refused), and on the show a start opened
// (with the parts named on the GUI thread to judge it); the operator's act
// itself as the program makes it, keeping the operator's latest state (its
// whole update on the GUI thread, the writer's time and the bytes); a
// checkpoint asked for right after a latest state was written, while the
// next latest state waits for the writer's pace (the time until it is
// written, and the bytes written meanwhile); the preset history's versions of the same acts (the
// version asked for on the GUI thread, its change test and writing on the history's writer); the
// Last Preset's timed autosave after an act, kept in the way back, beside the whole file a flush
// writes; the checkpoint after the operator's save of an act (the first after a reset, a rename, a
// row edited by a plain write); a row edited and a row inserted through the rundown itself, its own
// work included, with the latest state; a rename by a remote change and a rename kept as the
// latest state with 8 MiB of macros in the settings; and the store's bytes after all rounds beside
// what whole copies would take.
//
// Run by hand: ./build/bench/wayback_bench [--rounds N]
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/credentials/credential_store.h"
#include "app/edit_authors.h"
#include "app/paths.h"
#include "app/preset_document.h"
#include "app/presets.h"
#include "app/remote_disk_room.h"
#include "app/settings_file.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "app/wayback/history.h"
#include "app/wayback/show_parts.h"
#include "app/wayback/wayback_store.h"
#include "bench_main.h"
#include "big_show.h"
#include "show/rundown/rundown.h"
#include "state/blob_rows.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

double msSince(Clock::time_point at) {
  return std::chrono::duration<double, std::milli>(Clock::now() - at).count();
}

struct Cost {
  double bytes = 0, writerMs = 0, guiMs = 0;
};

// What `act` costs: its time on the GUI thread, then the writer's until
// what it asked for is written, and the bytes written.
Cost writtenCost(const std::function<void()>& act) {
  const std::int64_t before = brv::checkpointStoreWritten();
  Cost cost;
  const auto asked = Clock::now();
  act();
  cost.guiMs = msSince(asked);
  const auto written = Clock::now();
  brv::waitForCheckpoints();
  cost.writerMs = msSince(written);
  cost.bytes = static_cast<double>(brv::checkpointStoreWritten() - before);
  return cost;
}

// One checkpoint after the operator's `act`: asked for directly of the
// live show, or by a remote caller's change through the store (the show's
// parts taken before it, then compared after it).
Cost checkpointAfter(const std::function<void(brv::ProductionState&)>& act, bool byARemoteChange) {
  brv::Store& store = brv::Store::get();
  {
    const brv::OperatorEdits byTheOperator;
    store.update(act, true);
  }
  brv::noteOperatorActed();
  return writtenCost([&store, byARemoteChange] {
    if (byARemoteChange) {
      // Inside a call that may still be refused, as a controller's are: the
      // change is weighed against the way back's bound.
      brv::setRemoteEditing([] { return true; });
      const brv::RemoteEdits byACaller(brv::CallOrigin::Tcp);
      store.update([](brv::ProductionState& p) { p.tbar = p.tbar > 0.5 ? 0.25 : 0.75; }, true);
      brv::setRemoteEditing({});
    } else {
      brv::checkpointBeforeRemoteChange();
    }
  });
}

// A new row near the top of the rundown, which moves every row after it.
void insertRow(brv::ProductionState& p, int n) {
  auto& segments = p.ext.write("rundown")["segments"].get_ref<json::array_t&>();
  segments.insert(segments.begin() + n % 20, json{{"id", "inserted-" + std::to_string(n)},
                                                  {"name", "Inserted " + std::to_string(n)},
                                                  {"notes", std::string(300, 'i')}});
}

// One rundown row edited as the rundown writes it, saying which row it
// changed; or, `plain`, through a write that says nothing of its rows.
void editRow(brv::ProductionState& p, int n, bool plain = false) {
  const auto row = static_cast<std::size_t>(n * 977 % 50000);
  if (plain) {
    p.ext.write("rundown")["segments"][row]["name"] = "edited " + std::to_string(n);
    return;
  }
  brv::writeBlobRows(p.ext, "rundown", "segments", [&](json& blob, brv::BlobRows& rows) {
    blob["segments"][row]["name"] = "edited " + std::to_string(n);
    rows.changed.push_back(row);
  });
}

// The act of round `n`: one input renamed, or one rundown row edited.
void renameOrEditRow(brv::ProductionState& p, int n, bool row) {
  if (row)
    editRow(p, n);
  else
    p.inputs[static_cast<std::size_t>(n % 90)].title = "renamed " + std::to_string(n);
}

// One act kept in the operator's latest state, apart from the last act by
// more than a burst's quarter second so that each is taken at once.
Cost latestStateAct(const std::function<void()>& act) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return writtenCost(act);
}

// The figure printed last, which the progress lines measure from.
std::string lastPrinted = "the start";

// Names a round of the measurement that follows the last figure printed.
void roundPhase(int r, int rounds) {
  brv::bench::phase("round " + std::to_string(r + 1) + " of " + std::to_string(rounds) +
                    " of what follows \"" + lastPrinted + "\"");
}

void print(const char* what, std::vector<Cost> costs) {
  lastPrinted = what;
  brv::bench::phase(std::string("what follows \"") + what + "\"");
  const auto stat = [&costs](double Cost::*field, bool largest) {
    std::vector<double> v;
    for (const Cost& c : costs) v.push_back(c.*field);
    std::sort(v.begin(), v.end());
    return largest ? v.back() : v[v.size() / 2];
  };
  std::printf("%-44s %9.0f B (max %9.0f)  writer %7.2f ms (max %7.2f)  GUI %6.2f ms (max %6.2f)\n",
              what, stat(&Cost::bytes, false), stat(&Cost::bytes, true),
              stat(&Cost::writerMs, false), stat(&Cost::writerMs, true), stat(&Cost::guiMs, false),
              stat(&Cost::guiMs, true));
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 10;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[++i]));
  QCoreApplication app(argc, argv);
  // The checkpoints' own lines would drown the figures.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
  });
  QTemporaryDir dir;
  brv::Paths::setDataDirOverride(dir.path());
  brv::CredentialStore::setChoice(brv::CredentialStore::Choice::FileOnly);
  brv::resetCheckpoints();
  brv::Store& store = brv::Store::get();
  brv::bench::phase("making the 20 MB show");
  store.production = brv::test::twentyMegabyteShow();
  const std::size_t showBytes =
      brv::writePresetDocument(store.production, false, QDateTime::currentDateTimeUtc()).size();
  std::printf("show: %zu bytes as a preset, %zu inputs, 50000 rundown rows\n", showBytes,
              store.production.inputs.size());
  brv::bench::phase("the first checkpoint of the whole show");

  std::vector<Cost> first = {checkpointAfter([](brv::ProductionState&) {}, false)};
  print("first checkpoint (the whole show)", first);
  {
    // The same show opened from a file read ahead of its install: its parts
    // are prepared on the thread that read it, handed to the way back as it
    // is installed (the GUI thread's share, with the first checkpoint's),
    // and the first checkpoint shares them.
    brv::ProductionState opened = brv::test::twentyMegabyteShow();
    std::shared_ptr<const brv::WaybackPrepared> prepared;
    const auto reading = Clock::now();
    std::thread([&] { prepared = brv::prepareWaybackParts(opened); }).join();
    const double preparedMs = msSince(reading);
    store.production = std::move(opened);
    // The install writes every input (its secrets restored, its address
    // shelved): the prepared ones are compared, not found by revision.
    for (brv::InputState& in : store.production.inputs) (void)in;
    const auto adopting = Clock::now();
    brv::adoptWaybackParts(store.production, *prepared);
    const double adoptMs = msSince(adopting);
    prepared.reset();
    Cost cost = checkpointAfter([](brv::ProductionState&) {}, false);
    cost.guiMs += adoptMs;
    std::printf("the parts of an opened show, prepared where it was read: %.2f ms\n", preparedMs);
    print("first checkpoint after a readied open", {cost});
  }
  // The show opened on the GUI thread, as a start opens the Last Preset
  // and as the operator's own File > Open does (nothing read ahead): the
  // open's time on the GUI thread, then the first checkpoint's.
  const QString showFile = dir.path() + "/show.brvp";
  {
    QFile out(showFile);
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray::fromStdString(brv::Presets::serialise(store.production, false)));
  }
  const auto openedOnTheGuiThread = [](const char* what, const QString& file, bool asLast) {
    brv::waitForCheckpoints();
    brv::resetCheckpoints();
    const auto opening = Clock::now();
    brv::Presets::get().open(file, asLast);
    const double openMs = msSince(opening);
    std::printf("%s: the open on the GUI thread %.2f ms\n", what, openMs);
  };
  QFile::remove(brv::Presets::get().lastPresetPath());
  QFile::copy(showFile, brv::Presets::get().lastPresetPath());
  openedOnTheGuiThread("a start (the Last Preset)", brv::Presets::get().lastPresetPath(), true);
  print("first checkpoint after a start", {checkpointAfter([](brv::ProductionState&) {}, false)});
  openedOnTheGuiThread("the operator's open", showFile, false);
  print("first checkpoint after the operator's open",
        {checkpointAfter([](brv::ProductionState&) {}, false)});
  int n = 0;
  for (const bool ofACopy : {false, true}) {  // by a remote change
    std::vector<Cost> renames, rows, plainRows, inserts;
    for (int r = 0; r < rounds; ++r) {
      roundPhase(r, rounds);
      ++n;
      renames.push_back(checkpointAfter(
          [n](brv::ProductionState& p) {
            p.inputs[static_cast<std::size_t>(n % 90)].title = "renamed " + std::to_string(n);
          },
          ofACopy));
      rows.push_back(checkpointAfter([n](brv::ProductionState& p) { editRow(p, n); }, ofACopy));
      ++n;
      plainRows.push_back(
          checkpointAfter([n](brv::ProductionState& p) { editRow(p, n, true); }, ofACopy));
      inserts.push_back(
          checkpointAfter([n](brv::ProductionState& p) { insertRow(p, n); }, ofACopy));
    }
    print(ofACopy ? "rename one input, a remote change" : "rename one input", renames);
    print(ofACopy ? "edit one rundown row, a remote change" : "edit one rundown row", rows);
    print(ofACopy ? "edit one row by a plain write, a remote change"
                  : "edit one row by a plain write",
          plainRows);
    print(ofACopy ? "insert a row at the top, a remote change" : "insert a row at the top",
          inserts);
  }
  // A remote caller's calls with no checkpoint due, each weighed against
  // the bound: a rename, and an all-new rundown of as many rows.
  {
    brv::Store& store = brv::Store::get();
    std::vector<Cost> renames, imports;
    brv::setRemoteEditing([] { return true; });
    for (int r = 0; r < rounds; ++r) {
      roundPhase(r, rounds);
      const brv::RemoteEdits byACaller(brv::CallOrigin::Tcp);
      ++n;
      renames.push_back(writtenCost([&store, n] {
        store.update(
            [n](brv::ProductionState& p) { p.inputs[7].title = "remote " + std::to_string(n); },
            true);
      }));
      if (r < 3) {
        json rows = brv::test::twentyMegabyteShow().ext["rundown"]["segments"];
        for (json& row : rows) row["notes"] = "remote import " + std::to_string(n);
        imports.push_back(writtenCost([&store, &rows] {
          store.update(
              [&rows](brv::ProductionState& p) {
                p.ext.write("rundown")["segments"] = std::move(rows);
              },
              true);
        }));
      }
    }
    brv::setRemoteEditing({});
    print("a remote call's rename, no checkpoint due", renames);
    print("a remote call's all-new rundown, no checkpoint due", imports);
  }
  // Below the free-space floor after a restart: a remote caller's change
  // when the way back holds the show's parts (it goes ahead and keeps a
  // checkpoint naming them) and when it lacks one (put back and refused).
  // The GUI thread takes the whole show (nothing is shared after a
  // restart), compares it and names its parts.
  {
    brv::waitForCheckpoints();
    store.settings.web.remoteFreeSpaceMB = 1024;
    brv::setFreeSpaceProbe([](const QString&) { return std::int64_t(900'000'000); });
    brv::setRemoteEditing([] { return true; });
    // A remote caller's rename of input 3: its cost, and the parts named
    // on the GUI thread for its judgement.
    const auto belowTheFloor = [&store](const char* what, const char* title) {
      const std::int64_t before = brv::checkpointStoreWritten();
      const std::size_t named = brv::waybackPartsNamed();
      Cost cost;
      bool refused = false;
      const auto asked = Clock::now();
      try {
        const brv::RemoteEdits byACaller(brv::CallOrigin::Tcp);
        store.update([title](brv::ProductionState& p) { p.inputs[3].title = title; }, true);
      } catch (const std::exception&) {
        refused = true;
      }
      cost.guiMs = msSince(asked);
      const auto written = Clock::now();
      brv::waitForCheckpoints();
      cost.writerMs = msSince(written);
      cost.bytes = static_cast<double>(brv::checkpointStoreWritten() - before);
      print((std::string(what) + (refused ? ": refused" : ": kept")).c_str(), {cost});
      std::printf("  parts named on the GUI thread for it: %zu\n",
                  brv::waybackPartsNamed() - named);
    };
    for (const bool kept : {true, false}) {
      if (!kept) {
        const brv::UnattendedEdits nobody;
        store.update([](brv::ProductionState& p) { p.inputs[7].title = "kept nowhere"; }, true);
      }
      brv::resetCheckpoints();
      belowTheFloor(kept ? "below the floor, show held" : "below the floor, show not held",
                    kept ? "a remote caller's" : "another remote caller's");
    }
    // The same after a start that opened the show (the way back holds
    // it): the parts were prepared, and named, as the start read it.
    brv::waitForCheckpoints();
    {
      const brv::UnattendedEdits nobody;
      store.update([](brv::ProductionState& p) { p.inputs[7].title = "show colour 7"; }, true);
    }
    brv::noteOperatorActed();
    brv::checkpointBeforeRemoteChange();  // the way back holds the show
    brv::waitForCheckpoints();
    {
      QFile out(showFile);
      out.open(QIODevice::WriteOnly);
      out.write(QByteArray::fromStdString(brv::Presets::serialise(store.production, false)));
    }
    brv::setRemoteEditing({});
    openedOnTheGuiThread("a start before a remote change below the floor", showFile, false);
    brv::setRemoteEditing([] { return true; });
    belowTheFloor("below the floor after a start, show held", "after a start");
    brv::setRemoteEditing({});
    brv::setFreeSpaceProbe({});
    store.settings.web.remoteFreeSpaceMB = brv::WebSettings{}.remoteFreeSpaceMB;
  }
  // Each act of the operator's also keeps the operator's latest state, as
  // the program does: its whole update on the GUI thread, then the writer.
  brv::keepOperatorsLatestStates(true);
  const char* const kinds[] = {"rename one input, the latest state",
                               "edit one rundown row, the latest state",
                               "insert a row at the top, the latest state"};
  for (int kind = 0; kind < 3; ++kind) {
    std::vector<Cost> acts;
    for (int r = 0; r < rounds; ++r) {
      roundPhase(r, rounds);
      ++n;
      acts.push_back(latestStateAct([&store, n, kind] {
        const brv::OperatorEdits byTheOperator;
        store.update(
            [n, kind](brv::ProductionState& p) {
              if (kind == 2)
                insertRow(p, n);
              else if (kind == 1)
                editRow(p, n);
              else
                p.inputs[static_cast<std::size_t>(n % 90)].title = "renamed " + std::to_string(n);
            },
            true);
      }));
    }
    print(kinds[kind], acts);
  }
  // A remote caller's checkpoint asked for right after a latest state was
  // written, while the next one waits for the writer's pace: the time until
  // the checkpoint is written, waited for as a remote caller waits for it
  // (the event loop, no wait for the whole writer).
  {
    std::vector<Cost> waits;
    for (int r = 0; r < rounds; ++r) {
      roundPhase(r, rounds);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      for (const int act : {0, 1}) {
        ++n;
        const brv::OperatorEdits byTheOperator;
        store.update(
            [n](brv::ProductionState& p) {
              p.inputs[static_cast<std::size_t>(n % 90)].title = "renamed " + std::to_string(n);
            },
            true);
        if (act == 0) brv::waitForCheckpoints();
      }
      brv::noteOperatorActed();
      // Read without waiting for the writer.
      const std::int64_t before = brv::waybackStore()->written();
      Cost cost;
      const auto asked = Clock::now();
      brv::checkpointBeforeRemoteChange();
      cost.guiMs = msSince(asked);
      const auto written = Clock::now();
      bool done = false;
      brv::whenCheckpointsWritten([&done] { done = true; }, std::chrono::seconds(30));
      while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      cost.writerMs = msSince(written);
      cost.bytes = static_cast<double>(brv::waybackStore()->written() - before);
      waits.push_back(cost);
    }
    print("a checkpoint right after the latest state", waits);
  }
  brv::keepOperatorsLatestStates(false);

  // The preset history's versions, in the same store: the first holds the
  // parts the checkpoints did not write, each later one what its act
  // changed.
  {
    brv::HistoryStore history;
    const auto version = [&history](const std::function<void(brv::ProductionState&)>& act) {
      brv::Store& store = brv::Store::get();
      {
        const brv::OperatorEdits byTheOperator;
        store.update(act, true);
      }
      const std::int64_t before = brv::checkpointStoreWritten();
      Cost cost;
      const auto asked = Clock::now();
      history.saveVersion("Auto", false);
      cost.guiMs = msSince(asked);
      const auto written = Clock::now();
      history.waitIdle();
      cost.writerMs = msSince(written);
      cost.bytes = static_cast<double>(brv::checkpointStoreWritten() - before);
      return cost;
    };
    print("first history version", {version([](brv::ProductionState&) {})});
    std::vector<Cost> renames, rows;
    for (int r = 0; r < rounds; ++r) {
      roundPhase(r, rounds);
      ++n;
      renames.push_back(version([n](brv::ProductionState& p) { renameOrEditRow(p, n, false); }));
      rows.push_back(version([n](brv::ProductionState& p) { renameOrEditRow(p, n, true); }));
    }
    print("rename one input, a history version", renames);
    print("edit one rundown row, a history version", rows);
  }

  // The Last Preset's timed autosave after an act: the state kept in the
  // way back (its parts taken on the GUI thread, the job on the writer),
  // and the whole file as a flush writes it, for comparison.
  brv::Presets& presets = brv::Presets::get();
  for (const bool whole : {false, true}) {
    if (whole) {
      // The file's copy of the show shares nothing: the first is as dear.
      presets.snapshotLastPreset()();
    } else {
      presets.keepLastPresetState()();
    }
    for (const bool row : {false, true}) {
      std::vector<Cost> saves;
      for (int r = 0; r < rounds; ++r) {
        roundPhase(r, rounds);
        ++n;
        store.update([n, row](brv::ProductionState& p) { renameOrEditRow(p, n, row); }, true);
        const std::int64_t before = brv::checkpointStoreWritten();
        Cost cost;
        const auto asked = Clock::now();
        brv::BackgroundWriter::Job job =
            whole ? presets.snapshotLastPreset() : presets.keepLastPresetState();
        cost.guiMs = msSince(asked);
        const auto written = Clock::now();
        job();
        cost.writerMs = msSince(written);
        cost.bytes = whole ? static_cast<double>(QFileInfo(presets.lastPresetPath()).size())
                           : static_cast<double>(brv::checkpointStoreWritten() - before);
        saves.push_back(cost);
      }
      print(
          whole
              ? (row ? "edit one row, the Last Preset's file" : "rename, the Last Preset's file")
              : (row ? "edit one row, the Last Preset's state" : "rename, the Last Preset's state"),
          saves);
    }
  }
  // The operator's save after an act, then the checkpoint a remote
  // caller's change asks for: the first after the way back was reset (the
  // save cut the whole show), then after a rename and after one row edited
  // by a plain write. The checkpoint's costs, and the save's whole time
  // until written beside them.
  {
    const QString saved = dir.path() + "/saved.brvp";
    std::vector<double> saveMs;
    const auto saveThenCheckpoint = [&](const std::function<void(brv::ProductionState&)>& act) {
      store.update(act, true);
      const auto saving = Clock::now();
      presets.save(saved);
      saveMs.push_back(msSince(saving));
      return checkpointAfter([](brv::ProductionState&) {}, false);
    };
    brv::waitForCheckpoints();
    brv::resetCheckpoints();
    print("first checkpoint after a save",
          {saveThenCheckpoint([](brv::ProductionState& p) { p.inputs[1].title = "saved"; })});
    std::vector<Cost> renames, plainRows;
    for (int r = 0; r < rounds; ++r) {
      roundPhase(r, rounds);
      ++n;
      renames.push_back(
          saveThenCheckpoint([n](brv::ProductionState& p) { renameOrEditRow(p, n, false); }));
      ++n;
      plainRows.push_back(
          saveThenCheckpoint([n](brv::ProductionState& p) { editRow(p, n, true); }));
    }
    print("rename, save, checkpoint", renames);
    print("edit a row by a plain write, save, checkpoint", plainRows);
    std::sort(saveMs.begin(), saveMs.end());
    std::printf("  the saves until written: %.2f ms (max %.2f)\n", saveMs[saveMs.size() / 2],
                saveMs.back());
  }
  // Rows edited through the rundown itself: one row as the operator's
  // Rundown window edits it (by its id), a row inserted at the top as the
  // window inserts one, and one row through the rundown's edit of its whole
  // data (a remote caller's functions); each the whole update, the
  // rundown's own work (its data changed and its stored form written over
  // in place) with the latest state's. The first edit writes the rows in
  // the rundown's own form, which makes the show larger: this comes last.
  {
    brv::keepOperatorsLatestStates(true);
    brv::show::Rundown& rundown = brv::show::Rundown::get();
    rundown.load();
    using Edit = std::function<void(int)>;
    const Edit byId = [&rundown](int k) {
      const brv::OperatorEdits byTheOperator;
      const std::string id = rundown.data.segments[static_cast<std::size_t>(k * 977 % 50000)].id;
      rundown.editSegments(id,
                           [k](brv::show::Segment& s) { s.name = "edited " + std::to_string(k); });
    };
    const Edit insert = [&rundown](int k) {
      const brv::OperatorEdits byTheOperator;
      brv::show::Segment s;
      s.name = "inserted " + std::to_string(k);
      rundown.splice(0, 0, {s});
    };
    const Edit whole = [&rundown](int k) {
      const brv::OperatorEdits byTheOperator;
      rundown.edit([k](brv::show::RundownData& d) {
        d.segments[static_cast<std::size_t>(k * 977 % 50000)].name = "edited " + std::to_string(k);
      });
    };
    byId(++n);
    brv::waitForCheckpoints();
    const std::pair<const char*, const Edit*> lines[] = {
        {"edit one row through the rundown, the latest state", &byId},
        {"insert a row through the rundown, the latest state", &insert},
        {"edit one row through the rundown's whole data, the latest state", &whole},
    };
    for (const auto& [name, edit] : lines) {
      std::vector<Cost> acts;
      for (int r = 0; r < rounds; ++r) {
        roundPhase(r, rounds);
        ++n;
        acts.push_back(latestStateAct([edit, n] { (*edit)(n); }));
      }
      print(name, acts);
    }
    brv::keepOperatorsLatestStates(false);
  }
  // Rundown acts between two takes, and the take's own cost after them (a
  // checkpoint): a row edited then one inserted, two rows inserted far
  // apart; and the rundown's read of another writer's plain write of the
  // rundown, then the first and the second row edits after it.
  {
    brv::show::Rundown& rundown = brv::show::Rundown::get();
    // The acts' own time, the rundown's writes: kept when `own` is given.
    const auto takenAfter = [](const std::function<void()>& acts,
                               std::vector<Cost>* own = nullptr) {
      {
        const brv::OperatorEdits byTheOperator;
        if (own)
          own->push_back(writtenCost(acts));
        else
          acts();
      }
      brv::noteOperatorActed();
      return writtenCost([] { brv::checkpointBeforeRemoteChange(); });
    };
    const auto editById = [&rundown](int k) {
      const std::string id = rundown.data.segments[static_cast<std::size_t>(k * 977 % 50000)].id;
      rundown.editSegments(id,
                           [k](brv::show::Segment& s) { s.name = "edited " + std::to_string(k); });
    };
    const auto insertAt = [&rundown](std::size_t at, int k) {
      brv::show::Segment s;
      s.name = "inserted " + std::to_string(k);
      rundown.splice(at, 0, {s});
    };
    std::vector<Cost> editThenInsert, twoInserts, readAfterPlain, firstAfterPlain, secondAfterPlain,
        firstWrite, secondWrite;
    for (int r = 0; r < rounds; ++r) {
      roundPhase(r, rounds);
      n += 3;
      editThenInsert.push_back(takenAfter([&] {
        editById(n);
        insertAt(static_cast<std::size_t>(n % 20), n);
      }));
      twoInserts.push_back(takenAfter([&] {
        insertAt(100, n);
        insertAt(40000, n);
      }));
      checkpointAfter([n](brv::ProductionState& p) { editRow(p, n, true); }, false);
      // The rundown reads the other writer's blob, as it does on the store's
      // notice of a change.
      readAfterPlain.push_back(writtenCost([&rundown] { rundown.syncFromStore(); }));
      firstAfterPlain.push_back(takenAfter([&] { editById(n + 1); }, &firstWrite));
      secondAfterPlain.push_back(takenAfter([&] { editById(n + 2); }, &secondWrite));
    }
    print("edit then insert through the rundown, one take", editThenInsert);
    print("two inserts apart through the rundown, one take", twoInserts);
    print("the rundown's read of a plain write", readAfterPlain);
    print("first rundown edit after a plain write, a take", firstAfterPlain);
    print("second rundown edit after a plain write, a take", secondAfterPlain);
    print("first rundown edit after a plain write, its write", firstWrite);
    print("second rundown edit after a plain write, its write", secondWrite);
  }
  // The settings 8 MiB long, as a remote caller's recording that fills the
  // macros leaves them: each checkpoint after an operator's rename and a
  // remote change, and the operator's latest state after a rename.
  {
    brv::Store& store = brv::Store::get();
    json macros = json::array();
    for (int i = 0; macros.size() < 2000; ++i)
      macros.push_back({{"name", "m" + std::to_string(i)},
                        {"steps", {{{"fn", "SetInputName"}, {"value", std::string(4100, 'v')}}}}});
    store.settings.ext["macros"] = {{"macros", std::move(macros)}};
    std::printf("settings: %zu bytes\n", brv::settingsDocument(store.settings).dump().size());
    std::vector<Cost> renames, latest;
    for (int r = 0; r < rounds; ++r) {
      roundPhase(r, rounds);
      ++n;
      renames.push_back(checkpointAfter(
          [n](brv::ProductionState& p) { p.inputs[3].title = "renamed " + std::to_string(n); },
          true));
    }
    print("rename one input, a remote change, 8 MiB of settings", renames);
    brv::keepOperatorsLatestStates(true);
    for (int r = 0; r < rounds; ++r) {
      roundPhase(r, rounds);
      ++n;
      latest.push_back(latestStateAct([&store, n] {
        const brv::OperatorEdits byTheOperator;
        store.update(
            [n](brv::ProductionState& p) { p.inputs[4].title = "renamed " + std::to_string(n); },
            true);
      }));
    }
    brv::keepOperatorsLatestStates(false);
    print("rename one input, the latest state, 8 MiB of settings", latest);
    store.settings = brv::AppSettings();
  }
  const std::size_t kept = brv::listCheckpoints().size();
  std::printf("%zu checkpoints kept in %lld bytes; whole copies would take %zu bytes\n", kept,
              static_cast<long long>(brv::checkpointStoreBytes()), kept * showBytes);
  brv::resetCheckpoints();
  return 0;
}
