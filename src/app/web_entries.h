// The web settings' lists of what remote callers may open (remoteFolders,
// remoteMediaFolders, localAddresses) hold only entries that name a folder
// or an address: every way these settings are written leaves the others
// out and says why.
#pragma once

#include <QStringList>

#include "state/settings_audio_web.h"

namespace brv {

// Leaves out of the three lists the entries that name no folder a remote
// caller may use or no host:port address, keeping the others in their
// order; one line for each, "web.remoteFolders: \"/\" is never open to
// remote callers: ...; the entry is left out".
QStringList leaveOutRefusedWebEntries(WebSettings& web);

// The three lists as they stand, to tell whether a change wrote them.
struct WebEntries {
  explicit WebEntries(const WebSettings& web)
      : remoteFolders(web.remoteFolders),
        remoteMediaFolders(web.remoteMediaFolders),
        localAddresses(web.localAddresses) {}
  bool sameAs(const WebSettings& web) const {
    return remoteFolders == web.remoteFolders && remoteMediaFolders == web.remoteMediaFolders &&
           localAddresses == web.localAddresses;
  }

  std::vector<std::string> remoteFolders, remoteMediaFolders, localAddresses;
};

}  // namespace brv
