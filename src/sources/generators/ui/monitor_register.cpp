// The audio monitor input type: source, Add Input page with its demo voice,
// settings tab with the message box, card menu entries, the two message
// functions, the picture under the overlay and the retap on changes.
#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/catalog_slots.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/view_kind.h"
#include "sources/generators/gen_pages.h"
#include "sources/generators/generators_module.h"
#include "sources/generators/monitor.h"
#include "state/api_error.h"
#include "state/input_state.h"
#include "state/test_hooks.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"

namespace brv::gen {

namespace {

// Set by registerAudioMonitor and cleared by unregisterAudioMonitor; sendMonitorMessage does
// nothing while it is null.
Engine* gEngine = nullptr;
// The resolver that stood before ours and the compositor it was taken from.
Compositor* gCompositor = nullptr;
Compositor::InputViewResolver gPreviousResolver;
QMetaObject::Connection gChanged, gSettingsChanged;

const char* const kMessage = "AudioMonitorMessage";
const char* const kClear = "AudioMonitorClearMessage";

// Turns a call's Input into the keys of the monitors to address. A given Input must resolve to an
// AudioMonitor and yields exactly one key; an empty one selects every AudioMonitor in the
// production. The result is never empty, because finding none throws: with two monitors and a
// camera and no Input, two keys come back.
std::vector<std::string> targets(Engine& engine, const CallArgs& args) {
  const std::string& text = args.call.input();
  if (!text.empty()) {
    const InputState* in = engine.resolve(text, false);
    if (!in) throw ApiError("Input not found");
    if (in->type != "AudioMonitor") throw ApiError("Input is not an Audio Monitor");
    return {in->key};
  }
  std::vector<std::string> keys;
  for (const InputState& in : Store::get().production.inputs)
    if (in.type == "AudioMonitor") keys.push_back(in.key);
  if (keys.empty()) throw ApiError("No Audio Monitor input");
  return keys;
}

// Builds both message functions, which differ only in `clears`. Clearing declares no Value
// parameter and posts an empty QString, so an empty text is what removes a message; a Value passed
// along with a clear is ignored.
FunctionDef messageFunction(const char* name, const char* help, bool clears) {
  FunctionDef def;
  def.name = name;
  def.help = help;
  def.parameters =
      clears ? std::vector<std::string>{"Input"} : std::vector<std::string>{"Input", "Value"};
  def.owner = "generators";
  def.handler = [clears](Engine& engine, const CallArgs& args) {
    const std::vector<std::string> keys = targets(engine, args);
    postMonitorMessage(keys, clears ? QString() : QString::fromStdString(args.value));
  };
  return def;
}

// The demo voice of the Add Input page's preview.
struct PreviewState {
  std::mutex mutex;
  Monitor monitor;
  // Time of the last call; a negative value marks that there has been none, so the first call
  // resets the monitor.
  double previous = -1;
  std::uint32_t noise = 7;
  double filtered = 0;
};

// Cancel and blank text both end here without sending. The blank check matters because
// sendMonitorMessage turns blank text into the clear function, so confirming an empty dialog would
// otherwise remove the message on screen.
void askAndSend(const std::string& key) {
  QInputDialog dialog;
  dialog.setWindowTitle("Audio Monitor");
  dialog.setLabelText("Message to the sound engineer:");
  dialog.setTextValue(QString());
  if (runModal(dialog) != QDialog::Accepted) return;
  const QString text = dialog.textValue();
  if (!text.trimmed().isEmpty()) sendMonitorMessage(key, text);
}

}  // namespace

// Synthesizes the sound for the time since the last call, feeds it to a monitor and paints the
// result over a placeholder picture. The state is static, so every preview in the process shares
// one monitor and one noise sequence; the lock is held to the end because painting reads the
// monitor too.
QImage monitorPreview(const json& params, QSize size, double t) {
  static PreviewState state;
  std::lock_guard lock(state.mutex);
  const json p = withDefaults(monitorSchema(), params);
  Monitor& monitor = state.monitor;
  monitor.params = p;
  // Starts over on the first call, when time runs backwards and after a gap of more than a second.
  // A page opened anew counts from 0, so if the last one stopped at t = 12, its first call lands
  // here. Stepping back 0.066 s gives that call about 3168 frames to measure, and the gap limit
  // keeps a block to at most 48000 frames.
  if (state.previous < 0 || t < state.previous || t > state.previous + 1) {
    monitor.reset();
    state.previous = t - 0.066;
  }
  const double a = t - state.previous;
  const int n = int(a * 48000);
  std::vector<float> block(std::size_t(std::max(n, 0)) * 2);
  for (int i = 0; i < n; ++i) {
    const double s = state.previous + i / 48000.0;
    // Loudness envelope of the voice: three seconds of speech, then one of silence, in each four.
    // The positive half of a 2.7 Hz sine gives the syllables, and max cuts the negative half to 0,
    // since pow with exponent 0.7 has no real result below zero. At s = 3.5 the envelope is 0 and
    // only the faint noise floor remains.
    const double e = std::fmod(s, 4.0) < 3
                         ? 0.11 * std::pow(std::max(std::sin(2 * M_PI * 2.7 * s), 0.0), 0.7)
                         : 0;
    const double v = std::sin(1130.9733552923256 * s);
    // Unsigned arithmetic wraps at 32 bits by definition, so the sequence can run on without
    // overflow. It carries over between calls, so blocks do not repeat the same noise.
    state.noise = state.noise * 1664525u + 1013904223u;
    const double h = (state.noise >> 9) * (1.0 / 8388608.0) - 1;
    // One-pole low-pass: each sample moves a quarter of the way to the input. From 0 with h = -0.8
    // it goes to -0.2, then to -0.35.
    state.filtered += 0.25 * (h - state.filtered);
    const double sample = e * (state.filtered * 2.2 + v * 0.6) + h * 0.0006;
    // Interleaved stereo, with the right channel at 95% of the left.
    block[2 * std::size_t(i)] = float(sample);
    block[2 * std::size_t(i) + 1] = float(sample * 0.95);
  }
  monitor.feed(block.data(), std::size_t(std::max(n, 0)));
  monitor.tick(a, t);
  state.previous = t;

  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  const bool picture = monitorShowsPicture(p);
  // The preview has no live video, so a gradient with the output's name takes its place under the
  // overlay.
  if (picture) {
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor("#3A4A5C"));
    gradient.setColorAt(1, QColor("#1C232C"));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 60));
    painter.setFont(monitorFont(size.height() * 0.08, true));
    painter.drawText(image.rect(), Qt::AlignCenter, qstr(view(p), "video", "Output 1"));
  }
  paintMonitor(monitor, painter, size, p, picture, monitorLabel(p), QString(), 0, t);
  return image;
}

