/*
 * Adds the video call controls to the application: a chat function, a dialog id that opens or
 * finds the window, and context-menu entries for inputs whose type is VideoCall. An entry receives
 * the input's key when it is used and looks the settings up in the store then, so the check marks
 * show the values at the moment a submenu is filled. Source choices and reconnecting run as named
 * functions through FunctionEngine, bandwidth choices write to the store directly, and
 * disconnecting goes to the call API. Several entries hold a reference to the FunctionEngine, so
 * it has to outlive them.
 */
#include "call/ui/call_ui_module.h"

#include <QMenu>

#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/store.h"
#include "call/call_api.h"
#include "call/ui/call_manager.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::call {

namespace {

bool isCall(const InputState& input) { return input.type == "VideoCall"; }

// Returns a copy. An unknown key, or an input without call settings, gives the defaults, so the
// menu code can compare values without a null check.
CallSource settingsOf(const std::string& key) {
  const InputState* input = std::as_const(Store::get()).input(key);
  return input && input->source.call ? *input->source.call : CallSource{};
}

// The value stays empty for functions that need only the input, such as VideoCallReconnect. What
// tryExecute returns is not looked at here.
void run(FunctionEngine& functions, const std::string& function, const std::string& key,
         const std::string& value = {}) {
  functions.tryExecute(makeCall(function, key, value));
}

// The member pointer picks the setting, so the same code serves returnKbps and guestKbps. A key
// that matches no input changes nothing.
void setBandwidth(const std::string& key, int CallSource::*field, int kbps) {
  Store::get().update(
      [&](ProductionState& p) {
        for (InputState& input : p.inputs) {
          if (input.key != key) continue;
          // The member access below needs a value to work on, so missing settings start from the
          // defaults.
          if (!input.source.call) input.source.call = CallSource{};
          (*input.source.call).*field = kbps;
        }
      },
      true);
}

// The label is both what the menu shows and what is handed to `choose`. A current value that
// equals none of the labels leaves all of them unchecked.
void addChoices(QMenu& menu, const std::vector<QString>& labels, const QString& current,
                const std::function<void(const QString&)>& choose) {
  for (const QString& label : labels) {
    QAction* action = menu.addAction(label);
    action->setCheckable(true);
    action->setChecked(label == current);
    // The lambda copies `choose` and `label`, because the click comes after this function has
    // returned. With the menu as context object the connection ends when the menu is destroyed.
    QObject::connect(action, &QAction::triggered, &menu, [choose, label] { choose(label); });
  }
}

// The number itself travels to setBandwidth(), so no label has to be parsed back: 500 shows as
// "500 Kbps" and writes 500, while 0 shows as "Auto" and writes 0. A current value outside the
// list, such as 1000, leaves every entry unchecked.
void kbpsChoices(QMenu& menu, const std::string& key, int CallSource::*field,
                 const std::vector<int>& values, int current) {
  for (int kbps : values) {
    QAction* action = menu.addAction(kbps == 0 ? QStringLiteral("Auto")
                                               : QStringLiteral("%1 Kbps").arg(kbps));
    action->setCheckable(true);
    action->setChecked(kbps == current);
    QObject::connect(action, &QAction::triggered, &menu,
                     [key, field, kbps] { setBandwidth(key, field, kbps); });
  }
}

FunctionDef chatSend() {
  FunctionDef d;
  d.name = "CallChatSend";
  d.help = "Send a chat message to every connected Brivane Call guest. Value = text.";
  d.parameters = {"Value"};
  d.owner = "call_ui";
  d.handler = [](Engine& engine, const CallArgs& args) {
    const std::string value = args.call.value();
    // Only a value without any characters is an error. One made of spaces gets past this line and
    // is answered as blank further down.
    if (value.empty()) throw ApiError("Value (the message) is required");
    const QString text = QString::fromStdString(value);
    // Read before sending, since comparing the version on both sides of sendChat() is how the
    // handler learns whether a line was added.
    const std::uint64_t before = call::chatVersion();
    call::sendChat(text, QStringLiteral("Producer"));
    // The line goes into the chat even while no guest is connected; a blank
    // one, or one while the service does not run, goes nowhere.
    if (call::chatVersion() == before)
      engine.functions().setNothingMatched(
          text.trimmed().isEmpty() ? "Nothing changed: the message is blank"
                                   : "Nothing changed: the video call service is not running");
  };
  return d;
}

}  // namespace

