/*
 * Starts and stops test outputs from a JSON Value, and turns a frame rate into a fraction. A start
 * checks the size and url before it calls createSession, so a bad Value throws with no session
 * made; the entry that comes back is then filled with what was asked for.
 */
#include "outputs/manager/test_output.h"
#include "state/json_reader.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "outputs/manager/outputs.h"
#include "state/api_error.h"

namespace brv {

void fpsRational(double fps, int* num, int* den) {
  // 29.97 x 1.001 is 29.99997, close enough to 30 to give 30000/1001. The second test keeps low
  // whole rates whole: 5 x 1.001 is 5.005, also within 0.01, yet 5 stays 5/1.
  const double ntsc = fps * 1.001;
  if (std::fabs(ntsc - std::round(ntsc)) < 0.01 && std::fabs(fps - std::round(fps)) > 0.01) {
    *num = static_cast<int>(std::round(ntsc)) * 1000;
    *den = 1001;
  } else {
    *num = std::max(1, static_cast<int>(std::round(fps)));
    *den = 1;
  }
}

bool handleTestOutput(Outputs& outputs, const std::string& name, const FunctionCall& call, double fps) {
  if (name == "__StopTestOutput") {
    // With no test output present the loop does nothing and the call still counts as handled.
    for (const auto& e : outputs.entriesOf("test")) outputs.stopEntry(e);
    return true;
  }
  if (name != "__StartTestOutput") return false;
  const nlohmann::json value = brv::readJson(call.value());
  if (!value.is_object()) throw ApiError("__StartTestOutput needs a JSON object as Value");
  // A key that is missing or holds something other than a string takes the fallback.
  auto text = [&](const char* key, const char* fallback) {
    auto it = value.find(key);
    return it != value.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
  };
  enc::VideoSpec video;
  if (std::sscanf(text("size", "1920x1080").c_str(), "%dx%d", &video.width, &video.height) != 2 || video.width < 2 ||
      video.height < 2)
    throw ApiError("__StartTestOutput: bad size " + text("size", ""));
  video.codec = text("codec", "h264");
  fpsRational(fps, &video.fpsNum, &video.fpsDen);
  enc::SinkSpec sink;
  sink.url = text("url", "");
  sink.format = text("format", "mp4");
  sink.target = sink.url;
  // A url with "://" is a network target; anything else is taken as a file path and also stored in
  // the entry's file.
  sink.network = sink.url.find("://") != std::string::npos;
  if (sink.url.empty()) throw ApiError("__StartTestOutput needs a url");
  enc::AudioSpec audio;
  const std::string viewName = text("view", "Output");
  const int index = static_cast<int>(outputs.entriesOf("test").size());
  auto entry = outputs.createSession("test", index, "Test Output " + std::to_string(index + 1), video, audio, "Master",
                                     outputs.viewKind(viewName, 0), {sink});
  entry->viewName = viewName;
  entry->source = viewName;
  entry->target = sink.url;
  if (!sink.network) entry->file = sink.url;
  entry->resolution = std::to_string(video.width) + "x" + std::to_string(video.height);
  entry->codec = video.codec;
  return true;
}

}  // namespace brv
