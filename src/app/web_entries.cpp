#include "app/web_entries.h"

#include <algorithm>

#include "app/remote_address.h"
#include "app/safe_path.h"

namespace brv {

QStringList leaveOutRefusedWebEntries(WebSettings& web) {
  QStringList said;
  const auto leaveOut = [&said](std::vector<std::string>& list, const char* key,
                                QString (*refusal)(const std::string&)) {
    std::erase_if(list, [&said, key, refusal](const std::string& entry) {
      const QString why = refusal(entry);
      if (why.isEmpty()) return false;
      said << QStringLiteral("web.%1: %2; the entry is left out").arg(QLatin1String(key), why);
      return true;
    });
  };
  // Kept, "/" would read as a folder remote callers may use (which it never
  // is) and a refusal would list it among them.
  leaveOut(web.remoteFolders, "remoteFolders", &remoteFolderEntryRefusal);
  leaveOut(web.remoteMediaFolders, "remoteMediaFolders", &remoteFolderEntryRefusal);
  leaveOut(web.localAddresses, "localAddresses", &localAddressEntryRefusal);
  return said;
}

}  // namespace brv
