// Pressing a deck button: its actions run in order through the function
// engine, with waits where an action asks for one; and what a button shows
// (label, tally, light and light colour), derived from the production.
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "app/store.h"
#include "control/deck/deck.h"
#include "engine/engine.h"
#include "state/function_call.h"
#include "ui/kit/toast.h"

namespace brv {

namespace {

// A function-local static is built on first use, so a setter called during static initialisation
// finds it ready.
DeckTimerFactory& timerFactory() {
  static DeckTimerFactory factory;
  return factory;
}

std::function<void(const QString&)>& notifier() {
  static std::function<void(const QString&)> notify;
  return notify;
}

// Runs `fn` once after `ms` milliseconds and returns at once. An installed factory replaces the Qt
// timer entirely, so it must see to calling `fn` itself.
void wait(int ms, std::function<void()> fn) {
  if (timerFactory()) {
    timerFactory()(ms, std::move(fn));
    return;
  }
  // Short waits get millisecond precision, and from 2000 ms on a coarse timer is enough. With the
  // application object as context, the callback runs on that object's thread and is dropped if the
  // object is gone.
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
  int n = 0;
  for (std::size_t i = from; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Tested before another digit is added, so n stays at or below 1000009 and cannot overflow.
    if (n > 100000) return 0;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

}  // namespace

// Passing an empty function brings back the Qt timer, because wait() tests the factory on each
// call; setNotifier works the same way with the toast.
void Deck::setTimerFactory(DeckTimerFactory factory) { timerFactory() = std::move(factory); }

void Deck::setNotifier(std::function<void(const QString&)> fn) { notifier() = std::move(fn); }

// Returns the errors of the actions that ran before the first delay. Later failures cannot reach
// the caller and go to the notifier instead.
std::vector<std::string> Deck::press(int pageIndex, int index) {
  const DeckButton* b = button(pageIndex, index);
  if (!b) return {"No such button"};
  Q_EMIT pressed(pageIndex, index);
  // The signal's receivers may change the deck: the run takes its copies
  // of the button as it is now.
  b = button(pageIndex, index);
  // A receiver of the signal removed the button: nothing is run, and this does not count as an
  // error.
  if (!b) return {};
  std::vector<DeckAction> actions = b->actions;
  const QString shown = label(*b);
  std::vector<std::string> errors;
  runFrom(std::move(actions), 0, shown, &errors, false);
  return errors;
}

// Runs the actions from `first` until one asks for a wait, then hands the rest to a timer and
// returns. With delays 0, 500, 0 the first action runs now, and the second and third run together
// 500 ms later. A failing action does not stop those after it.
void Deck::runFrom(std::vector<DeckAction> actions, std::size_t first, QString shown,
                   std::vector<std::string>* errors, bool startNow) {
  for (std::size_t i = first; i < actions.size(); ++i) {
    const DeckAction& a = actions[i];
    // `startNow` marks the action whose wait has just ended; without it that action would wait
    // again forever. The timer gets its own copies of the list and label, and a null `errors`,
    // because the caller's vector may be gone by then.
    if (a.delay > 0 && !(i == first && startNow)) {
      wait(a.delay, [actions, i, shown] {
        Deck::get().runFrom(actions, i, shown, nullptr, true);
      });
      return;
    }
    // Tested after the delay, so an action without a function still works as a pause.
    if (a.function.empty()) continue;
    std::string error;
    const bool ok = engine_ && engine_->functions().tryExecute(makeCall(a.function, a.input, a.value), &error);
    // Without an engine the call above is skipped and leaves no error text, so one is supplied
    // here.
    if (!engine_) error = "the deck is not running";
    if (ok) continue;
    const std::string message = a.function + ": " + error;
    if (errors)
      errors->push_back(message);
    else
      notify(QStringLiteral("Button Deck · %1 · %2")
                 .arg(shown.simplified(), QString::fromStdString(message)));
  }
}

// Fills {title} and {number} from the tally input or, when that is empty, from the first action
// that names an input. For input 3 titled "Cam", "{number}: {title}" becomes "3: Cam".
QString Deck::label(const DeckButton& b) const {
  QString text = QString::fromStdString(b.label);
  if (!text.contains(QLatin1Char('{'))) return text;
  std::string reference = b.tally;
  if (reference.empty())
    for (const DeckAction& a : b.actions)
      if (!a.input.empty()) {
        reference = a.input;
        break;
      }
  const InputState* input =
      reference.empty() || !engine_ ? nullptr : engine_->resolve(reference, false);
  text.replace(QStringLiteral("{title}"), input ? QString::fromStdString(input->title) : QString());
  // When the reference resolves to no input, {number} shows the reference text itself and {title}
  // becomes empty.
  text.replace(QStringLiteral("{number}"),
               input ? QString::number(input->number) : QString::fromStdString(reference));
  return text.trimmed();
}

int Deck::tally(const DeckButton& b) const {
  if (b.tally.empty() || !engine_) return 0;
  const InputState* input = engine_->resolve(b.tally, false);
  if (!input) return 0;
  // Program is asked first, so an input that is in both tallies counts as program.
  if (engine_->switcher().programTally().count(input->key)) return 1;
  if (engine_->switcher().previewTally().count(input->key)) return 2;
  return 0;
}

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
  // "Overlay2" reads 2 from position 7 and looks at overlays[1]. A missing number reads as 0 and
  // fails the range test, so the button stays dark.
  if (s.rfind("Overlay", 0) == 0) {
    const int n = leadingNumber(s, 7);
    if (n < 1 || n > static_cast<int>(p.overlays.size())) return false;
    const OverlayState& channel = p.overlays[n - 1];
    // A phase other than "off" counts as on. The input is tested here because it is dereferenced
    // below.
    if (channel.phase == "off" || !channel.input) return false;
    if (b.stateInput.empty()) return true;
    const InputState* input = engine_ ? engine_->resolve(b.stateInput, false) : nullptr;
    return input && input->key == *channel.input;
  }
  if (s.rfind("Input", 0) == 0) {
    // An Input state without an input of its own follows the tally input; with neither, the button
    // stays dark.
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

QColor Deck::litColour(const DeckButton& b) const {
  if (!b.lit.empty()) return QColor(QString::fromStdString(b.lit));
  QColor base(QString::fromStdString(b.bg));
  if (!base.isValid()) base = QColor(QStringLiteral("#293038"));
  // Brightening a dark background would hardly show, so below lightness 70 a fixed colour is used.
  // "#404B56" has lightness 75 and is brightened, while the default "#293038" has 48 and gets the
  // fixed colour.
  return base.lightness() >= 70 ? base.lighter(150) : QColor(QStringLiteral("#B8860B"));
}

}  // namespace brv
