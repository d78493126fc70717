// The web controller page in headless Chromium against the running
// application: it lists the inputs and its Cut changes the tally. Skipped
// where Chromium, its driver or Selenium are not installed.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tcp_client.h"
#include "test_support.h"

TEST(WebControllerPage, ListsInputsAndCutsInChromium) {
  BRV_SKIP_WITHOUT_APPLICATION();
  if (QStandardPaths::findExecutable("chromium").isEmpty() ||
      !QFileInfo::exists("/usr/bin/chromedriver") || !QFileInfo::exists("/usr/bin/python3") ||
      !QFileInfo::exists("/usr/lib/python3/dist-packages/selenium"))
    GTEST_SKIP() << "chromium, chromium-driver or python3-selenium is not installed";

  QTemporaryDir dir;
  const quint16 port = brv::test::freeLoopbackPort();
  brv::test::writeFile(
      dir.path() + "/settings.json",
      brv::test::withOwnPorts(
          QString(R"({"web":{"port":%1,"tcpEnabled":false}})").arg(port).toUtf8()));
  QProcess app;
  QProcessEnvironment env = brv::test::appEnvironment();
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.start(QString(BRV_BINARY_DIR) + "/brivane", {"--user-data", dir.path()});
  const auto running = [&] {
    return brv::test::readFile(dir.path() + "/logs/brivane.log").contains("Brivane is running");
  };
  // It gives up at once when the application ends.
  brv::test::waitFor([&] { return running() || app.state() == QProcess::NotRunning; }, 120000);
  ASSERT_TRUE(app.state() != QProcess::NotRunning && running())
      << "the application did not start: exit code " << app.exitCode();

  QProcess browser;
  browser.setProcessChannelMode(QProcess::MergedChannels);
  // Debian's own Python, which holds python3-selenium.
  browser.start("/usr/bin/python3", {brv::test::dataPath("controller_page.py"),
                                     QString("http://127.0.0.1:%1").arg(port)});
  // Each of the page's steps waits for what it reads with a limit of its
  // own; this one only ends a browser that is stuck.
  const bool finished = browser.waitForFinished(100000);
  const QByteArray output = browser.readAll();

  // The application is stopped by its own process id.
  app.terminate();
  if (!app.waitForFinished(10000)) app.kill();

  ASSERT_TRUE(finished) << output.toStdString();
  if (browser.exitCode() == 77) GTEST_SKIP() << output.toStdString();
  EXPECT_EQ(browser.exitCode(), 0) << output.toStdString();
  std::printf("%s", output.constData());
}
