// The operator's checkpoints with their writer held by the test. While a
// hold stands, the presets' writer starts on nothing given to it after the
// hold, so that a checkpoint asked for waits; the operator's next act then
// finds the writer behind (checkpointBehind), as a remote caller faster than
// the writer finds it. The checkpoints go to a folder of their own; every
// hold is let go, and the wait bound put back, when the value goes.
#pragma once

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/credentials/credential_store.h"
#include "app/door_wait.h"
#include "app/edit_authors.h"
#include "app/paths.h"
#include "app/preset_document.h"
#include "app/presets.h"
#include "app/store.h"
#include "app/wayback/checkpoint.h"
#include "test_support.h"
#include "writer_holds.h"

namespace brv::test {

class HeldCheckpoints {
 public:
  HeldCheckpoints() : savedDataDir_(Paths::dataDirOverridden() ? Paths::dataDir() : QString()) {
    Paths::setDataDirOverride(dir_.path());
    CredentialStore::setChoice(CredentialStore::Choice::FileOnly);
    resetCheckpoints();
  }
  ~HeldCheckpoints() {
    writer_.letAllGo();
    waitForCheckpoints();
    processPending();
    setDoorsWholeWait(kDoorsWholeWait);
    setCheckpointRoomWait(kCheckpointRoomWait);
    resetCheckpoints();
    Paths::setDataDirOverride(savedDataDir_);
  }
  HeldCheckpoints(const HeldCheckpoints&) = delete;
  HeldCheckpoints& operator=(const HeldCheckpoints&) = delete;

  // The writer stops here until this hold is let go (oldest first).
  void hold() { writer_.hold(); }
  void letGo() { writer_.letGo(); }

  // Runs `work` on this (the GUI) thread and says whether it came back with
  // the writer still held. Work that waits for the writer instead is let
  // through after `patience` (every hold is let go), so that the test ends
  // and says so rather than hanging.
  bool returnsWhileHeld(const std::function<void()>& work,
                        std::chrono::milliseconds patience = std::chrono::seconds(15)) {
    std::promise<void> back;
    std::future<void> returned = back.get_future();
    bool letThrough = false;
    // The GUI thread touches no hold until the watch has ended.
    std::thread watch([&] {
      if (returned.wait_for(patience) == std::future_status::ready) return;
      letThrough = true;
      writer_.letAllGo();
    });
    const auto end = [&] {
      back.set_value();
      watch.join();
    };
    try {
      work();
    } catch (...) {
      end();
      throw;
    }
    end();
    return !letThrough;
  }

  // The operator adds an input named `title`.
  static void operatorAdds(const std::string& title) {
    const OperatorEdits byTheOperator;
    Store::get().update(
        [&](ProductionState& p) {
          InputState in;
          in.key = title;
          in.title = title;
          p.inputs.push_back(std::move(in));
        },
        true);
  }
  // A remote caller takes away the input named `title`.
  static void remoteTakesAway(const std::string& title) {
    const RemoteEdits byACaller(CallOrigin::Tcp);
    takeAway(title);
  }
  // Takes away the input named `title`, as whoever edits now.
  static void takeAway(const std::string& title) {
    Store::get().update(
        [&](ProductionState& p) {
          p.inputs.eraseIf([&](const InputState& in) { return in.title == title; });
        },
        true);
  }
  static bool showHas(const std::string& title) {
    const std::vector<InputState>& inputs = Store::get().production.inputs;
    return std::any_of(inputs.begin(), inputs.end(),
                       [&](const InputState& in) { return in.title == title; });
  }

  // Leaves the writer behind: the operator adds `first`, a remote caller's
  // change asks for a checkpoint the held writer does not write, and the
  // operator adds `second`, whose state a remote change now would have to
  // queue behind it.
  void leaveBehind(const std::string& first, const std::string& second) {
    hold();
    operatorAdds(first);
    remoteTakesAway(first);
    operatorAdds(second);
  }

  // Leaves the writer behind with every copy of the show it is given at a
  // time taken: rounds of the operator adding an input and a remote change
  // taking it away, until kCheckpointCopies checkpoints wait, then the
  // operator adds `last`. Returns the titles the checkpoints are to keep.
  std::vector<std::string> takeEveryCopy(const std::string& last) {
    hold();
    std::vector<std::string> titles;
    for (int n = 1; n <= kCheckpointCopies; ++n) {
      titles.push_back("copy-" + std::to_string(n));
      operatorAdds(titles.back());
      remoteTakesAway(titles.back());
    }
    operatorAdds(last);
    titles.push_back(last);
    return titles;
  }

  // The titles of the inputs of every checkpoint written, once the writer
  // has written them all.
  static std::set<std::string> keptTitles() {
    std::set<std::string> out;
    for (const Checkpoint& c : listCheckpoints()) {
      const ProductionState p = readPresetDocument(checkpointText(c.path).toStdString()).production;
      for (const InputState& in : p.inputs) out.insert(in.title);
    }
    return out;
  }

 private:
  QTemporaryDir dir_;
  QString savedDataDir_;
  WriterHolds writer_;
};

}  // namespace brv::test
