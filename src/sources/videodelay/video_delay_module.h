// The module "videodelay": the named functions that start and stop a video
// delay input's recording and save the last seconds of its ring as a movie
// file, optionally added to a "List" input.
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace brv {
class Compositor;
struct ModuleContext;
}

namespace brv::videodelay {

// How the user is told: an error box (text, title) and a toast (text,
// milliseconds). Set by the module's ui module; empty ones log.
struct Notices {
  std::function<void(const QString&, const QString&)> error;
  std::function<void(const QString&, int)> toast;
};
void setNotices(Notices notices);

// Where saved clips take their frames: the number of frames a ring holds
// and `count` frames from `back` before the newest towards it. The
// compositor's rings unless replaced (tests). Called off the GUI thread.
struct RingReader {
  std::function<int(const std::string& key)> count;
  std::function<std::vector<QImage>(const std::string& key, int back, int count)> frames;
};
void setRingReader(RingReader reader);
// Reads the rings of the compositor the function gives (null: none).
RingReader compositorRingReader(std::function<Compositor*()> compositor);

// True while a clip of the input is being saved.
bool videoDelaySaving(const std::string& inputKey);

void init(ModuleContext& context);
// Waits for the writers still running and forgets every saver.
void shutdown();

}  // namespace brv::videodelay
