// Pressing a deck button: its actions run in order through the function
// engine, with waits where an action asks for one; and what a button shows
// (label, tally, light and light colour), derived from the production.
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "app/edit_authors.h"
#include "app/store.h"
#include "control/deck/deck.h"
#include "engine/engine.h"
#include "state/function_call.h"
#include "ui/kit/toast.h"

namespace brv {

namespace {

// Empty until setTimerFactory fills it; while empty, wait() uses QTimer.
DeckTimerFactory& timerFactory() {
  static DeckTimerFactory factory;
  return factory;
}

// Empty until setNotifier fills it; while empty, notify() shows a toast.
std::function<void(const QString&)>& notifier() {
  static std::function<void(const QString&)> notify;
  return notify;
}

// Qt's coarse timers may be off by 5 %, which is up to 100 ms at 2000 ms, so shorter waits ask for
// a precise timer.
void wait(int ms, std::function<void()> fn) {
  if (timerFactory()) {
    timerFactory()(ms, std::move(fn));
    return;
  }
  QTimer::singleShot(ms, ms < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer,
                     QCoreApplication::instance(), std::move(fn));
}

void notify(const QString& text) {
  if (notifier())
    notifier()(text);
  else
    showToast(text, 2500);
}

// Leading decimal digits of `text` from `from`; 0 when there are none or
// too many to matter.
int leadingNumber(const std::string& text, std::size_t from) {
  // The limit is tested before multiplying, so n never passes 1,000,009 and cannot overflow.
  // "Overlay12" read from position 7 gives 12.
  int n = 0;
  for (std::size_t i = from; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (n > 100000) return 0;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

// The search goes on behind the inserted text, so a replacement that itself contains `what` does
// not loop forever. `what` must not be empty.
void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

void Deck::setTimerFactory(DeckTimerFactory factory) { timerFactory() = std::move(factory); }

void Deck::setNotifier(std::function<void(const QString&)> fn) { notifier() = std::move(fn); }

// Returns the errors of the actions that ran before the first delay; those after it run later and
// report through notify(). The signal goes out before any action runs.
std::vector<std::string> Deck::press(int pageIndex, int index) {
  const DeckButton* b = button(pageIndex, index);
  if (!b) return {"No such button"};
  Q_EMIT pressed(pageIndex, index);
  // The signal's receivers may change the deck: the run takes its copies
  // of the button as it is now.
  b = button(pageIndex, index);
  if (!b) return {};
  std::vector<DeckAction> actions = b->actions;
  const QString shown = label(*b);
  std::vector<std::string> errors;
  runFrom(std::move(actions), 0, shown, &errors, false);
  return errors;
}

// Runs the actions from `first` on until one has a delay, then hands the rest to a timer and
// returns. With delays 0, 500, 0 the first runs at once; after 500 ms the second and third run
// together. `startNow` marks such a continuation, so the delay already waited for is not waited
// for again.
void Deck::runFrom(std::vector<DeckAction> actions, std::size_t first, QString shown,
                   std::vector<std::string>* errors, bool startNow) {
  for (std::size_t i = first; i < actions.size(); ++i) {
    const DeckAction& a = actions[i];
    if (a.delay > 0 && !(i == first && startNow)) {
      // Pressed by a remote caller, the later actions are still that
      // caller's changes.
      wait(a.delay, [actions, i, shown, author = currentEditAuthor()] {
        std::optional<EditsBy> by;
        if (author.isRemote()) by.emplace(author);
        Deck::get().runFrom(actions, i, shown, nullptr, true);
      });
      return;
    }
    // An action without a function still counts as a pause, since its delay was handled above.
    if (a.function.empty()) continue;
    std::string error;
    // Pressed by a remote caller, the button's calls are weighed as that
    // caller's own.
    const StepOnCallersWord onItsWord;
    const bool ok = engine_ && engine_->functions().tryExecute(makeCall(a.function, a.input, a.value), &error);
    if (!engine_) error = "the deck is not running";
    // A failed action does not stop the ones after it.
    if (ok) continue;
    const std::string message = a.function + ": " + error;
    if (errors)
      errors->push_back(message);
    else
      notify(QStringLiteral("Button Deck · %1 · %2")
                 .arg(shown.simplified(), QString::fromStdString(message)));
  }
}

const InputState* Deck::resolveReference(const std::string& reference) const {
  if (reference.empty() || !engine_) return nullptr;
  // An input number (the common reference) is looked up directly; "0" and
  // everything else take the engine's way with its special names.
  if (reference.size() <= 6 && reference != "0" &&
      std::all_of(reference.begin(), reference.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Six digits at most keep the number within int. A number that no input has gives null here
    // and is not tried as a name.
    int number = 0;
    for (char c : reference) number = number * 10 + (c - '0');
    for (const InputState& in : std::as_const(Store::get().production.inputs))
      if (in.number == number) return &in;
    return nullptr;
  }
  return engine_->resolve(reference, false);
}

// 1 is program, 2 preview, 0 neither; an input in both counts as program.
int Deck::tallyOf(const InputState* input) const {
  if (!input || !engine_) return 0;
  if (engine_->switcher().programTally().count(input->key)) return 1;
  if (engine_->switcher().previewTally().count(input->key)) return 2;
  return 0;
}

// Fills {title} and {number} from the tally input, or from the first action that names an input
// when the tally is empty. "{number}: {title}" with tally "3" and an input titled "Cam" gives "3:
// Cam"; with no such input it gives "3:". A label without "{" is returned as it is, untrimmed.
std::string Deck::labelText(const DeckButton& b, const InputState* const* tallyInput) const {
  if (b.label.find('{') == std::string::npos) return b.label;
  // Kept as a pointer so that its address tells below whether the caller's already resolved tally
  // input fits this reference.
  const std::string* reference = &b.tally;
  if (reference->empty())
    for (const DeckAction& a : b.actions)
      if (!a.input.empty()) {
        reference = &a.input;
        break;
      }
  const InputState* input =
      tallyInput && reference == &b.tally ? *tallyInput : resolveReference(*reference);
  std::string text = b.label;
  if (text.find("{title}") != std::string::npos)
    replaceAll(text, "{title}", input ? input->title : std::string());
  if (text.find("{number}") != std::string::npos)
    replaceAll(text, "{number}", input ? std::to_string(input->number) : *reference);
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t to = text.size();
  while (to > 0 && blank(text[to - 1])) --to;
  text.resize(to);
  std::size_t from = 0;
  while (from < text.size() && blank(text[from])) ++from;
  text.erase(0, from);
  return text;
}

QString Deck::label(const DeckButton& b) const { return QString::fromStdString(labelText(b)); }

int Deck::tally(const DeckButton& b) const { return tallyOf(resolveReference(b.tally)); }

// Matches the state name against the production. An empty or unknown name, or an input that cannot
// be resolved, means not lit.
bool Deck::lit(const DeckButton& b) const {
  const std::string& s = b.state;
  if (s.empty()) return false;
  const ProductionState& p = Store::get().production;
  const OutputStatus& out = p.outputStatus;
  if (s == "Recording") return out.recording;
  if (s == "External") return out.external;
  if (s == "ZiredAvazoz") return out.ziredAvazoz;
  if (s == "Fullscreen") return out.fullscreen;
  if (s == "PlayList") return out.playList;
  if (s == "Streaming") return std::any_of(out.streaming.begin(), out.streaming.end(), [](bool on) { return on; });
  if (s == "FadeToBlack") return p.fadeToBlack;
  if (s.rfind("Overlay", 0) == 0) {
    // Channels count from 1: "Overlay2" reads overlays[1], and a missing number gives 0 and is
    // rejected. Without a stateInput any input in the channel lights the button; with one, it must
    // be that input.
    const int n = leadingNumber(s, 7);
    if (n < 1 || n > static_cast<int>(p.overlays.size())) return false;
    const OverlayState& channel = p.overlays[n - 1];
    if (channel.phase == "off" || !channel.input) return false;
    if (b.stateInput.empty()) return true;
    const InputState* input = engine_ ? engine_->resolve(b.stateInput, false) : nullptr;
    return input && input->key == *channel.input;
  }
  if (s.rfind("Input", 0) == 0) {
    // Input states fall back to the tally input when no stateInput is set.
    const std::string& reference = b.stateInput.empty() ? b.tally : b.stateInput;
    const InputState* input = engine_ && !reference.empty() ? engine_->resolve(reference, false) : nullptr;
    if (!input) return false;
    if (s == "InputAudio") return !input->audio.muted;
    if (s == "InputPlaying") return input->state == "Running";
    if (s == "InputSolo") return input->audio.solo;
    if (s == "InputProgram") return engine_->switcher().programTally().count(input->key) != 0;
    if (s == "InputPreview") return engine_->switcher().previewTally().count(input->key) != 0;
  }
  return false;
}

// An explicit colour wins. Otherwise a background of lightness 70 or more is brightened by half,
// and a darker one, where that would hardly show, turns to a fixed gold. The default #293038 has
// lightness 48 and so lights gold.
QColor Deck::litColour(const DeckButton& b) const {
  if (!b.lit.empty()) return QColor(QString::fromStdString(b.lit));
  QColor base(QString::fromStdString(b.bg));
  if (!base.isValid()) base = QColor(QStringLiteral("#293038"));
  return base.lightness() >= 70 ? base.lighter(150) : QColor(QStringLiteral("#B8860B"));
}

}  // namespace brv
