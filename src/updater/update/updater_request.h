// The requests of the updater: a transfer timeout, and redirects followed
// only to addresses the updater may use (https, or http on loopback).
#pragma once

#include <QNetworkRequest>
#include <functional>

class QNetworkReply;

namespace brv::updater {

QNetworkRequest updaterRequest(const QUrl& url, int timeoutMs);
// Follows the reply's redirects that lead to an allowed address; any other
// aborts the reply after `refused` ran.
void guardRedirects(QNetworkReply* reply, std::function<void()> refused = {});

}  // namespace brv::updater
