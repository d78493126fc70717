// What the plug-in tells the service, on the GUI thread: the greeting, the
// authorisation and the join, the meeting's states, participants, speaker,
// permission, chat and languages.
#include <QDateTime>
#include <QDebug>
#include <QTimer>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/switching/automation.h"
#include "meetings/zoom/account.h"
#include "meetings/zoom/service.h"

namespace brv::zoom {

using nlohmann::json;

namespace {

// A key of the expected type, else the default.
template <typename T>
T get(const json& m, const char* key, T fallback) {
  // T must be named for strings: a bare "" would make T a const char* and pick the integer branch.
  auto it = m.find(key);
  if (it == m.end()) return fallback;
  if constexpr (std::is_same_v<T, bool>) {
    return it->is_boolean() ? it->get<bool>() : fallback;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return it->is_string() ? it->get<std::string>() : fallback;
  } else {
    // Integers only: 1.0 and "1" both give the fallback.
    return it->is_number_integer() ? it->get<T>() : fallback;
  }
}

std::string lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, and the bytes of a UTF-8 text
  // can be negative as plain char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Participant participantFrom(const json& j) {
  Participant p;
  // An entry that is not an object still yields a Participant, with its default values.
  if (!j.is_object()) return p;
  // Read as 64 bits and then narrowed. A missing id becomes 0, which the "speaker" message uses
  // for nobody.
  p.id = static_cast<std::uint32_t>(get<std::int64_t>(j, "id", 0));
  p.name = get<std::string>(j, "name", "");
  p.host = get(j, "host", false);
  p.cohost = get(j, "cohost", false);
  p.me = get(j, "me", false);
  p.video = get(j, "video", false);
  // Someone counts as muted until the plug-in says otherwise, unlike the other flags, which
  // default to false.
  p.muted = get(j, "muted", true);
  p.share = get(j, "share", false);
  p.talking = get(j, "talking", false);
  p.hand = get(j, "hand", false);
  return p;
}

// The trigger hook may be unset; then nothing happens.
void fire(Engine& engine, const std::string& key, const char* trigger) {
  const auto& fireTrigger = switching::automation().fireTrigger;
  if (fireTrigger) fireTrigger(engine, key, trigger);
}

}  // namespace

void Service::addNote(const std::string& text) {
  // A note is a chat line with an empty sender, stamped with the current time in milliseconds.
  appendChat({QDateTime::currentMSecsSinceEpoch(), "", text, false, false});
}

// First half of a join: it gets the authorisation and hands it to the plug-in. The "authed" answer
// then leads handleMessage to sendJoin. A simulated meeting needs no account, so it sends a fixed
// word and skips fetchAuth.
void Service::startJoin() {
  if (simulating_) {
    sendJson({{"t", "auth"}, {"jwt", "simulator"}});
    return;
  }
  // The answer comes later. The copy lets the callback notice that generation_ has moved on, and
  // it then drops the answer, as it does when the join is no longer wanted.
  const std::uint64_t generation = generation_;
  fetchAuth(setup_, [this, generation](const JoinAuth& auth, const QString& error) {
    if (generation != generation_ || !joinWanted_) return;
    if (!error.isEmpty()) {
      fail(error.toStdString());
      return;
    }
    // Kept in members because sendJoin usually runs later, when "authed" arrives, and not from
    // this callback.
    joinToken_ = auth.zak.toStdString();
    recordingToken_ = auth.recToken.toStdString();
    if (!recordingToken_.empty())
      qInfo().noquote()
          << "Zoom: joining with the host's local recording token (no permission pop-up)";
    // A plug-in that is already authorised sends no second "authed" for this join, so the join
    // goes out at once with the new tokens.
    if (authed_) {
      sendJoin();
      return;
    }
    sendJson({{"t", "auth"}, {"jwt", auth.jwt.toStdString()}});
    // Gives the SDK 30 seconds to answer. The timer is not cancelled; it checks on firing whether
    // it still matters, so an "authed" in time, a dropped join or a new generation makes it do
    // nothing.
    QTimer::singleShot(30000, this, [this, generation] {
      if (generation == generation_ && joinWanted_ && !authed_)
        lost("the Zoom SDK did not answer the authorisation");
    });
  });
}

