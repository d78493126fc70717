// The loudness functions' Values: presets by name, custom targets, sources,
// and the refusals that leave the settings as they were.
#include <nlohmann/json.hpp>

#include "app/module_ext.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "insight/insight_module.h"
#include "insight/loudness/loudness_config.h"
#include "insight/loudness/loudness_functions.h"
#include "insight/loudness/loudness_service.h"
#include "state/api_error.h"
#include "state/function_call.h"
#include "test_support.h"

namespace brv::insight {
namespace {

// The settings live in one process-wide Store, so each test starts from defaults instead of what
// an earlier test stored.
class LoudnessFunctions : public testing::Test {
 protected:
  void SetUp() override { Store::get().settings = AppSettings(); }
};

TEST_F(LoudnessFunctions, TargetsByPresetNameOrNumber) {
  // The rows run in order on the same settings, and the custom rows depend on that: a number
  // replaces the target but leaves the true-peak limit alone. The ATSC row sets -2, which the
  // three numbers after it still show; placed after the podcast row, "-18.5" would read -1. Preset
  // names match without regard to case or spaces.
  struct Row {
    const char* value;
    const char* preset;
    double target, tpLimit;
  } rows[] = {{"netflix", "Netflix", -27, -2},
              {"EBUR128", "EBU R128", -23, -1},
              {"podcast/apple", "Podcast / Apple", -16, -1},
              {"ATSC A/85", "ATSC A/85", -24, -2},
              {"-18.5", "Custom", -18.5, -2},  // keeps the limit of the row before
              {" -40 ", "Custom", -40, -2},
              {"0", "Custom", 0, -2}};
  for (const Row& r : rows) {
    setLoudnessTarget(r.value);
    const LoudnessConfig c = loudnessConfig();
    EXPECT_EQ(c.preset, r.preset) << r.value;
    EXPECT_EQ(c.target, r.target) << r.value;
    EXPECT_EQ(c.tpLimit, r.tpLimit) << r.value;
  }
}

TEST_F(LoudnessFunctions, BadTargetsFailAndChangeNothing) {
  // A preset other than the default, so a refusal that fell back to the defaults would show up as
  // a change too.
  setLoudnessTarget("Streaming");
  // A copy of the whole stored object, so a change to a field other than the target is caught as
  // well.
  const nlohmann::json before = settingsExt("loudness");
  // "-41" and "5" lie outside the range, and "Custom" is a label the settings report but not a
  // value they accept. "nan" compares false against both bounds, "-1e309" overflows a double, and
  // "-20 LUFS" and "-2,5" begin with a valid number but have text left over.
  for (const char* bad : {"-41", "5", "Custom", "nan", "-1e309", "abc", "", "inf", "-20 LUFS",
                          "-2,5", "0x10"}) {
    try {
      setLoudnessTarget(bad);
      // Reached only if the call returned; it records the failure and lets the remaining values
      // run.
      ADD_FAILURE() << "accepted " << bad;
    } catch (const ApiError& e) {
      EXPECT_STREQ(e.what(), "Value must be a target preset or a loudness between -40 and 0 LUFS");
    }
  }
  EXPECT_EQ(settingsExt("loudness"), before);
}

TEST_F(LoudnessFunctions, SourcesAreMeasuredAndStored) {
  LoudnessService service;  // stopped: the source changes without a tap
  setLoudnessSource(service, "bus c");
  EXPECT_EQ(service.source(), "BusC");
  EXPECT_EQ(loudnessConfig().source, "BusC");
  // "Bus H" is one letter past the last bus.
  for (const char* bad : {"Bus H", "../../etc", "Aux"}) {
    try {
      setLoudnessSource(service, bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const ApiError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("Unknown loudness source '") + bad + "' (Master, BusA .. BusG)");
    }
  }
  EXPECT_EQ(service.source(), "BusC");
  EXPECT_EQ(loudnessConfig().source, "BusC");
}

// The named functions: what leaves the meter as it was says so.
TEST_F(LoudnessFunctions, CallsThatLeaveTheMeterAsItWasSaySo) {
  Engine engine;
  static bool registered = false;
  if (!registered) {
    ModuleContext context{Store::get(), engine, engine.sourceTypes()};
    initLoudness(context);
    registered = true;
  }
  // The named functions act on this shared instance, not on one the test owns, so its state is set
  // by hand before the calls.
  LoudnessService& service = LoudnessService::get();
  service.stop();  // nothing is measured while the calls run
  service.reset();
  service.paused = false;
  setLoudnessSource(service, "Master");
  // The rows are a script: each answer depends on the state the earlier rows left. The first
  // LoudnessPause takes effect and answers with an empty string, the second finds the meter paused
  // and says so.
  const struct {
    const char* function;
    const char* value;
    const char* answer;
  } rows[] = {
      {"LoudnessReset", "",
       "Nothing changed: the loudness meter has measured nothing since it was reset"},
      {"LoudnessPause", "", ""},
      {"LoudnessPause", "", "Nothing changed: the loudness measurement is already paused"},
      {"LoudnessResume", "", ""},
      {"LoudnessResume", "", "Nothing changed: the loudness measurement is not paused"},
      {"LoudnessSetSource", "master",
       "Nothing changed: the loudness meter already measures Master"},
      {"LoudnessSetSource", "bus b", ""},
  };
  for (const auto& r : rows)
    EXPECT_EQ(engine.functions().execute(makeCall(r.function, "", r.value)), r.answer)
        << r.function;
  EXPECT_EQ(service.source(), "BusB");
  EXPECT_EQ(loudnessConfig().source, "BusB");
}

}  // namespace
}  // namespace brv::insight
