// Web requests made through Qt's network stack for a remote caller (a data
// source it brought in, a title picture it named). The stack looks names up
// itself, where a name server may answer otherwise than it did for the
// check; so such a request goes to an address the address rule approved for
// its host as the request is made (approvedAddresses), and its redirects
// are followed by the caller one by one, each judged and pinned again.
#pragma once

#include <QString>

#include "app/host_lookup.h"
#include "app/remote_address.h"

class QNetworkRequest;
class QUrl;

namespace brv {

// Sends `request` (for an http or https address) to an address the rule
// approves now for its host: the name stays in the Host header and is the
// name TLS asks for and verifies the certificate against; redirects are not
// followed by the stack. Empty when pinned, else why not (the request is
// then not to be sent). GUI thread, as the rule is read there; waits at
// most `waitMs` for the name server.
QString pinRequest(QNetworkRequest& request, const RemoteAddressRule& rule,
                   int waitMs = kHostLookupWaitMs);

// Why a redirect from `at` to `to` is not followed, or empty: redirects go
// to web addresses, never from https down to http, and never from
// elsewhere into this machine.
QString webRedirectRefusal(const QUrl& at, const QUrl& to);

// Web addresses a remote caller named for a title's picture (as a check
// allowed them), so that what fetches them pins its requests. Any thread.
void noteRemoteCallersAddress(const QString& address);
bool namedByRemoteCaller(const QString& address);

}  // namespace brv
