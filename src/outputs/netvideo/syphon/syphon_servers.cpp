/*
 * Turns the platform's raw directory into sorted lists and matches for a target. The lists are
 * built from a fresh reading of the directory on each call. The text from targetId() is split
 * again by parseTarget(), whose result matchingServers() looks up.
 */
#include "outputs/netvideo/syphon/syphon_servers.h"

#include <QString>
#include <algorithm>

namespace brv::syphon {

std::vector<Server> servers() {
  std::vector<Server> list;
  for (Server& s : platform().directory())
    if (!s.uuid.empty()) list.push_back(std::move(s));
  auto lower = [](const std::string& s) { return QString::fromStdString(s).toLower(); };
  // Stable, so servers with equal app and name keep their directory order.
  std::stable_sort(list.begin(), list.end(), [&](const Server& a, const Server& b) {
    const QString appA = lower(a.app), appB = lower(b.app);
    if (appA != appB) return appA < appB;
    return lower(a.name) < lower(b.name);
  });
  return list;
}

std::string targetId(const Server& s) { return s.uuid + "|" + s.app + "|" + s.name; }

Server parseTarget(const std::string& text) {
  Server s;
  const std::size_t first = text.find('|');
  if (first == std::string::npos) {
    s.name = text;
    return s;
  }
  s.uuid = text.substr(0, first);
  // "U|App|A|B" gives uuid U, app App and name "A|B", so a name may contain the separator while an
  // app may not.
  const std::size_t second = text.find('|', first + 1);
  if (second == std::string::npos) {
    s.app = text.substr(first + 1);
    return s;
  }
  s.app = text.substr(first + 1, second - first - 1);
  s.name = text.substr(second + 1);
  return s;
}

std::string displayName(const Server& s) {
  if (!s.app.empty() && !s.name.empty()) return s.app + " - " + s.name;
  if (!s.name.empty()) return s.name;
  if (!s.app.empty()) return s.app;
  return "Syphon";
}

void requestAnnounce() {
  if (takeAnnounceTurn()) platform().postAnnounceRequest();
}

std::vector<Server> matchingServers(const Server& target) {
  const std::vector<Server> all = platform().directory();
  std::vector<Server> out;
  if (!target.uuid.empty())
    for (const Server& s : all)
      if (s.uuid == target.uuid) out.push_back(s);
  // Excluding the target's UUID keeps a server from being listed twice and, for a target without
  // one, leaves out descriptions that lack a UUID. A target with a UUID but no app matches by name
  // only servers without an app.
  const bool anyApp = target.uuid.empty() && target.app.empty();
  for (const Server& s : all)
    if (s.uuid != target.uuid && s.name == target.name && (anyApp || s.app == target.app)) out.push_back(s);
  return out;
}

}  // namespace brv::syphon
