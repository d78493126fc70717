/*
 * Checks that a long trace line is cut to the limit from the environment, by catching it in a Qt
 * message handler.
 */
#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QStringList>

#include "meetings/jitsi/trace.h"
#include "test_support.h"

namespace brv::jitsi {
namespace {

// A Qt message handler is a plain function and can capture nothing, so the list is reached through
// this pointer.
QStringList* captured = nullptr;

void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (captured) captured->append(message);
}

// The limit is read once per process: the test has it read again.
TEST(JitsiTrace, LinesAreCutToTheLimit) {
  const brv::test::ScopedEnv trace("BRV_JITSI_TRACE", "200");
  resetTraceLimitForTests();
  const auto restore = qScopeGuard(&resetTraceLimitForTests);
  QStringList lines;
  captured = &lines;
  const QtMessageHandler old = qInstallMessageHandler(capture);
  traceLine("Jitsi >>", QString(1000, QLatin1Char('x')));
  qInstallMessageHandler(old);
  captured = nullptr;
  ASSERT_EQ(lines.size(), 1);
  // The limit applies to the text alone: 9 characters of prefix plus 200 make 209.
  EXPECT_EQ(lines[0], QStringLiteral("Jitsi >> ") + QString(200, QLatin1Char('x')));
  EXPECT_EQ(traceLimit(), 200);
}

}  // namespace
}  // namespace brv::jitsi