// Defaults are filled in first, so params without a tap still give a complete title.
std::string monitorTitle(const json& params) {
  return "Audio Monitor - " +
         tapLabel(monitorTapName(withDefaults(monitorSchema(), params))).toStdString();
}

// The view to draw beneath a monitor's overlay. Nullopt means no picture: another input type, a
// video of "None", or no output resolver in the catalog. Params without a video count as "Output
// 1", the same fallback the preview uses.
std::optional<ViewKind> monitorUnderlay(const InputState& input) {
  if (input.type != "AudioMonitor") return std::nullopt;
  const std::string video = view(paramsOf(input)).str("video", "Output 1");
  if (video == "None") return std::nullopt;
  if (const auto& resolve = Catalog::outputViewKind()) return resolve(video);
  return std::nullopt;
}

// Goes through the engine's function table rather than posting directly, so the screens and
// outside callers share the same checks in `targets`. Blank text selects the clear function; other
// text is sent untrimmed. A failed call is shown to the user as an error.
void sendMonitorMessage(const std::string& key, const QString& text) {
  const char* name = text.trimmed().isEmpty() ? kClear : kMessage;
  std::string error;
  if (!gEngine) return;
  if (!gEngine->functions().tryExecute(makeCall(name, key, text.toStdString()), &error))
    showError(QString::fromStdString(error), "Brivane");
}

