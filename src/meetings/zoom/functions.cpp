// The six Zoom functions. While no plug-in is installed the meeting
// functions answer "Zoom Plugin for Brivane is not installed".
#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "meetings/zoom/zoom.h"
#include "meetings/zoom/zoom_module.h"
#include "state/api_error.h"

namespace brv::zoom {

namespace {

// Throws instead of returning a result, so a handler that calls it first does nothing else when
// the plug-in is absent.
void needPlugin() {
  if (!pluginCaps().installed) throw ApiError("Zoom Plugin for Brivane is not installed");
}

FunctionDef def(const char* name, const char* category, const char* help,
                std::vector<std::string> parameters, FunctionHandler handler) {
  FunctionDef d;
  d.name = name;
  d.category = category;
  d.help = help;
  d.parameters = std::move(parameters);
  d.owner = "zoom";
  d.handler = std::move(handler);
  return d;
}

}  // namespace

// Falls back to the first Zoom input when the call resolves to nothing or to an input of another
// type. Throws when there is no Zoom input, so a returned key comes from an existing one.
std::string targetInput(const FunctionCall& call) {
  if (const InputState* input = std::as_const(Store::get()).resolve(call.input()))
    if (input->type == "Zoom") return input->key;
  const std::vector<std::string> keys = zoomInputKeys();
  if (keys.empty()) throw ApiError("No Zoom input");
  return keys.front();
}

std::vector<FunctionDef> functionDefs() {
  // Built apart from the list because def has no argument for secretValue, which must be set
  // before join is copied into the result.
  FunctionDef join =
      def("ZoomJoinMeeting", "Input", "Join the Zoom meeting given as MeetingID,Password.",
          {"Input", "Value"}, [](Engine&, const CallArgs& a) {
            needPlugin();
            const std::string key = targetInput(a.call);
            const std::string value = a.value;
            // Only the first comma splits, so "123456789,a,b" gives the password "a,b". Without a
            // comma, find returns npos and substr takes the whole value as the number.
            const std::size_t comma = value.find(',');
            const std::string digits = digitsOf(value.substr(0, comma));
            if (digits.size() < 9 || digits.size() > 11)
              throw ApiError("Value must be MeetingID,Password (a 9 to 11 digit meeting number)");
            // Starts from the input's present setup, so fields not assigned below keep their
            // values. A bad number has already thrown here and leaves the setup unsaved.
            MeetingSetup setup = setupOf(key);
            setup.type = "Join";
            setup.id = digits;
            setup.password = comma == std::string::npos ? std::string() : value.substr(comma + 1);
            saveSetup(setup, true);
          });
  join.secretValue = true;  // the passcode
  // Only ZoomManagerShowHide skips needPlugin, so its dialog is requested without a plug-in as
  // well.
  return {
      join,
      def("ZoomLeaveMeeting", "Input", "Leave the Zoom meeting of the Zoom inputs.", {},
          [](Engine&, const CallArgs&) {
            needPlugin();
            leaveMeeting();
          }),
      def("ZoomMuteSelf", "Input", "Mute Brivane in the Zoom meeting.", {},
          [](Engine&, const CallArgs&) {
            needPlugin();
            muteSelf(true);
          }),
      def("ZoomUnMuteSelf", "Input", "Unmute Brivane in the Zoom meeting.", {},
          [](Engine&, const CallArgs&) {
            needPlugin();
            muteSelf(false);
          }),
      def("ZoomSelectParticipantByName", "Input", "Show the named participant on the Zoom input.",
          {"Input", "Value"},
          [](Engine&, const CallArgs& a) {
            // Checked before targetInput, so a missing plug-in is reported ahead of a missing Zoom
            // input.
            needPlugin();
            selectParticipant(targetInput(a.call), a.value);
          }),
      def("ZoomManagerShowHide", "General", "Show or hide the Zoom Manager.", {},
          [](Engine&, const CallArgs&) { DialogRegistry::open(QStringLiteral("zoomManager")); }),
  };
}

}  // namespace brv::zoom
