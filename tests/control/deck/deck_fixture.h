// The deck module started as the application starts it, on a fresh
// production, with a virtual clock for the waits of button runs, probe
// functions that record their calls and a list of the runner's messages.
#pragma once

#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/module_ext.h"
#include "app/store.h"
#include "control/deck/deck.h"
#include "control/deck/ui/deck_ui_module.h"
#include "control/deck/deck_module.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "state/api_error.h"
#include "test_support.h"

namespace brv::test {

struct DeckProbeCall {
  std::string function;
  std::string input;
  std::string value;
  int atMs;
};

inline std::vector<DeckProbeCall>& deckProbeCalls() {
  static std::vector<DeckProbeCall> calls;
  return calls;
}

inline int& deckVirtualNow() {
  static int now = 0;
  return now;
}

// "DeckProbe" and "DeckProbe2" record their call; "DeckProbeFail" fails
// with "probe failed".
inline void registerDeckProbes() {
  static bool done = false;
  if (done) return;
  done = true;
  std::vector<FunctionDef> defs;
  for (const char* name : {"DeckProbe", "DeckProbe2", "DeckProbeFail"}) {
    FunctionDef def;
    def.name = name;
    def.parameters = {"Input", "Value"};
    def.owner = "test";
    const bool fails = std::string(name) == "DeckProbeFail";
    def.handler = [fails, name](Engine&, const CallArgs& args) {
      if (fails) throw ApiError("probe failed");
      deckProbeCalls().push_back({name, args.call.input(), args.value, deckVirtualNow()});
    };
    defs.push_back(def);
  }
  registerFunctions("Test", defs);
}

inline DeckAction deckAction(const std::string& function, int delay = 0, const std::string& input = {},
                             const std::string& value = {}) {
  return DeckAction{function, input, value, delay};
}

struct DeckRig {
  struct Pending {
    int due;
    int order;
    std::function<void()> fn;
  };

  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  std::vector<Pending> pending;
  int order = 0;
  QStringList notices;

  // `blob` is the stored "deck" before the module starts (null: none).
  explicit DeckRig(const nlohmann::json& blob = nullptr) {
    resetProduction();
    Store::get().setSettingsSaveDelayMs(3600000);
    if (!blob.is_null()) Store::get().settings.ext["deck"] = blob;
    registerDeckProbes();
    deckProbeCalls().clear();
    deckVirtualNow() = 0;
    Deck::setTimerFactory([this](int ms, std::function<void()> fn) {
      pending.push_back({deckVirtualNow() + ms, order++, std::move(fn)});
    });
    Deck::setNotifier([this](const QString& text) { notices << text; });
    Deck::get().rev = 1;  // as in a fresh process
    modules.start({{"deck", &deck::init, &deck::shutdown}, {"deck_ui", &deck::initUi, &deck::shutdownUi}},
                  context);
  }
  ~DeckRig() {
    modules.stop();
    Deck::setTimerFactory({});
    Deck::setNotifier({});
  }

  // Runs the waits due up to `ms` after the start, in time order.
  void advanceTo(int ms) {
    for (;;) {
      auto next = std::min_element(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
      });
      if (next == pending.end() || next->due > ms) break;
      Pending p = std::move(*next);
      pending.erase(next);
      deckVirtualNow() = p.due;
      p.fn();
    }
    deckVirtualNow() = ms;
  }

  Deck& deck() { return Deck::get(); }

  // A one-page deck of rows × cols with `buttons` first, stored and loaded.
  void useButtons(std::vector<DeckButton> buttons, int rows = 3, int cols = 6) {
    DeckData d;
    DeckPage p;
    p.name = "P";
    p.rows = rows;
    p.cols = cols;
    p.buttons = std::move(buttons);
    d.pages.push_back(std::move(p));
    deck().data = d;
    deck().save();
  }

  std::string run(const std::string& fn, const std::string& value) {
    try {
      engine.functions().execute(makeCall(fn, "", value));
      return "ok";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
};

inline DeckButton labelled(const std::string& label, std::vector<DeckAction> actions = {}) {
  DeckButton b;
  b.label = label;
  b.actions = std::move(actions);
  return b;
}

}  // namespace brv::test
