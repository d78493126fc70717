// The module "videodelay": the named functions that start and stop a video
// delay input's recording and save the last seconds of its ring as a movie
// file, optionally added to a "List" input.
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <string>

namespace brv {
struct ModuleContext;
}

namespace brv::videodelay {

// How the user is told: an error box (text, title) and a toast (text,
// milliseconds). Set by the composition before `init`; empty ones log.
struct Notices {
  std::function<void(const QString&, const QString&)> error;
  std::function<void(const QString&, int)> toast;
};
void setNotices(Notices notices);

// Where saved clips take their frames: the number of frames a ring holds
// and frame `back` before the newest. The compositor's rings unless
// replaced (tests).
struct RingReader {
  std::function<int(const std::string& key)> count;
  std::function<QImage(const std::string& key, int back)> frame;
};
void setRingReader(RingReader reader);

// True while a clip of the input is being saved.
bool videoDelaySaving(const std::string& inputKey);

void init(ModuleContext& context);
// Waits for the writers still running and forgets every saver.
void shutdown();

}  // namespace brv::videodelay
