// The remembered stream addresses of the Stream page, kept without secrets.
#pragma once

#include <QString>
#include <QStringList>

namespace brv {

// The address as the history keeps it: without user name and password and
// without the values of key, passphrase, streamid, token and password query
// items (those items are dropped). Other addresses pass unchanged.
QString historyAddress(const QString& url);

// The history after `url` was used: its kept form moved to the front, no
// entry twice, at most 20.
QStringList withAddress(QStringList history, const QString& url);

}  // namespace brv