// Writes the current message, or its absence, into the label. The monitor's messageSeconds setting
// is passed to the lookup; it stays 0 if the input no longer exists.
void showMessageStatus(const std::string& key, QLabel* label) {
  double seconds = 0;
  if (const InputState* in = Store::get().input(key))
    seconds = view(withDefaults(monitorSchema(), paramsOf(*in))).num("messageSeconds", 0);
  const auto message = shownMonitorMessage(key, seconds);
  if (!message) {
    label->setText("No message on screen.");
    return;
  }
  label->setText("On screen since " +
                 QDateTime::fromMSecsSinceEpoch(message->posted).toString("HH:mm:ss") + ": " +
                 message->text);
}

// Adds the message box to a settings tab. The lambdas hold the key by value because they run long
// after this function has returned.
void monTab(const std::string& key, QVBoxLayout* layout, QWidget* tab) {
  auto* box = new QWidget(tab);
  box->setObjectName("monMsg");
  box->setAttribute(Qt::WA_StyledBackground, true);
  // The id selector keeps the background and border on the box itself; a bare rule would also
  // apply to the labels and buttons inside.
  box->setStyleSheet("#monMsg{background:#293038;border:1px solid #3E4854;}");
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(10, 8, 10, 8);
  column->setSpacing(6);
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  row->addWidget(new QLabel("Message", box));
  auto* edit = new QLineEdit(box);
  edit->setObjectName("monitorMessageEdit");
  edit->setPlaceholderText("Message to the sound engineer (shown on this monitor)");
  row->addWidget(edit, 1);
  auto* send = new QPushButton("Send", box);
  auto* clear = new QPushButton("Clear", box);
  row->addWidget(send);
  row->addWidget(clear);
  column->addLayout(row);
  auto* status = new QLabel(box);
  status->setObjectName("monitorMessageStatus");
  status->setWordWrap(true);
  status->setStyleSheet("background:transparent;");
  column->addWidget(status);
  auto* help = new QLabel(
      QString::fromUtf8(
          "On the engineer's screen: Settings \u25B8 Outputs \u25B8 Output 2-4 = this input, or a "
          "Fullscreen / External output. Shortcut and API functions: AudioMonitorMessage (Value = "
          "text), AudioMonitorClearMessage."),
      box);
  help->setWordWrap(true);
  help->setStyleSheet("background:transparent;");
  column->addWidget(help);
  layout->addWidget(box);
  QObject::connect(send, &QPushButton::clicked, box, [key, edit, status] {
    const QString text = edit->text();
    // Blank text must stop here, or the send would act as a clear.
    if (text.trimmed().isEmpty()) return;
    sendMonitorMessage(key, text);
    edit->clear();
    showMessageStatus(key, status);
  });
  // Enter clicks the button, so both ways of sending run the one handler above.
  QObject::connect(edit, &QLineEdit::returnPressed, send, &QPushButton::click);
  QObject::connect(clear, &QPushButton::clicked, box, [key, status] {
    sendMonitorMessage(key, QString());
    showMessageStatus(key, status);
  });
  showMessageStatus(key, status);
  // Messages can also be posted or cleared through the API functions, with no signal to this tab,
  // so the status is polled twice a second. The timer belongs to the tab and ends with it.
  auto* timer = new QTimer(tab);
  QObject::connect(timer, &QTimer::timeout, status,
                   [key, status] { showMessageStatus(key, status); });
  timer->start(500);
}

// Puts a resolver for AudioMonitor in front of the compositor's own. The earlier one is saved
// before it is replaced, and the lambda keeps its own copy. Pair each install with one uninstall:
// installing twice in a row would save this resolver as the previous one. A null compositor leaves
// everything unchanged.
void installMonitorUnderlay(Compositor* compositor) {
  if (!compositor) return;
  gCompositor = compositor;
  gPreviousResolver = compositor->inputViewResolver;
  // Any other input keeps what the resolver installed before this one says.
  compositor->inputViewResolver =
      [previous = gPreviousResolver](const InputState& in) -> std::optional<ViewKind> {
    if (in.type == "AudioMonitor") return monitorUnderlay(in);
    return previous ? previous(in) : std::nullopt;
  };
}

