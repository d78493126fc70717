// A reader of an HTTP answer that keeps no bound: the sweep names it.
#include <QNetworkReply>

QByteArray whole(QNetworkReply* reply) { return reply->readAll(); }
