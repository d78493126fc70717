// The module "sendkeys": "SendKeys" types the keystrokes of its Value into
// the window that has the keyboard focus; "__SendKeysParse" only checks the
// notation. The whole text is parsed and every key name checked before the
// first stroke; strokes then leave from a timer 4 ms apart, so the GUI
// thread never waits for them. A remote caller's strokes are marked as that
// caller's (KeyOutput::beginMark), whatever the order the queue holds them
// in. Remote callers are refused while the web's
// enhanced security is on (the function is local-only); every use is
// logged with its origin and stroke count, never its text.
#pragma once

#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "control/sendkeys/key_output.h"
#include "engine/catalog/function_catalog.h"

namespace brv {
struct ModuleContext;
}

namespace brv::sendkeys {

class Typist : public QObject {
 public:
  static constexpr int kStrokeIntervalMs = 4;

  explicit Typist(std::unique_ptr<KeyOutput> output);
  ~Typist() override;

  // Queues the strokes of a text; throws ApiError for a syntax error, an
  // unknown key, a full queue or a missing display, typing nothing.
  std::size_t send(const std::string& text);
  // Types the next queued stroke (the timer's step).
  void step();
  std::size_t queued() const { return queue_.size(); }

 private:
  struct Queued {
    KeyStroke stroke;
    std::optional<EditAuthor> by;  // the remote caller whose stroke it is
  };
  std::unique_ptr<KeyOutput> output_;
  std::deque<Queued> queue_;
  QTimer timer_;
  // The remote caller whose strokes the output is marking now.
  std::optional<EditAuthor> marking_;
};

// "SendKeys", local-only.
FunctionDef sendKeysFunction();

void init(ModuleContext& context);
void shutdown();

// The running module's typist (null while stopped); tests may give it
// another output before use.
Typist* typist();
void setKeyOutputForTests(std::unique_ptr<KeyOutput> output);

}  // namespace brv::sendkeys
