// MTS Link meeting links: https://<host>/j/<organizer>/<event>[/session/<session>].
// On the service domains the "j" segment may be left out and the link is
// written with the service's web host; other hosts are self-hosted servers.
#pragma once

#include <QString>

#include "meetings/mtslink/endpoints.h"

namespace brv::mtslink {

struct Link {
  QString url;
  QString host;
  QString event;
  QString session;
};

// True when `text` is a meeting link; `link` is written only then.
bool parseLink(const QString& text, Link& link);
bool parseLink(const QString& text, Link& link, const Endpoints& e);
// The normalised link, or an empty text.
QString normalizeLink(const QString& text);
// The form shown to the operator.
QString linkPattern();

}  // namespace brv::mtslink
