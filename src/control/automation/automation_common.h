// What the automation features (Auto Director, Audio Ducking, Macros and
// the Signal Monitor) share: level conversions and texts, input labels,
// references to inputs that survive in other productions, running named
// functions as automation's own, the function names, and the one clock all
// automation timing reads. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "state/call_origin.h"
#include "state/function_call.h"

namespace brv {
class AudioEngine;
class Engine;
}  // namespace brv

namespace brv::automation {

// dB of a linear amplitude, never below -120 (-120 at or below 1e-6 and for
// NaN).
double toDb(double linear);
// Linear amplitude of a level in dB; 0 at or below -120.
double fromDb(double db);
// "-inf dB" at or below -119.5, else the level with `decimals` decimals.
QString fmtDb(double db, int decimals);

// The engine and audio engine the features act on; set by the modules,
// null in tests that do not need them.
void attach(Engine* engine, AudioEngine* audio);
Engine* engine();
AudioEngine* audioEngine();

// Pre-fader peak of an input's mixer strip (the larger channel, linear);
// 0 for an empty key, a key no input has, or no audio engine.
double preLevel(const std::string& key);
// The same reading without asking whether an input has the key (callers
// that checked it already).
double meterLevel(const std::string& key);

// The production's input keys in order, so that a step asks "does an input
// have this key" without walking the list every time. `refresh` takes them
// again when the store announced an edit since the last time, or the list
// moved or changed its length.
class InputKeySet {
 public:
  void refresh();
  bool has(const std::string& key) const;

 private:
  std::vector<std::string> keys_;  // sorted
  std::string first_, last_;       // the list's first and last keys
  std::uint64_t edits_ = ~std::uint64_t{0};
  const void* list_ = nullptr;
  std::size_t size_ = 0;
};

// Counts the store's production edits (run-time notices left out); GUI
// thread.
std::uint64_t productionEdits();

// "(none)" for an empty key, "(missing)" for a key no input has, else
// "<number> <title>".
QString inputLabel(const std::string& key);
bool inputExists(const std::string& key);
// Changes whenever an input is added, removed, moved, renumbered, re-keyed
// or retitled.
std::string inputsSignature();
// A reference that finds the input in another production: its title when
// no other input shares it, else its key; unresolvable references stay.
std::string portableRef(const std::string& reference);

// Runs a named function as automation's own (internalExec() is true
// meanwhile), with the origin of the item it belongs to; false with the
// message in `error` when it fails, telling in `refused` (when given)
// whether the failure was a refusal (of the rules for remote callers, the
// free-space floor, a bound).
bool runFunction(const FunctionCall& call, std::string* error = nullptr,
                 CallOrigin origin = CallOrigin::Local, bool* refused = nullptr);
bool internalExec();
// Every catalog name once, sorted without regard to case.
QStringList allFunctionNames();

// A switch's answer: "Nothing changed: <subject> is already on" (or off)
// when it left the feature as it was.
void answerSwitch(Engine& engine, bool switched, const std::string& subject, bool on);

// Milliseconds since the first call, monotonic.
double nowMs();
// Tests replace the clock; an empty function restores the real one.
void setClockForTests(std::function<double()> clock);
// The local time of day, "HH:mm:ss".
QString clockTime();

}  // namespace brv::automation
