#include <gtest/gtest.h>

#include "app/store.h"
#include "call/call_functions.h"
#include "call/call_module.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/function_call.h"
#include "state/input_state.h"

namespace brv::call {
namespace {

TEST(CallFunctions, ReturnSoundAndPictureValues) {
  const std::pair<const char*, const char*> sounds[] = {
      {"BusA", "Bus A"},    {"bus g", "Bus G"},   {"BUSG", "Bus G"}, {"bus h", "Master"},
      {"bus", "Master"},    {"Headphones", "Headphones"}, {"head", "Headphones"},
      {"", "Master"},       {"Master", "Master"}, {"none", "Master"}};
  for (const auto& [value, want] : sounds) EXPECT_EQ(returnSoundOf(value), want) << value;
  const std::pair<const char*, const char*> pictures[] = {
      {"Output 3", "Output 3"}, {"3", "Output 3"},    {"5", "Output 1"},
      {"", "Output 1"},         {"Output 12", "Output 1"}, {"None", "None"},
      {"no none here", "None"}, {"Output 4", "Output 4"}};
  for (const auto& [value, want] : pictures) EXPECT_EQ(returnPictureOf(value), want) << value;
}

TEST(CallFunctions, TheModuleRunsTheFourNames) {
  Store::get().production = ProductionState();
  Store::get().settings = AppSettings();
  Store::get().settings.web.callPort = 0;  // any free port
  Store::get().settings.web.callCloud = false;
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  modules.start({{"call", &call::init, &call::shutdown}}, context);
  InputState in;
  in.key = "cam";
  in.title = "Camera";
  in.type = "Colour";  // the functions do not check the type
  Store::get().production.inputs.push_back(in);
  Store::get().renumber();

  engine.functions().execute(makeCall("VideoCallAudioSource", "Camera", "bus g"));
  const CallSource& made = *Store::get().input("cam")->source.call;
  EXPECT_EQ(made.audioSource, "Bus G");
  EXPECT_EQ(made.videoSource, "Output 1");
  EXPECT_EQ(made.tab, "Host a Call");
  engine.functions().execute(makeCall("VideoCallVideoSource", "Camera", "None"));
  EXPECT_EQ(Store::get().input("cam")->source.call->videoSource, "None");
  // Connecting an input without a call to dial or a guest to ask changes
  // nothing and says so; a call to dial is dialled; an unknown input fails
  // while the service runs.
  InputState host;
  host.key = "host";
  host.title = "Guest";
  host.type = "VideoCall";
  InputState client = host;
  client.key = "client";
  client.title = "Far";
  client.source.call = CallSource{};
  client.source.call->tab = "Connect to Call";
  Store::get().production.inputs.push_back(host);
  Store::get().production.inputs.push_back(client);
  Store::get().renumber();
  const std::pair<const char*, const char*> connects[] = {
      {"Camera", "Nothing changed: Input 1 (Camera) is not a video call"},
      {"Guest", "Nothing changed: Input 2 (Guest) has no guest connected"},
      {"Far", ""}};
  for (const auto& [input, answer] : connects)
    for (const char* name : {"VideoCallConnect", "VideoCallReconnect"})
      EXPECT_EQ(engine.functions().execute(makeCall(name, input)), answer) << name << " " << input;
  EXPECT_THROW(engine.functions().execute(makeCall("VideoCallConnect", "Nothing")), std::exception);
  EXPECT_THROW(engine.functions().execute(makeCall("VideoCallAudioSource", "Nothing", "BusA")),
               std::exception);
  modules.stop();
  // Without the service a connect request succeeds and does nothing; one
  // to an input that is not there is refused all the same.
  EXPECT_EQ(engine.functions().execute(makeCall("VideoCallConnect", "Far")),
            "Nothing changed: the video call service is not running");
  EXPECT_THROW(engine.functions().execute(makeCall("VideoCallConnect", "Nothing")), std::exception);
}

}  // namespace
}  // namespace brv::call
