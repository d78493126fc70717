// The replay functions: one handler that claims every name beginning with
// "Replay" and turns the call into engine operations.
#include <QDateTime>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>

#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "engine/params.h"
#include "show/replay/camera_recorder.h"
#include "show/replay/replay_engine.h"
#include "show/replay/replay_function_ops.h"
#include "state/api_error.h"

namespace brv {

namespace replayfn {

namespace {

// Also true for empty text, where the search finds nothing either.
bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

double number(const std::string& text, double fallback) {
  if (blank(text)) return fallback;
  if (const std::optional<double> v = readNumberValue(text)) return *v;
  throw ApiError("Value is not a number: " + text);
}

double numberOr(const std::string& text, double fallback) {
  return readNumberValue(text).value_or(fallback);
}

int integer(const std::string& text, int fallback) {
  const double v = number(text, fallback);
  // Tested before the cast, because converting a double that does not fit into an int is
  // undefined. The cast itself drops the fraction, so "-2.7" gives -2.
  if (v >= 2147483647.0 || v <= -2147483648.0) return fallback;
  return static_cast<int>(v);
}

std::vector<int> idList(const std::string& text) {
  std::vector<int> ids;
  std::size_t start = 0;
  // "<=" lets the empty piece after a trailing comma, or an empty text, be read once and dropped:
  // "3,x,7," gives 3 and 7.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string piece =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // A whole integer: "2x" or "0x10" is no id, not 2 or 0.
    const std::optional<double> v = readNumberValue(piece, false);
    // The range is tested before the cast. The search for a point or an exponent also leaves out
    // "1.0" and "1e3", whose values are whole but which are not written as integers.
    if (v && *v == std::trunc(*v) && *v >= INT32_MIN && *v <= INT32_MAX &&
        piece.find_first_of(".eE") == std::string::npos)
      ids.push_back(static_cast<int>(*v));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return ids;
}

}  // namespace replayfn

namespace {

// rfind with position 0 can match at the start only, so the rest of the string is not searched.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// False says that the name is not a replay function, or that nothing here knows it. A missing
// input throws for every claimed name, so the code behind this check, extension handlers included,
// can use cfg() without testing it.
bool ReplayEngine::handle(const std::string& name, const FunctionCall& call) {
  if (!startsWith(name, "Replay") && name != "SetRateSlowMotion") return false;
  if (!cfg()) throw ApiError("No Instant Replay input");
  return handleNamed(name, call);
}

// For callers that expect the function to exist: the false of handle becomes an error.
void ReplayEngine::run(const std::string& name, const FunctionCall& call) {
  if (!handle(name, call)) throw ApiError("Function not found: " + name);
}

// Tries the name in a fixed order: extension handlers, camera selection, event playback with its
// output forms, then the long chain of exact names. The first match wins, so an extension can take
// over a name that is also handled below.
bool ReplayEngine::handleNamed(const std::string& name, const FunctionCall& call) {
  using namespace replayfn;
  const std::string value = call.get("Value");
  std::string channelParam = call.get("Channel");
  // "Current" is treated like a call without a channel, so targets picks the channels itself.
  if (channelParam == "Current") channelParam.clear();
  const std::vector<int> ts = targets(channelParam);

  // Puts the channels at the end of their recording before live is switched off, so that playback
  // goes on from the newest picture. Outside live it does nothing and the positions stay.
  auto leaveLive = [&] {
    if (!live()) return;
    for (int i : ts) channels[i].position = recordedEnd(channels[i].camera);
    setLive(false);
  };
  auto toRecordedEnd = [&] {
    for (int i : ts) channels[i].position = recordedEnd(channels[i].camera);
  };
  // Follows the order of the event list, not the order in which events were selected.
  auto selectedEvents = [&] {
    std::vector<ReplayEvent*> out;
    for (ReplayEvent* e : listEvents(-1))
      if (selectedIds.count(e->id)) out.push_back(e);
    return out;
  };
  // Extension functions (import, export, editing) come first.
  if (const auto& ops = replayFunctionOps(); !ops.empty())
    for (const auto& op : ops)
      if (op(*this, name, call)) return true;

  // The whole name must match, so camera 17 is not taken as camera 1. "ReplayACamera12" sets
  // channel A to slot 11, while "ReplayCamera12" sets every targeted channel. Static, so the
  // pattern is compiled once.
  static const std::regex cameraPattern("Replay([A-D]?)Camera(1[0-6]|[1-9])");
  std::smatch m;
  if (std::regex_match(name, m, cameraPattern)) {
    const int slot = std::stoi(m[2].str()) - 1;
    const std::string letter = m[1].str();
    if (letter.empty())
      for (int i : ts) setCamera(i, slot);
    else if (letter == "A")
      setCamera(0, slot);
    else if (letter == "B")
      setCamera(1, slot);
    return true;
  }
  // Event playback, with the "ToOutput" forms.
  std::string base = name;
  // Without the suffix the setting decides whether playback goes to the output; with it the answer
  // is yes whatever the setting. "ReplayPlayLastEventToOutput" becomes the base
  // "ReplayPlayLastEvent" with toProgram true.
  bool toProgram = cfg()->autoTransition;
  if (name.size() > 8 && name.compare(name.size() - 8, 8, "ToOutput") == 0) {
    base = name.substr(0, name.size() - 8);
    toProgram = true;
  }
  if (base == "ReplayPlayLastEvent") {
    playLastEvent(toProgram);
    return true;
  }
  if (base == "ReplayPlaySelectedEvent") {
    std::vector<int> ids;
    for (ReplayEvent* e : selectedEvents()) ids.push_back(e->id);
    playEvents(ids, toProgram, true);
    return true;
  }
  if (base == "ReplayPlayAllEvents") {
    std::vector<int> ids;
    for (ReplayEvent* e : listEvents(-1)) ids.push_back(e->id);
    playEvents(ids, toProgram, true);
    return true;
  }
  if (base == "ReplayPlayEvent") {
    const auto list = listEvents(-1);
    // Counts back from the end of the list: of five events, 0 plays the fifth and 1 the fourth. A
    // number beyond the list plays nothing, yet the call counts as handled.
    const int k = integer(value, 0);
    if (k >= 0 && k < static_cast<int>(list.size()))
      playEvents({list[list.size() - 1 - static_cast<std::size_t>(k)]->id}, toProgram, true);
    return true;
  }
  if (base == "ReplayPlayEventsByID") {
    playEvents(idList(value), toProgram, true);
    return true;
  }
  // Only the playback names above take the suffix; any other name that ends in "ToOutput" is
  // turned down here.
  if (base != name) return false;

  if (name == "ReplayMarkIn" || name == "ReplayMarkInRecorded" || name == "ReplayMarkInLive") {
    markIn();
  } else if (name == "ReplayMarkInRecordedNow") {
    setLive(false);
    toRecordedEnd();
    markIn();
  } else if (name == "ReplayMarkOut") {
    markOut();
  } else if (name == "ReplayMarkCancel") {
    // Takes back a mark that still waits for its out point by deleting the event that the in point
    // created. Without a pending mark the call does nothing.
    if (markPending) {
      markPending = false;
      const int id = markInId;
      editCfg(
          [id](ReplaySource& r) {
            std::erase_if(r.events, [id](const ReplayEvent& e) { return e.id == id; });
          },
          true);
    }
  } else if (name == "ReplayMarkInOut" || name == "ReplayMarkInOutLive") {
    markInOut(number(value, 5), false);
  } else if (name == "ReplayMarkInOutRecorded") {
    markInOut(number(value, 5), true);
  } else if (name == "ReplayMarkInOutLiveFuture") {
    // Starts at the later of the recorded end and the clock, so the event covers footage still to
    // come. Value is in seconds, and a blank one gives 5, thus 5000 ms.
    const double start = std::max(recordedEnd(-1), nowMs());
    addEvent(start, start + number(value, 5) * 1000, -1);
  } else if (name == "ReplayPlay" || name == "ReplayPlayForward" ||
             name == "ReplayPlayBackward") {
    // Has to run before the channels change, since it moves their positions when the engine is
    // live.
    leaveLive();
    for (int i : ts) {
      channels[i].playing = true;
      if (name == "ReplayPlayForward") channels[i].direction = 1;
      if (name == "ReplayPlayBackward") channels[i].direction = -1;
    }
    Q_EMIT changed();
  } else if (name == "ReplayPause") {
    leaveLive();
    for (int i : ts) channels[i].playing = false;
    Q_EMIT changed();
  } else if (name == "ReplayPlayPause") {
    playPause();
  } else if (name == "ReplayChangeDirection" || name == "ReplaySetDirectionForward" ||
             name == "ReplaySetDirectionBackward") {
    for (int i : ts)
      channels[i].direction = name == "ReplayChangeDirection" ? -channels[i].direction
                              : name == "ReplaySetDirectionForward" ? 1
                                                                    : -1;
    Q_EMIT changed();
  } else if (name == "ReplayLive") {
    setLive(true);
  } else if (name == "ReplayRecorded") {
    toRecordedEnd();
    setLive(false);
  } else if (name == "ReplayLiveToggle") {
    if (live()) {
      toRecordedEnd();
      setLive(false);
    } else {
      setLive(true);
    }
  } else if (name == "ReplayJumpToNow") {
    setLive(false);
    toRecordedEnd();
    Q_EMIT positionChanged();
  } else if (name == "ReplaySetSpeed" || name == "SetRateSlowMotion") {
    setSpeed(number(value, 1.0));
  } else if (name == "ReplayChangeSpeed") {
    // Value is added to the current speed: at 1.0, "-0.25" gives 0.75, and a blank Value changes
    // nothing.
    setSpeed(speed() + number(value, 0));
  } else if (name == "ReplayFastForward" || name == "ReplayFastBackward") {
    leaveLive();
    for (int i : ts) {
      channels[i].playing = true;
      channels[i].direction = name == "ReplayFastForward" ? 1 : -1;
    }
    // A blank Value gives double speed, and a slower one is raised to normal: 0.5 becomes 1.
    setSpeed(std::max(number(value, 2), 1.0));
  } else if (name == "ReplayJumpFrames") {
    const int n = integer(value, 1);  // read first: a refused count changes nothing
    if (live()) setLive(false);
    for (int i : ts) {
      channels[i].playing = false;
      if (const auto rec = recorder(channels[i].camera)) {
        // Signed, so that stepping back past the first frame gives a negative number and does not
        // wrap. With 10 frames at or before the position, a step of 1 asks for number 10 and a
        // step of -1 for number 8. If no such frame exists the position stays, though the channel
        // has stopped.
        const auto k = static_cast<std::ptrdiff_t>(rec->countAtOrBefore(channels[i].position));
        if (const auto e = rec->entryByNumber(k + n - 1)) channels[i].position = e->time;
      }
    }
    Q_EMIT positionChanged();
  } else if (name == "ReplayJumpFramesFastOn" || name == "ReplayJumpFramesFastOff") {
  } else if (name == "ReplayJumpToSelectedInPoint" || name == "ReplayJumpToSelectedOutPoint") {
    const auto sel = selectedEvents();
    if (!sel.empty())
      seek(name.find("InPoint") != std::string::npos ? sel.front()->inPoint
                                                     : sel.front()->outPoint);
  } else if (name == "ReplaySetTimecode") {
    // A moment that does not read is refused, quoted, rather than answered
    // as a seek that never happened.
    const QDateTime t =
        QDateTime::fromString(QString::fromStdString(value).trimmed(), Qt::ISODateWithMs);
    if (!t.isValid())
      throw ApiError("Value is not a date and time (yyyy-MM-ddThh:mm:ss.zzz): " + value);
    // Text without a zone is read by Qt as local time; the seek gets milliseconds since the epoch.
    seek(static_cast<double>(t.toMSecsSinceEpoch()));
  } else if (name == "ReplaySetChannelAToBTimecode" ||
             name == "ReplaySetChannelAToBTimecodeAndCamera") {
    channels[1].position = channels[0].position;
    if (name.find("Camera") != std::string::npos) setCamera(1, channels[0].camera);
  } else if (name == "ReplaySetChannelBToATimecode" ||
             name == "ReplaySetChannelBToATimecodeAndCamera") {
    channels[0].position = channels[1].position;
    if (name.find("Camera") != std::string::npos) setCamera(0, channels[1].camera);
  } else if (name == "ReplaySwapChannels") {
    // The channels change places as a whole, clip and queue included; the cameras stored in the
    // configuration are swapped to match.
    std::swap(channels[0], channels[1]);
    editCfg([](ReplaySource& r) { std::swap(r.cameraA, r.cameraB); }, false);
  } else if (name == "ReplaySelectChannelA") {
    setMode("A");
  } else if (name == "ReplaySelectChannelB") {
    setMode("B");
  } else if (name == "ReplaySelectChannelAB") {
    setMode("AB");
  } else if (name == "ReplayStopEvents") {
    stopEvents(false);
  } else if (name == "ReplayPlayNext") {
    Channel& ch = channels[ts.front()];
    // The clip is copied before pop_front destroys it. With an empty queue the current clip starts
    // again from its beginning.
    if (!ch.queue.empty()) {
      const Clip next = ch.queue.front();
      ch.queue.pop_front();
      startClip(ts.front(), next);
    } else if (ch.clip) {
      startClip(ts.front(), *ch.clip);
    }
  } else if (name == "ReplayPlayPrevious") {
    if (channels[ts.front()].clip) startClip(ts.front(), *channels[ts.front()].clip);
  } else if (name == "ReplaySelectFirstEvent" || name == "ReplaySelectLastEvent" ||
             name == "ReplaySelectNextEvent" || name == "ReplaySelectPreviousEvent" ||
             name == "ReplayScrollSelectedEvent") {
    const auto list = listEvents(-1);
    if (!list.empty()) {
      const int n = static_cast<int>(list.size());
      // Stays -1 without a selection, so "next" goes to the first event; "previous" then gives -2,
      // which the clamp below also turns into the first.
      int c = -1;
      for (int i = 0; i < n && c < 0; ++i)
        if (selectedIds.count(list[i]->id)) c = i;
      // Computed as long long because a large Value added to the index could overflow an int. The
      // clamp stops at the ends without wrapping round: on the last of four events "next" stays at
      // index 3.
      long long place = name == "ReplaySelectFirstEvent"  ? 0
                        : name == "ReplaySelectLastEvent" ? n - 1
                        : name == "ReplaySelectNextEvent" ? c + 1
                        : name == "ReplaySelectPreviousEvent"
                            ? c - 1
                            : static_cast<long long>(c) + integer(value, 1);
      place = std::clamp<long long>(place, 0, n - 1);
      const ReplayEvent* e = list[static_cast<std::size_t>(place)];
      // Replaces a multiple selection with this one event.
      selectedIds = {e->id};
      seek(e->inPoint);
      Q_EMIT changed();
    }
  } else if (name == "ReplaySelectAllEvents") {
    selectedIds.clear();
    for (ReplayEvent* e : listEvents(-1)) selectedIds.insert(e->id);
    Q_EMIT changed();
  } else if (name == "ReplayStartRecording") {
    setRecording(true);
  } else if (name == "ReplayStopRecording") {
    setRecording(false);
  } else if (name == "ReplayStartStopRecording") {
    setRecording(!recordingActive);
  } else if (name == "ReplayQuadModeOn" || name == "ReplayQuadModeOff" ||
             name == "ReplayToggleQuadMode") {
    editCfg(
        [&](ReplaySource& r) {
          r.quad = name == "ReplayQuadModeOn" ? true : name == "ReplayQuadModeOff" ? false : !r.quad;
        },
        false);
  } else if (name == "ReplayShowHide") {
    // Opened from the event loop, after this call has returned, so the dialog does not hold up
    // whoever called the function.
    QTimer::singleShot(0, [] { DialogRegistry::open("replayShowHide"); });
  } else {
    // No name matched; run turns this into "Function not found".
    return false;
  }
  return true;
}

}  // namespace brv
