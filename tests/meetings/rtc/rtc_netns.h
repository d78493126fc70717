#pragma once
// Network tests run in a network namespace of their own with only the
// loopback interface up, so the peers can gather nothing but 127.0.0.1 and
// ::1. A test that starts outside re-runs itself there (`unshare -rn`) and
// reports the child's result; without user namespaces it is skipped.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>
#include <filesystem>
#include <string>

namespace brv::rtc::test {

inline bool insideNetns() { return qEnvironmentVariableIsSet("BRV_RTC_NETNS"); }

// 0 when the test passed in the namespace, 77 when namespaces are not
// available, anything else a failure; `output` has what the child printed.
inline int rerunInNetns(std::string* output) {
  QProcess probe;
  probe.start("unshare", {"-rn", "true"});
  if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
    *output = "user and network namespaces are not available here (unshare -rn failed)";
    return 77;
  }
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString name = QString("%1.%2").arg(info->test_suite_name(), info->name());
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("BRV_RTC_NETNS", "1");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start("unshare", {"-rn", "sh", "-c", "ip link set lo up && exec \"$0\" \"$@\"",
                          QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()),
                          "--gtest_filter=" + name});
  if (!child.waitForFinished(280000)) {
    child.kill();
    child.waitForFinished(5000);
    *output = child.readAll().toStdString() + "\n(the test did not finish in the namespace)";
    return 1;
  }
  *output = child.readAll().toStdString();
  return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

}  // namespace brv::rtc::test

// First statement of a network test.
#define BRV_RTC_NETWORK_TEST()                                          \
  do {                                                                  \
    if (!brv::rtc::test::insideNetns()) {                               \
      std::string childOutput;                                          \
      const int rc = brv::rtc::test::rerunInNetns(&childOutput);        \
      if (rc == 77) GTEST_SKIP() << childOutput;                        \
      std::printf("%s", childOutput.c_str());                           \
      ASSERT_EQ(rc, 0) << "failed inside the network namespace";        \
      if (childOutput.find("[  SKIPPED ]") != std::string::npos &&      \
          childOutput.find("[  PASSED  ] 0") != std::string::npos)      \
        GTEST_SKIP() << "skipped inside the namespace";                 \
      return;                                                           \
    }                                                                   \
  } while (0)
