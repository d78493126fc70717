// Playback control of the inputs: play, pause, restart, seek, loop, rate
// and item selection, applied to the stored input and to its live source.
// A virtual copy is redirected to the input it copies (one step, so copies
// naming each other in a cycle cannot recurse). Plain playback leaves the
// production saved; loop, rate and item selection mark it unsaved.
//
// GUI thread only; none of the operations throws.
#pragma once

#include <string>

namespace brv {

class InputChecks;
class Source;
class SourceManager;
class Store;

class Playback {
 public:
  Playback(Store& store, SourceManager& sources, InputChecks& checks);

  void play(const std::string& key);
  // Inputs of live types, and inputs whose source is live, cannot pause.
  void pause(const std::string& key);
  // Pauses when the input's own state is "Running", else plays.
  void playPause(const std::string& key);
  // Back to the in mark (or the start); "Completed" becomes "Paused".
  void restart(const std::string& key);
  // Selects an item; with a source of n > 0 items the index wraps.
  void selectIndex(const std::string& key, int index);
  void seek(const std::string& key, double positionMs);
  void setLoop(const std::string& key, bool on);
  void setRate(const std::string& key, double rate);
  void nextItem(const std::string& key);
  void previousItem(const std::string& key);

  // The input a virtual copy copies, else the key itself.
  std::string originOf(const std::string& key) const;
  // The live source of the input (its origin's for a virtual copy), or null.
  Source* source(const std::string& key) const;

  // True for the input types that can never pause.
  static bool livePauseRefused(const std::string& type);

 private:
  // The key an operation acts on: a virtual copy's origin when it exists.
  std::string target(const std::string& key) const;

  Store& store_;
  SourceManager& sources_;
  InputChecks& checks_;
};

}  // namespace brv
