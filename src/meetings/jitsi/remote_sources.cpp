/*
 * Turns a Jingle element into a flat list of the other participants' main streams. Both readers,
 * first the JSON map and then the XML elements, append to one list and one Groups record.
 * Filtering waits until both are done, because a group can follow the sources it describes or
 * stand in the other notation.
 */
#include "meetings/jitsi/remote_sources.h"
#include "state/json_reader.h"

#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace brv::jitsi {

namespace {

// `rtx` leads from a main SSRC to its retransmission SSRC; `secondary` holds the SSRCs that must
// not appear as streams of their own.
struct Groups {
  std::map<std::uint32_t, std::uint32_t> rtx;
  std::set<std::uint32_t> secondary;

  void apply(const std::string& semantics, const std::vector<std::uint32_t>& ssrcs) {
    if (ssrcs.size() < 2 || semantics.empty()) return;
    // Only the first letter counts, in either case, so "FID" and "f" are the same. An f group of
    // 100 and 200 gives rtx[100] = 200 and hides 200; an s group of 1, 2, 3 hides 2 and 3 and
    // keeps 1.
    const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(semantics[0])));
    if (first == 'f') {
      rtx[ssrcs[0]] = ssrcs[1];
      secondary.insert(ssrcs[1]);
    } else if (first == 's') {
      for (std::size_t i = 1; i < ssrcs.size(); ++i) secondary.insert(ssrcs[i]);
    }
  }
};

// Zero stands for unreadable or out of range here and in the JSON overload; remoteSources drops
// such entries.
std::uint32_t ssrcOf(const QString& text) {
  bool ok = false;
  const qulonglong v = text.toULongLong(&ok);
  return ok && v <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(v) : 0;
}

std::uint32_t ssrcOf(const nlohmann::json& v) {
  if (v.is_number_unsigned() || v.is_number_integer()) {
    const std::int64_t n = v.get<std::int64_t>();
    return n >= 0 && n <= std::int64_t(std::numeric_limits<std::uint32_t>::max()) ? std::uint32_t(n) : 0;
  }
  if (v.is_number_float()) {
    // The range is checked before the cast, because converting a double that does not fit is
    // undefined. A fraction is cut off.
    const double d = v.get<double>();
    return d >= 0 && d <= double(std::numeric_limits<std::uint32_t>::max()) ? std::uint32_t(d) : 0;
  }
  return 0;
}

std::string textOf(const nlohmann::json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void readJson(const Xml& jingle, std::vector<RemoteSource>& out, Groups& groups) {
  const Xml* message = nullptr;
  for (const Xml& c : jingle.children)
    if (c.name == QLatin1String("json-message")) {
      message = &c;
      break;
    }
  if (!message) return;
  const nlohmann::json j = brv::readJson(message->text.toStdString());
  if (!j.is_object()) return;
  const auto sources = j.find("sources");
  if (sources == j.end() || !sources->is_object()) return;
  // Each endpoint's array is read by position: 0 holds video sources, 1 video groups, 2 audio
  // sources. A shorter array or a wrong-typed slot just yields nothing for that part.
  for (const auto& [endpoint, a] : sources->items()) {
    if (!a.is_array()) continue;
    auto readList = [&](std::size_t index, bool video) {
      if (a.size() <= index || !a[index].is_array()) return;
      for (const nlohmann::json& e : a[index]) {
        if (!e.is_object()) continue;
        RemoteSource s;
        // The key is checked first because operator[] on a const JSON object must not be given a
        // missing key.
        s.ssrc = e.contains("s") ? ssrcOf(e["s"]) : 0;
        s.name = textOf(e, "n");
        s.endpoint = endpoint;
        s.video = video;
        s.desktop = textOf(e, "v") == "d" || textOf(e, "videoType") == "desktop";
        out.push_back(std::move(s));
      }
    };
    readList(0, true);
    if (a.size() >= 2 && a[1].is_array())
      for (const nlohmann::json& g : a[1]) {
        // The semantics text and at least two SSRCs are needed, hence three entries.
        if (!g.is_array() || g.size() < 3 || !g[0].is_string()) continue;
        std::vector<std::uint32_t> ssrcs;
        for (std::size_t i = 1; i < g.size(); ++i)
          if (g[i].is_number()) ssrcs.push_back(ssrcOf(g[i]));
        groups.apply(g[0].get<std::string>(), ssrcs);
      }
    readList(2, false);
  }
}

void readElements(const Xml& jingle, std::vector<RemoteSource>& out, Groups& groups) {
  for (const Xml& content : jingle.children) {
    if (content.name != QLatin1String("content")) continue;
    const Xml* d = content.child(QStringLiteral("description"));
    if (!d) continue;
    const bool video = content.attr(QStringLiteral("name")) == QLatin1String("video") ||
                       d->attr(QStringLiteral("media")) == QLatin1String("video");
    for (const Xml& e : d->children) {
      if (e.name == QLatin1String("source")) {
        RemoteSource s;
        s.ssrc = ssrcOf(e.attr(QStringLiteral("ssrc")));
        s.name = e.attr(QStringLiteral("name")).toStdString();
        s.desktop = e.attr(QStringLiteral("videoType")).compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0;
        s.video = video;
        if (const Xml* info = e.child(QStringLiteral("ssrc-info"))) {
          // The endpoint is what follows the last slash of the owner. Without a slash lastIndexOf
          // gives -1, so mid(0) keeps the whole text.
          const QString owner = info->attr(QStringLiteral("owner"));
          s.endpoint = owner.mid(owner.lastIndexOf(QLatin1Char('/')) + 1).toStdString();
        }
        // With no owner the name serves: "abc-v0" gives the endpoint "abc".
        if (s.endpoint.empty())
          if (const auto dash = s.name.rfind('-'); dash != std::string::npos) s.endpoint = s.name.substr(0, dash);
        out.push_back(std::move(s));
      } else if (e.name == QLatin1String("ssrc-group")) {
        std::vector<std::uint32_t> ssrcs;
        for (const Xml& s : e.children)
          if (s.name == QLatin1String("source")) ssrcs.push_back(ssrcOf(s.attr(QStringLiteral("ssrc"))));
        groups.apply(e.attr(QStringLiteral("semantics")).toStdString(), ssrcs);
      }
    }
  }
}

}  // namespace

// Without an explicit mark a video named "abc-v1" counts as a screen share, "abc-v0" does not, and
// neither does a name without "-v".
bool RemoteSource::guessDesktop() const {
  if (desktop) return true;
  if (!video || name.size() <= 3) return false;
  const bool endsV0 = name.size() >= 3 && name.compare(name.size() - 3, 3, "-v0") == 0;
  return !endsV0 && name.find("-v") != std::string::npos;
}

std::vector<RemoteSource> remoteSources(const Xml& jingle, const std::string& ownEndpoint) {
  std::vector<RemoteSource> all;
  Groups groups;
  readJson(jingle, all, groups);
  readElements(jingle, all, groups);
  std::vector<RemoteSource> out;
  // A stream announced in both notations stays in the list twice; entries are not merged.
  for (RemoteSource& s : all) {
    if (s.ssrc == 0 || s.endpoint.empty() || s.endpoint == "jvb" || s.endpoint == ownEndpoint ||
        groups.secondary.count(s.ssrc))
      continue;
    if (const auto r = groups.rtx.find(s.ssrc); r != groups.rtx.end()) s.rtx = r->second;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace brv::jitsi
