/*
 * Turns a SendKeys text into strokes and hands them one at a time to a KeyOutput. send() parses
 * and checks the whole text before it touches the queue, then step(), called once directly and
 * after that by the timer, drains it and opens or closes a mark whenever the strokes' author
 * changes. One static ModuleState holds the typist from init() to shutdown(), and the SendKeys
 * handler looks it up on each call.
 */
#include "control/sendkeys/send_keys.h"

#include <QtGlobal>

#include "app/edit_authors.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/api_error.h"

namespace brv::sendkeys {

namespace {

struct ModuleState {
  std::unique_ptr<Typist> typist;
  std::unique_ptr<KeyOutput> testOutput;
  Engine* engine = nullptr;
  FunctionEngine::HookId hook = 0;
};

ModuleState& state() {
  static ModuleState s;
  return s;
}

}  // namespace

Typist::Typist(std::unique_ptr<KeyOutput> output) : output_(std::move(output)) {
  timer_.setInterval(kStrokeIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &Typist::step);
}

// Strokes still queued are dropped, but an open mark is closed so that later key events do not
// count as the remote caller's.
Typist::~Typist() {
  if (marking_) output_->endMark();
}

std::size_t Typist::send(const std::string& text) {
  std::vector<KeyStroke> strokes = parseSendKeys(QString::fromStdString(text));
  checkKeyNames(strokes);
  // Waiting strokes count too: with 1990 queued, a text of 10 still fits and one of 11 is refused
  // whole.
  if (queue_.size() + strokes.size() > kMaxKeyStrokes) throw ApiError("SendKeys: too many keystrokes");
  std::string why;
  if (!strokes.empty() && !output_->ready(why)) throw ApiError(why);
  // A remote caller's keys typed into this application's own windows are
  // the caller's input, not the operator's hand.
  std::optional<EditAuthor> by;
  // Taken now and stored with each stroke, because step() runs later from the timer, outside this
  // call.
  if (const EditAuthor author = currentEditAuthor(); author.isRemote()) by = author;
  for (const KeyStroke& stroke : strokes) queue_.push_back({stroke, by});
  // An active timer means earlier strokes are still leaving; new ones just join the end and keep
  // the pace.
  if (!queue_.empty() && !timer_.isActive()) {
    step();  // the first stroke leaves at once
    if (!queue_.empty()) timer_.start();
  }
  return strokes.size();
}

void Typist::step() {
  if (!queue_.empty()) {
    const Queued next = queue_.front();
    queue_.pop_front();
    // Two empty authors compare equal, so local strokes in a row change nothing. For local, A, A,
    // B the output sees: type, begin A, type, type, end, begin B, type, end.
    if (!(next.by == marking_)) {
      if (marking_) output_->endMark();
      if (next.by) output_->beginMark(*next.by);
      marking_ = next.by;
    }
    output_->type(next.stroke);
  }
  if (queue_.empty()) {
    timer_.stop();
    if (marking_) output_->endMark();
    marking_.reset();
    output_->idle();
  }
}

FunctionDef sendKeysFunction() {
  FunctionDef def;
  def.name = "SendKeys";
  def.help = "Send the keystrokes in Value to the active application.";
  def.parameters = {"Value"};
  def.owner = "sendkeys";
  def.localOnly = true;
  def.handler = [](Engine& engine, const CallArgs& args) {
    Typist* t = typist();
    if (!t) throw ApiError("SendKeys is not running");
    const std::size_t strokes = t->send(args.value);
    qInfo("SendKeys: %zu keystrokes from a %s caller", strokes,
          engine.functions().origin() == CallOrigin::Remote ? "remote" : "local");
  };
  return def;
}

Typist* typist() { return state().typist.get(); }

void setKeyOutputForTests(std::unique_ptr<KeyOutput> output) {
  ModuleState& s = state();
  // A running typist is replaced whole, along with its queue; otherwise the output waits for the
  // next init(), which uses it up.
  if (s.typist) s.typist = std::make_unique<Typist>(std::move(output));
  else s.testOutput = std::move(output);
}

void init(ModuleContext& context) {
  ModuleState& s = state();
  s.typist = std::make_unique<Typist>(s.testOutput ? std::move(s.testOutput) : makeX11KeyOutput());
  s.engine = &context.engine;
  context.addFunctions("General", {sendKeysFunction()});
  // The notation check is hidden: remote surfaces never see it.
  s.hook = context.engine.functions().addCallHook([](const std::string& name, const FunctionCall& call) {
    if (name != "__SendKeysParse") return false;
    // Only parses: an unknown name such as {FOO} passes here, while send() refuses it.
    sendKeysCount(call.value());
    return true;
  });
}

void shutdown() {
  ModuleState& s = state();
  if (s.engine) s.engine->functions().removeCallHook(s.hook);
  s.engine = nullptr;
  s.typist.reset();
}

}  // namespace brv::sendkeys
