#include "outputs/manager/stream_functions.h"

#include <QRegularExpression>
#include <algorithm>
#include <map>

#include "app/remote_notices.h"
#include "app/store.h"
#include "engine/params.h"
#include "outputs/enc/secrets.h"
#include "outputs/manager/outputs.h"
#include "outputs/stream/server_url_check.h"
#include "outputs/stream/stream_url.h"
#include "state/address_secret.h"
#include "state/api_error.h"

namespace brv {

std::optional<int> numericValue(const std::string& value) { return readWholeValue(value); }

const std::vector<std::pair<std::string, std::vector<std::string>>>& streamFunctions() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> list = {
      {"StartStreaming", {"Value"}},      {"StopStreaming", {"Value"}},      {"StartStopStreaming", {"Value"}},
      {"StartSRTOutput", {"Value"}},      {"StopSRTOutput", {"Value"}},      {"StartStopSRTOutput", {"Value"}},
      {"StartExternal", {}},              {"StopExternal", {}},              {"StartStopExternal", {}},
      {"StreamingSetKey", {"Value"}},     {"StreamingSetURL", {"Value"}},    {"StreamingSetUsername", {"Value"}},
      {"StreamingSetPassword", {"Value"}}};
  return list;
}

namespace {

bool anyOf(const std::vector<bool>& flags) { return std::find(flags.begin(), flags.end(), true) != flags.end(); }

// Why StopStreaming has nothing to stop; empty when a stream it names runs.
std::string noStreamToStop(const Outputs& o, std::optional<int> index) {
  if (index)
    return o.streamActive(*index) ? "" : "Stream " + std::to_string(*index + 1) + " is not running";
  const int count =
      std::max<int>(static_cast<int>(Store::get().production.outputStatus.streaming.size()), 5);
  for (int i = 0; i < count; ++i)
    if (o.streamActive(i)) return "";
  return "no stream is running";
}

// Why a start of stream slot `index` cannot act: the slot has no
// destination (it is "None", or past the list); empty when it has one.
std::string noStreamToStart(std::optional<int> index) {
  if (!index) return {};
  const auto& destinations = Store::get().production.streamingDestinations;
  if (*index < static_cast<int>(destinations.size()) &&
      destinations[static_cast<size_t>(*index)].destination != "None")
    return {};
  return "Stream " + std::to_string(*index + 1) +
         " has no destination: choose one in Streaming Settings (the gear beside Stream)";
}

// Why StopSRTOutput has nothing to stop; empty when an output it names runs.
std::string noSrtToStop(const Outputs& o, std::optional<int> index) {
  if (o.active("srt", index.value_or(-1))) return "";
  return index ? "SRT Output " + std::to_string(*index + 1) + " is not running"
               : "no SRT output is running";
}

std::map<int, std::string>& remoteAddresses() {
  static std::map<int, std::string> addresses;
  return addresses;
}

// The secrets of a destination leave with its host: a remote caller's
// address on another one gets a destination without them. Their
// references go too, so that the preset and the Last Preset the operator
// stored them in keep their items. Returns whether any was dropped.
bool dropSecretsOnNewHost(StreamDestination& d, const std::string& before) {
  if (out::secretsHost(before) == out::secretsHost(out::streamBaseUrl(d))) return false;
  const bool had = !d.key.empty() || !d.password.empty();
  d.key.clear();
  d.password.clear();
  d.keyRef.clear();
  d.passwordRef.clear();
  d.urlSecretRef.clear();
  return had;
}

QRegularExpressionMatch matchIndexed(const std::string& value) {
  static const QRegularExpression indexed(QStringLiteral("^(\\d+),(.*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
  return indexed.match(QString::fromStdString(value));
}

// What a destination's text is called in an answer.
std::string destinationField(const std::string& name) {
  if (name == "StreamingSetKey") return "stream key";
  if (name == "StreamingSetUsername") return "user name";
  if (name == "StreamingSetPassword") return "password";
  return "address";
}

void setDestinationText(const std::string& name, const std::string& value, CallOrigin origin,
                        std::string* reply, std::string* unchanged) {
  const auto m = matchIndexed(value);
  int index = 0;
  std::string text = value;
  if (m.hasMatch()) {
    // A number that does not fit an int fails the call rather than wrapping
    // round to another destination.
    bool ok = false;
    index = m.captured(1).toInt(&ok);
    // Five destinations at most: a number past them names none.
    if (!ok || index < 0 || index >= 5) throw ApiError("Streaming destination number out of range");
    text = m.captured(2).toStdString();
  }
  // Keys and passwords stay out of every log line that may quote them.
  if (name == "StreamingSetKey" || name == "StreamingSetPassword") enc::addSecret(text);
  // An address no stream can be sent to is refused as it is set, as the
  // Streaming Settings window refuses it.
  if (name == "StreamingSetURL")
    if (const std::string why = out::serverUrlRefusal(text); !why.empty()) throw ApiError(why);
  const auto set = [&](StreamDestination& d) {
    if (name == "StreamingSetKey")
      d.key = text;
    else if (name == "StreamingSetURL") {
      d.url = text;
      keepUrlSecret(d);
    } else if (name == "StreamingSetUsername")
      d.username = text;
    else
      d.password = text;
    if (d.destination == "None") d.destination = "Custom RTMP Server";
  };
  const auto& destinations = Store::get().production.streamingDestinations;
  // A destination left as it was is not written: the show stays saved
  // and the caller hears that nothing changed.
  const std::string stream = "Stream " + std::to_string(index + 1);
  if (index >= static_cast<int>(destinations.size())) {
    if (unchanged) *unchanged = "Nothing changed: " + stream + " has no destination";
    return;
  }
  StreamDestination trial = destinations[static_cast<size_t>(index)];
  set(trial);
  // The operator's own call of a remote caller's address makes it theirs.
  const bool adopts =
      name == "StreamingSetURL" && !origin.remote() && remoteAddresses().count(index) != 0;
  if (trial == destinations[static_cast<size_t>(index)] && !adopts) {
    if (unchanged)
      *unchanged = "Nothing changed: " + stream + "'s destination already has " +
                   (text.empty() ? "no " : "that ") + destinationField(name);
    return;
  }
  // The operator hears once of a remote caller's change of a destination.
  if (origin.remote()) {
    const StreamDestination& d = destinations[static_cast<size_t>(index)];
    const std::string& now = name == "StreamingSetKey"        ? d.key
                             : name == "StreamingSetUsername" ? d.username
                             : name == "StreamingSetPassword" ? d.password
                                                              : out::streamTargetUrl(d);
    if (now != text) tellRemoteChange("Stream " + std::to_string(index + 1) + "'s destination");
  }
  bool dropped = false;
  Store::get().update(
      [&](ProductionState& p) {
        if (index < 0 || index >= static_cast<int>(p.streamingDestinations.size())) return;
        auto& d = p.streamingDestinations[static_cast<size_t>(index)];
        const std::string before = out::streamBaseUrl(d);
        // A pass phrase, key or token inside an address is kept apart:
        // the production and every file show the masked address.
        set(d);
        if (name != "StreamingSetURL") return;
        if (origin.remote()) {
          dropped = dropSecretsOnNewHost(d, before);
          remoteAddresses()[index] = out::streamBaseUrl(d);
        } else {
          remoteAddresses().erase(index);
        }
      },
      true);
  if (dropped) {
    const std::string why = "Stream " + std::to_string(index + 1) +
                            ": the stream key and password were left out: they were stored for "
                            "another host than the address a remote caller set";
    qInfo("%s", why.c_str());
    if (reply) *reply = why;
  }
}

}  // namespace

std::string streamUrlOfValue(const std::string& value) {
  const auto m = matchIndexed(value);
  return m.hasMatch() ? m.captured(2).toStdString() : value;
}

bool isRemoteStreamAddress(const std::string& baseUrl) {
  for (const auto& [index, address] : remoteAddresses())
    if (address == baseUrl) return true;
  return false;
}

bool handleStreamFunction(Outputs& o, const std::string& name, const FunctionCall& call,
                          CallOrigin origin, std::string* reply, std::string* unchanged) {
  const std::optional<int> n = numericValue(call.value());
  const OutputStatus& status = Store::get().production.outputStatus;
  const auto nothing = [unchanged](const std::string& why) {
    if (!why.empty() && unchanged) *unchanged = "Nothing changed: " + why;
    return !why.empty();
  };
  // A Value that does not begin with a number names no stream or SRT
  // output: the call is refused before anything starts or stops.
  if (name.ends_with("Streaming") || name.ends_with("SRTOutput"))
    requireValueNumber(call.value(), 0);
  // A stream slot started by its number either starts, already runs (and
  // nothing changed) or says why it cannot.
  const auto startStream = [&](std::optional<int> index) {
    if (const std::string why = noStreamToStart(index); !why.empty()) throw ApiError(why);
    if (index && o.streamActive(*index)) {
      nothing("Stream " + std::to_string(*index + 1) + " is already streaming");
      return;
    }
    o.startStreaming(index);
  };
  if (name == "StartStreaming") {
    startStream(n);
  } else if (name == "StopStreaming") {
    if (!nothing(noStreamToStop(o, n))) o.stopStreaming(n);
  } else if (name == "StartStopStreaming") {
    if (n) {
      const bool on = *n < static_cast<int>(status.streaming.size()) && status.streaming[static_cast<size_t>(*n)];
      on ? o.stopStreaming(n) : startStream(n);
    } else {
      anyOf(status.streaming) ? o.stopStreaming(std::nullopt) : o.startStreaming(std::nullopt);
    }
  } else if (name == "StartExternal") {
    if (!nothing(status.external ? "External is already running" : "")) o.startExternal();
  } else if (name == "StopExternal") {
    if (!nothing(status.external ? "" : "External is not running")) o.stopExternal();
  } else if (name == "StartStopExternal") {
    status.external ? o.stopExternal() : o.startExternal();
  } else if (name == "StartSRTOutput" || name == "StopSRTOutput" || name == "StartStopSRTOutput") {
    std::optional<int> index;
    if (n) index = std::clamp(*n - 1, 0, 7);
    if (name == "StartSRTOutput") {
      if (!(index && nothing(o.active("srt", *index) ? "SRT Output " + std::to_string(*index + 1) +
                                                           " is already running"
                                                     : "")))
        o.startSrt(index);
    } else if (name == "StopSRTOutput") {
      if (!nothing(noSrtToStop(o, index))) o.stopSrt(index);
    } else if (index) {
      o.active("srt", *index) ? o.stopSrt(index) : o.startSrt(index);
    } else {
      anyOf(status.srt) ? o.stopSrt(std::nullopt) : o.startSrt(std::nullopt);
    }
  } else if (name == "StreamingSetKey" || name == "StreamingSetURL" || name == "StreamingSetUsername" ||
             name == "StreamingSetPassword") {
    setDestinationText(name, call.value(), origin, reply, unchanged);
  } else {
    return false;
  }
  return true;
}

}  // namespace brv
