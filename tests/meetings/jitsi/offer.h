// The session-initiate of tests/meetings/jitsi/offer.xml (the shape a
// conference focus sends), shared with the loopback stand-in.
#pragma once

#include <QFile>
#include <QString>

#include "test_support.h"

namespace brv::jitsi::test {

inline QString offerJingle(const QString& ufrag = QStringLiteral("uf1")) {
  QFile f(QString(BRV_SOURCE_DIR) + QStringLiteral("/tests/meetings/jitsi/offer.xml"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(f.readAll()).trimmed();
  const int at = text.indexOf(QLatin1String("ufrag='uf1'"));
  return text.left(at) + QStringLiteral("ufrag='") + ufrag + QLatin1Char('\'') + text.mid(at + 11);
}

}  // namespace brv::jitsi::test