void Service::sendJoin() {
  sendJson(soundMessage(setup_));
  // The name actually sent is remembered. If the setup changes from "A" to "B" while the join is
  // under way, the "connected" state sees the difference and sends a rename.
  nameAtJoin_ = setup_.name.empty() ? std::string("Brivane") : setup_.name;
  sendJson({{"t", "join"},
            {"meeting", meetingNumber(setup_)},
            {"password", setup_.password},
            {"name", nameAtJoin_},
            {"zak", joinToken_},
            {"recToken", recordingToken_},
            {"host", setup_.type == "Host"},
            {"capture", setup_.capture},
            {"maxRes", setup_.resolution}});
}

// Acts on one message from the plug-in, chosen by its "t"; an unknown "t" is ignored. A join runs
// through "hello", startJoin, "authed", sendJoin and then "state". Keys are read through get, so a
// missing or mistyped one takes its default instead of throwing.
void Service::handleMessage(const json& m, std::uint64_t generation) {
  if (generation != generation_) return;
  const std::string t = get<std::string>(m, "t", "");
  if (t == "hello") {
    ready_ = true;
    // Read before the error test below, because a simulating plug-in may report an error and still
    // be used.
    status_.sim = get(m, "sim", false);
    status_.plugin = "ready";
    // A missing protocol number reads as 0 and is refused too. joinWanted_ is cleared before
    // lost() runs, so lost() finds no join pending.
    if (get<std::int64_t>(m, "protocol", 0) != 1) {
      joinWanted_ = false;
      lost("the Zoom plug-in speaks another protocol: update it");
      return;
    }
    if (m.contains("error") && !status_.sim) {
      joinWanted_ = false;
      fail(get<std::string>(m, "error", ""));
      stopPlugin();
      return;
    }
    sendJson({{"t", "hello"}, {"protocol", 1}});
    changed();
    // A join asked for before the plug-in was ready starts here.
    if (joinWanted_) startJoin();
  } else if (t == "authed") {
    if (get(m, "ok", false)) {
      authed_ = true;
      sendJoin();
    } else {
      joinWanted_ = false;
      fail("Zoom SDK authorisation failed: " + get<std::string>(m, "error", ""));
    }
  } else if (t == "state") {
    status_.state = get<std::string>(m, "state", "");
    status_.error = get<std::string>(m, "error", "");
    // Both the code and the text must match before the plug-in's own error is replaced.
    if (status_.state == "failed" && get<std::int64_t>(m, "code", 0) == 63 &&
        status_.error.find("need a Zoom login") != std::string::npos)
      status_.error = "Zoom has not approved Brivane for meetings of other accounts yet";
    // A key left out keeps its earlier value, so a later state without a topic does not blank the
    // one shown.
    if (m.contains("meeting")) status_.meeting = get<std::string>(m, "meeting", "");
    if (m.contains("topic")) status_.topic = get<std::string>(m, "topic", "");
    if (m.contains("host")) status_.host = get(m, "host", false);
    qInfo().noquote() << "Zoom: meeting" << QString::fromStdString(status_.state)
                      << QString::fromStdString(status_.error);
    if (status_.state == "connected") {
      // A successful connection starts the count of reconnects afresh.
      reconnects_ = 0;
      if (!setup_.name.empty() && setup_.name != nameAtJoin_)
        sendJson({{"t", "rename"}, {"name", setup_.name}});
      startReturn();
      addNote("Connected to " + (status_.topic.empty() ? status_.meeting : status_.topic));
    } else if (status_.state == "ended" || status_.state == "failed" || status_.state == "idle") {
      // Clearing this also disarms startJoin: an authorisation answer or a 30 second timer still
      // pending finds no join wanted and does nothing. The state "idle" cleans up like the other
      // two but leaves no note.
      joinWanted_ = false;
      participants_.clear();
      status_.permission = false;
      status_.permissionReason.clear();
      stopReturn();
      if (status_.state == "ended")
        addNote(status_.error.empty() ? "Disconnected" : status_.error);
      else if (status_.state == "failed")
        addNote("Cannot join: " + status_.error);
    }
    changed();
    refreshInputs();
  } else if (t == "users") {
    std::vector<Participant> list;
    if (m.contains("list") && m["list"].is_array())
      for (const json& entry : m["list"]) list.push_back(participantFrom(entry));
    // The own mute state comes from the list entry marked as me; without such an entry it stays as
    // it was.
    for (const Participant& p : list)
      if (p.me) status_.mutedSelf = p.muted;
    // People are matched by id, so a changed name is not told as one person leaving and another
    // joining.
    auto has = [](const std::vector<Participant>& in, std::uint32_t id) {
      for (const Participant& p : in)
        if (p.id == id) return true;
      return false;
    };
    // The first list after an empty one is taken silently; otherwise entering a meeting of 20
    // people would write a note for each of them. With a list already held, one new id gives one
    // "joined" note.
    if (!participants_.empty())
      for (const Participant& p : list)
        if (!p.me && !has(participants_, p.id)) addNote(p.name + " joined");
    // Compares the old list with the new one, so it has to run before the move below.
    for (const Participant& p : participants_)
      if (!p.me && !has(list, p.id)) addNote(p.name + " left");
    participants_ = std::move(list);
    changed();
    refreshInputs();
  } else if (t == "speaker") {
    // Only the first id counts. An empty or malformed list leaves 0, meaning nobody speaks.
    std::uint32_t id = 0;
    if (m.contains("ids") && m["ids"].is_array() && !m["ids"].empty() &&
        m["ids"][0].is_number_integer())
      id = m["ids"][0].get<std::uint32_t>();
    // The same speaker reported again fires no triggers a second time.
    if (id == speaker_) return;
    speaker_ = id;
    for (Participant& p : participants_) p.talking = p.id == id;
    changed();
    if (id == 0) return;
    // When the own user speaks, each Zoom input gets the Self trigger and the route triggers below
    // are skipped.
    for (const Participant& p : participants_) {
      if (p.id == id && p.me) {
        for (const std::string& key : zoomInputKeys())
          fire(engine_, key, "OnZoomActiveSpeakerSelf");
        return;
      }
    }
    for (const auto& [key, route] : routes_) {
      if (route.participant != id) continue;
      fire(engine_, key, "OnZoomActiveSpeaker");
      // The tally is computed again after the first trigger, which may itself have switched the
      // output, so the second trigger goes by the result.
      engine_.switcher().computeTally();
      if (engine_.switcher().programTally().count(engine_.inputList().originOf(key)))
        fire(engine_, key, "OnZoomActiveSpeakerWhileInOutput");
    }
  } else if (t == "perm") {
    // The grant is noted only on the change from not granted to granted; repeated grants stay
    // silent.
    const bool before = status_.permission;
    status_.permission = get(m, "granted", false);
    const std::string reason = get<std::string>(m, "reason", "");
    const std::string capture = lower(setup_.capture);
    if (status_.permission && !before) {
      addNote("The host gave Brivane " + capture + " permission");
    } else if (!status_.permission && reason != status_.permissionReason) {
      // A reason is noted once while it stays the same: "asked" twice in a row gives one note,
      // "asked" and then "denied" gives two.
      if (reason == "asked")
        addNote("Brivane asked the host for " + capture + " permission");
      else if (reason == "denied")
        addNote("The host denied the " + capture + " permission");
      else if (reason == "disabled")
        addNote(
            "Local recording is not allowed in this meeting: see Zoom Manager for where to switch "
            "it on");
    }
    // Emptied on a grant, so that the same reason is told again if the permission is lost later.
    status_.permissionReason = status_.permission ? std::string() : reason;
    changed();
    refreshInputs();
  } else if (t == "chat") {
    // A chat line without a time gets the time of its arrival.
    appendChat({get<std::int64_t>(m, "ms", QDateTime::currentMSecsSinceEpoch()),
                get<std::string>(m, "from", ""), get<std::string>(m, "text", ""), false,
                get(m, "private", false)});
  } else if (t == "langs") {
    // Each message replaces the whole list, so one without a valid list leaves no languages.
    languages_.clear();
    if (m.contains("list") && m["list"].is_array())
      for (const json& entry : m["list"])
        if (entry.is_string()) languages_.push_back(entry.get<std::string>());
    changed();
  } else if (t == "retsize") {
    onReturnSize(static_cast<int>(get<std::int64_t>(m, "w", 0)),
                 static_cast<int>(get<std::int64_t>(m, "h", 0)));
  } else if (t == "need") {
    onNeed(static_cast<std::uint32_t>(get<std::int64_t>(m, "stream", 0)),
           get<std::uint64_t>(m, "bytes", 0));
  } else if (t == "log") {
    qInfo().noquote() << "Zoom plug-in:" << QString::fromStdString(get<std::string>(m, "text", ""));
  }
}

}  // namespace brv::zoom
