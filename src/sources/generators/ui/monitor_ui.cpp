// The audio monitor input's screens: its Add Input page with the demo voice,
// the settings tab with the message box, and its card menu entries.
#include <QDateTime>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "sources/generators/monitor.h"
#include "sources/generators/ui/gen_pages.h"
#include "sources/generators/ui/generators_ui_module.h"
#include "state/input_state.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"

namespace brv::gen {

namespace {

// Valid from registerAudioMonitorUi to unregisterAudioMonitorUi. It is not owned, and messages are
// dropped silently while it is null.
Engine* gMonitorUiEngine = nullptr;

const char* const kMessage = "AudioMonitorMessage";
const char* const kClear = "AudioMonitorClearMessage";

// Sends by calling the named engine function with the input's key as its target. Text of only
// spaces picks the clear function, so callers that mean to send must reject blank text themselves;
// an empty QString is the deliberate way to clear.
void sendMonitorMessage(const std::string& key, const QString& text) {
  const char* name = text.trimmed().isEmpty() ? kClear : kMessage;
  std::string error;
  if (!gMonitorUiEngine) return;
  if (!gMonitorUiEngine->functions().tryExecute(makeCall(name, key, text.toStdString()), &error))
    showError(QString::fromStdString(error), "Brivane");
}

// Looks the input up afresh at each call, so a changed messageSeconds takes effect at the next
// refresh. A missing input leaves it at 0 and the lookup still runs. The posting time is shown in
// local time.
void showMessageStatus(const std::string& key, QLabel* label) {
  double seconds = 0;
  if (const InputState* in = std::as_const(Store::get()).input(key))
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

// Builds the message box and appends it to the given layout, so its place in the tab depends on
// when settingsTab calls this. The handlers refresh the status themselves after a send or clear,
// rather than leave it to the timer.
void monTab(const std::string& key, QVBoxLayout* layout, QWidget* tab) {
  auto* box = new QWidget(tab);
  box->setObjectName("monMsg");
  box->setAttribute(Qt::WA_StyledBackground, true);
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
    // An empty field does nothing here; passed on, it would clear the message that is showing.
    if (text.trimmed().isEmpty()) return;
    sendMonitorMessage(key, text);
    edit->clear();
    showMessageStatus(key, status);
  });
  // Return reuses the button's click, so the blank check and the refresh apply to it as well.
  QObject::connect(edit, &QLineEdit::returnPressed, send, &QPushButton::click);
  QObject::connect(clear, &QPushButton::clicked, box, [key, status] {
    sendMonitorMessage(key, QString());
    showMessageStatus(key, status);
  });
  showMessageStatus(key, status);
  auto* timer = new QTimer(tab);
  // Picks up messages changed from elsewhere, such as the card menu, within about half a second.
  // The status label is the context, so no tick reaches it once it is destroyed.
  QObject::connect(timer, &QTimer::timeout, status,
                   [key, status] { showMessageStatus(key, status); });
  timer->start(500);
}

// Card menu action: asks for a text in a modal dialog that starts empty. Only accepted, non-blank
// text is sent, so neither Cancel nor an empty OK can clear a message.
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

// The engine pointer is stored first because the menu actions and the tab registered below send
// through it. The Add Input page animates, as the demo voice needs time to advance, and has no
// validator, so its builder accepts any params.
void registerAudioMonitorUi(ModuleContext& context) {
  gMonitorUiEngine = &context.engine;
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
         // The final `true` puts the message box under the form. The key is captured by value for
         // the callback.
         return settingsTab(
             key, monitorSchema(),
             [key](QVBoxLayout* layout, QWidget* tab) { monTab(key, layout, tab); }, true);
       }});
  const auto isMonitor = [](const InputState& in) { return in.type == "AudioMonitor"; };
  InputMenuRegistry::add(
      {"Send Message to Audio Monitor...", isMonitor, askAndSend, nullptr, false});
  InputMenuRegistry::add({"Clear Audio Monitor Message", isMonitor,
                          [](const std::string& key) { sendMonitorMessage(key, QString()); },
                          nullptr, false});
  InputMenuRegistry::add({"Audio Monitor Settings...", isMonitor,
                          [](const std::string& key) {
                            // The opener can be unset, in which case the entry does nothing. The
                            // name passed is the one the settings tab is registered with above.
                            if (const auto& open = UiCatalog::openInputSettings())
                              open(key, "Audio Monitor");
                          },
                          nullptr, false});
}

// Message sending stops here: widgets still open keep working, but their sends return early on the
// null pointer.
void unregisterAudioMonitorUi() { gMonitorUiEngine = nullptr; }

}  // namespace brv::gen
