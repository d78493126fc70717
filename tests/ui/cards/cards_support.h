// The input cards' tests: a fresh production with numbered inputs, the
// calls that reach the engine's call hooks, and a run-time status of their
// own.
#pragma once

#include <QMenu>
#include <memory>
#include <string>
#include <vector>

#include "../main_window_support.h"
#include "engine/engine.h"
#include "engine/frame/run_time_status.h"

namespace brv::test {

class CardsFixture : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // The fresh production starts as an opened show does: the switcher
    // forgets the last one's transitions and spent faders.
    Engine::get().disposeAll();
    Engine::get().frameLoop().publish(std::make_shared<RunTimeStatus>());
    // Names no handler runs reach the hook; the built-in ones that
    // succeed reach the observer (which also sees the hooked ones).
    hook_ = Engine::get().functions().addCallHook(
        [this](const std::string& name, const FunctionCall& call) {
          calls.push_back(name + (call.value().empty() ? "" : " " + call.value()));
          hooked_ = true;
          return true;
        });
    observer_ = Engine::get().functions().addObserver([this](const FunctionCall& call) {
      if (!hooked_) calls.push_back(call.function() + (call.value().empty() ? "" : " " + call.value()));
      hooked_ = false;
    });
  }
  void TearDown() override {
    Engine::get().functions().removeCallHook(hook_);
    Engine::get().functions().removeObserver(observer_);
    MainWindowFixture::TearDown();
  }

  // Inputs numbered 1 to n with keys k1 ... kn, all of type `type`.
  static void addInputs(int n, const std::string& type = "Colour") {
    for (int i = 1; i <= n; ++i)
      addTypedInput("k" + std::to_string(i), type, "Input " + std::to_string(i));
  }
  // The texts of a menu's entries, separators as "-", disabled ones in
  // brackets, checked ones with a leading "*".
  static std::vector<std::string> texts(const QMenu& menu) {
    std::vector<std::string> out;
    for (const QAction* a : menu.actions()) {
      if (a->isSeparator()) {
        out.push_back("-");
        continue;
      }
      std::string t = a->text().toStdString();
      if (a->isChecked()) t = "*" + t;
      if (!a->isEnabled()) t = "[" + t + "]";
      out.push_back(t);
    }
    return out;
  }
  static void publishStatus(const RunTimeStatus& status) {
    Engine::get().frameLoop().publish(std::make_shared<RunTimeStatus>(status));
  }

  std::vector<std::string> calls;

 private:
  FunctionEngine::HookId hook_{}, observer_{};
  bool hooked_ = false;
};

}  // namespace brv::test
