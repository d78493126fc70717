// The running application edits its input list for a TCP controller: adding
// inputs (the default Blanks taken first), removing one and undoing it, a
// virtual copy moved to the front, and a removal of an input that is not
// there.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "running_app.h"
#include "test_support.h"

TEST(InputListEndToEnd, AddRemoveUndoCopyAndMoveOverTcp) {
  BRV_SKIP_WITHOUT_APPLICATION();
  QTemporaryDir dir;
  const quint16 port = brv::test::freeLoopbackPort();
  ASSERT_NE(port, 0);
  QProcess app;
  ASSERT_TRUE(brv::test::startAppOnTcpPort(app, dir.path(), port));

  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(socket.waitForConnected(5000));
  socket.write(
      "FUNCTION AddInput Value=Colour|#FF0000\r\n"
      "FUNCTION AddInput Value=COLOR|#0000FF\r\n"
      "FUNCTION AddInput Value=web\r\n"
      "FUNCTION RemoveInput Input=2\r\n"
      "XMLTEXT zaro/inputs/input[2]/@type\r\n"
      "FUNCTION Undo\r\n"
      "XMLTEXT zaro/inputs/input[2]/@type\r\n"
      "FUNCTION CreateVirtualInput Input=1\r\n"
      "FUNCTION MoveInput Input=4&Value=1\r\n"
      "XMLTEXT zaro/inputs/input[1]/@title\r\n"
      "FUNCTION RemoveInput Input=99\r\n"
      "QUIT\r\n");
  QByteArray received;
  brv::test::waitFor(
      [&] {
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState ||
               received.contains("QUIT OK Bye\r\n");
      },
      10000);
  received += socket.readAll();

  QList<QByteArray> lines = received.split('\n');
  for (QByteArray& line : lines) line = line.trimmed();
  lines.removeAll(QByteArray());
  // The greeting, then one answer per command.
  const QList<QByteArray> expected = {
      "FUNCTION OK Completed",        "FUNCTION OK Completed",
      "FUNCTION OK Completed",        "FUNCTION OK Completed",
      "XMLTEXT OK Browser",           "FUNCTION OK Completed",
      "XMLTEXT OK Colour",            "FUNCTION OK Completed",
      "FUNCTION OK Completed",        "XMLTEXT OK Virtual - Colour #FF0000",
      "FUNCTION ER Input not found",  "QUIT OK Bye",
  };
  ASSERT_EQ(lines.size(), expected.size() + 1) << received.toStdString();
  EXPECT_TRUE(lines[0].startsWith("VERSION OK ")) << lines[0].toStdString();
  for (qsizetype i = 0; i < expected.size(); ++i)
    EXPECT_EQ(lines[i + 1].toStdString(), expected[i].toStdString()) << i;

  EXPECT_TRUE(brv::test::terminateApp(app));
}
