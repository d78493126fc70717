// Test-only name resolution for the meeting clients: under BRV_TEST,
// BRV_TEST_HOSTS ("name=[::1]:port,other=127.0.0.1:port") sends the named
// hosts to loopback stand-ins. Entries whose address is not loopback are
// ignored; without BRV_TEST nothing is redirected.
#pragma once

#include <QString>
#include <QUrl>

namespace brv::meet {

// `url` with its host and port replaced when the host is mapped.
QUrl testRedirect(const QUrl& url);

}  // namespace brv::meet
