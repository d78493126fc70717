// The source of a Clock input: its run state (running, value, the moment
// the value was taken) for countdowns and stopwatches, the zero events, the
// run object kept in the params so a running clock survives a preset, and
// the redraw decision that publishes a frame only when what is shown
// changes.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "sources/generators/clock_face.h"
#include "sources/generators/gen_source.h"

namespace brv::gen {

class ClockSource : public GenSource {
 public:
  explicit ClockSource(const InputState& input);
  ~ClockSource() override;

  void play() override;
  void pause() override;
  void restart() override;

  // Writes the run object and the state text into the store (GUI thread).
  void persist();
  // The input's params completed with the clock's defaults (GUI thread).
  json clockParams() const;
  void startClock();
  void pauseClock();
  void resetClock();
  // The reading as a face; `live` only for the render thread, which fires
  // the zero events.
  ClockFace currentFace(const json& params, bool live);
  bool isRunning() const;

  // The bodies of "ClockSet" and "ClockAdd".
  void setClock(const std::string& value);
  void addClock(double seconds);

  // Run state (guarded by `mutex`).
  mutable std::mutex mutex;
  bool running = false;
  double value = 0;
  double anchor = 0;
  bool countsDown = false;
  bool zeroReached = false;
  double zeroAt = 0;
  double lastRemaining = 0;

 protected:
  bool needsFrame(const json& params, std::int64_t frame, bool changed, double t) override;
  bool render(QImage& image, const json& params, std::int64_t frame, bool changed,
              double t) override;
  void paramsChanged(const json& oldParams, const json& newParams) override;

 private:
  double readingLocked(double now) const;

  ClockFace lastFace;
  std::string lastSignature;
};

// The live clocks by input key (GUI thread).
std::map<std::string, ClockSource*>& clockRegistry();
ClockSource* findClock(const std::string& key);

}  // namespace brv::gen