void initUi(ModuleContext& context) {
  FunctionEngine& functions = context.functions();
  context.addFunctions("General", {chatSend()});
  DialogRegistry::add("callManager", [] { call::openCallManager(); });
  // Lets the registry find the open window by the same id; the lookup gives null while none is
  // open.
  DialogRegistry::addWindow("callManager",
                            []() -> QObject* { return call::CallManagerWindow::current(); });

  // The fields are the label, the test for which inputs it applies to, the click action and the
  // function that fills a submenu. An entry uses one of the last two and passes nullptr for the
  // other.
  InputMenuRegistry::add({"Open Call Manager", isCall, [](const std::string&) {
                            call::openCallManager();
                          }, nullptr});
  // Applies only during a connection. The settings are tested before `connected` is read, because
  // an input may have none.
  InputMenuRegistry::add({"Disconnect",
                          [](const InputState& input) {
                            return isCall(input) && input.source.call && input.source.call->connected;
                          },
                          [](const std::string& key) { call::hangupCall(key); }, nullptr});
  InputMenuRegistry::add(
      {"Reconnect", isCall,
       [&functions](const std::string& key) { run(functions, "VideoCallReconnect", key); },
       nullptr});
  // The key is captured by value in the inner lambda, because the choice is made after the fill
  // function has returned.
  InputMenuRegistry::add(
      {"Video Source", isCall, nullptr, [&functions](QMenu& menu, const std::string& key) {
         addChoices(menu, {"Output 1", "Output 2", "Output 3", "Output 4", "None"},
                    QString::fromStdString(settingsOf(key).videoSource),
                    [&functions, key](const QString& v) {
                      run(functions, "VideoCallVideoSource", key, v.toStdString());
                    });
       }});
  InputMenuRegistry::add(
      {"Audio Source", isCall, nullptr, [&functions](QMenu& menu, const std::string& key) {
         addChoices(menu,
                    {"Master", "Headphones", "Bus A", "Bus B", "Bus C", "Bus D", "Bus E", "Bus F",
                     "Bus G"},
                    QString::fromStdString(settingsOf(key).audioSource),
                    [&functions, key](const QString& v) {
                      // The function gets the name without spaces, so "Bus A" is sent as "BusA".
                      // The copy is needed because remove() changes the string in place and `v` is
                      // const.
                      run(functions, "VideoCallAudioSource", key, QString(v).remove(' ').toStdString());
                    });
       }});
  // This list has no 0, so unlike the guest's bandwidth the return video offers no "Auto".
  InputMenuRegistry::add({"Return Video Bandwidth (To Guest)", isCall, nullptr,
                          [](QMenu& menu, const std::string& key) {
                            kbpsChoices(menu, key, &CallSource::returnKbps,
                                        {150, 300, 500, 800, 1200, 1500, 2000, 3000},
                                        settingsOf(key).returnKbps);
                          }});
  // The direct-only switch is never available, so it is not offered.
  InputMenuRegistry::add({"Advanced Settings", isCall, nullptr, [](QMenu& menu, const std::string& key) {
                            QMenu* remote = menu.addMenu(QStringLiteral("Remote Guest Video Bandwidth"));
                            kbpsChoices(*remote, key, &CallSource::guestKbps,
                                        {0, 300, 500, 800, 1200, 1500, 2000, 3000, 4000},
                                        settingsOf(key).guestKbps);
                          }});
}

void shutdownUi() {
  if (call::CallManagerWindow* w = call::CallManagerWindow::current()) w->close();
}

}  // namespace brv::call