// Puts back the saved resolver, which also drops any resolver set after the install, so later ones
// must be removed first. Without an installed compositor it only clears the globals.
void uninstallMonitorUnderlay() {
  if (gCompositor) gCompositor->inputViewResolver = gPreviousResolver;
  gCompositor = nullptr;
  gPreviousResolver = nullptr;
}

void registerAudioMonitor(ModuleContext& context) {
  gEngine = &context.engine;
  Engine* engine = &context.engine;
  // The factory keeps the engine pointer and asks for the audio engine at each creation, so the
  // engine must outlive the registered type.
  context.sourceTypes.add({"AudioMonitor", std::nullopt, [engine](const InputState& in) {
                             return std::make_unique<MonitorSource>(in, engine->audioEngine());
                           }});
  InputPageRegistry::add(
      {"Audio Monitor", "headphones",
       [](InputPageRegistry::NewInputs& result) {
         return inputPage(
             "The sound engineer's screen: an output with a loudness meter, a history graph, too "
             "loud / too quiet alerts and messages from the director. The preview plays a demo "
             "voice; the input measures the selected audio.",
             monitorSchema(), monitorPreview, true, "AudioMonitor", monitorTitle, result, nullptr);
       },
       true, QString()});
  InputSettingsTabRegistry::add(
      {"Audio Monitor", [](const InputState& in) { return in.type == "AudioMonitor"; },
       [](const std::string& key) {
         return settingsTab(key, monitorSchema(),
                            [key](QVBoxLayout* layout, QWidget* tab) { monTab(key, layout, tab); });
       }});
  const auto isMonitor = [](const InputState& in) { return in.type == "AudioMonitor"; };
  InputMenuRegistry::add(
      {"Send Message to Audio Monitor...", isMonitor, askAndSend, nullptr, false});
  InputMenuRegistry::add({"Clear Audio Monitor Message", isMonitor,
                          [](const std::string& key) { sendMonitorMessage(key, QString()); },
                          nullptr, false});
  InputMenuRegistry::add({"Audio Monitor Settings...", isMonitor,
                          [](const std::string& key) {
                            if (const auto& open = UiCatalog::openInputSettings())
                              open(key, "Audio Monitor");
                          },
                          nullptr, false});
  context.addFunctions(
      "Generators",
      {messageFunction(kMessage,
                       "Show a message on an Audio Monitor (the sound engineer's screen): Value = "
                       "text. Without "
                       "Input: every Audio Monitor.",
                       false),
       messageFunction(kClear,
                       "Remove the message from an Audio Monitor (without Input: from every one).",
                       true)});
  installMonitorUnderlay(engine->compositor());
  // Scripts read the text a monitor shows (its input key).
  TestHooks::add("audioMonitorMessage", [](const std::string& key) {
    const auto message = shownMonitorMessage(key, 0);
    return message ? message->text.toStdString() : std::string();
  });
  Store& store = context.store;
  // The context object bounds the connections' lifetime. The application can outlive this module's
  // use of the engine, hence the stored handles for disconnecting; the store serves when there is
  // no application object.
  QObject* owner = qApp ? static_cast<QObject*>(qApp) : static_cast<QObject*>(&store);
  gChanged = QObject::connect(&store, &Store::changed, owner, [engine](const StoreChange& change) {
    // Run-time-only changes are skipped, so they do not cause a retap of all monitors.
    if (!change.runTimeOnly()) retapAllMonitors(*engine);
  });
  gSettingsChanged = QObject::connect(&store, &Store::settingsChanged, owner,
                                      [engine] { retapAllMonitors(*engine); });
}

// The change handlers go first, so no retap can use the engine during the teardown that follows.
void unregisterAudioMonitor() {
  QObject::disconnect(gChanged);
  QObject::disconnect(gSettingsChanged);
  uninstallMonitorUnderlay();
  gEngine = nullptr;
}

}  // namespace brv::gen
