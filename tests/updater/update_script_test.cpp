// The install script on a throw-away install: a stub program that records
// how it was restarted stands in for the application.
#include <QProcess>
#include <unistd.h>

#include "test_support.h"
#include "updater/update/install_plan.h"

namespace brv::updater {
namespace {

// An install folder "Brivane" under a temporary folder, a package beside it
// and the script, run the way the update window starts it.
struct ScriptBench {
  QTemporaryDir dir;
  QString install() const { return dir.path() + "/Brivane"; }
  QString package() const { return dir.path() + "/updates/Brivane-1.0.40-linux-x64.tar.gz"; }
  QString log() const { return dir.path() + "/updates/update.log"; }
  QString restarted() const { return dir.path() + "/restarted.txt"; }

  // A stub `brivane` that writes its arguments to restarted.txt (whole, by
  // a rename).
  void makeInstall(const QString& folder, bool marker, const QString& extraFile) {
    const QString stub = "#!/bin/bash\necho \"$@\" > '" + restarted() + ".tmp' && mv '" +
                         restarted() + ".tmp' '" + restarted() + "'\n";
    test::writeFile(folder + "/brivane", stub.toUtf8());
    QFile::setPermissions(folder + "/brivane", QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner);
    test::writeFile(folder + "/resources/web/index.html", "page");
    if (marker) test::writeFile(folder + "/" + kInstallMarker, R"({"version":"1.0.39"})");
    if (!extraFile.isEmpty()) test::writeFile(folder + "/" + extraFile, "x");
  }

  void makePackage(bool marker) {
    const QString src = dir.path() + "/pkgsrc";
    makeInstall(src + "/Brivane", marker, "NEW");
    QDir().mkpath(dir.path() + "/updates");
    ASSERT_EQ(QProcess::execute("tar", {"-czf", package(), "-C", src, "Brivane"}), 0);
  }

  // Runs the script to its end; the process it waits for is `pid`, or
  // `waiting`, a child of this test that is reaped when it ends.
  int run(qint64 pid, int waitRounds, QProcess* waiting = nullptr) {
    if (waiting) pid = waiting->processId();
    const QString script = dir.path() + "/updates/" + kScriptName;
    test::writeFile(script, installScript(waitRounds).toUtf8());
    QProcess bash;
    bash.start("/bin/bash",
               scriptArguments(script, pid, package(), install(), {"--user-data=/d x"}));
    if (waiting) waiting->waitForFinished(10000);
    bash.waitForFinished(30000);
    return bash.exitCode();
  }

  QString listing(const QString& folder) const {
    QProcess ls;
    ls.start("find", {folder, "-printf", "%P %s\n"});
    ls.waitForFinished();
    QStringList lines = QString::fromUtf8(ls.readAllStandardOutput()).split('\n');
    lines.sort();
    return lines.join('\n');
  }

  QStringList topLevel() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
};

// The PID of a process that has ended by the time the script looks.
qint64 endedProcess() {
  QProcess p;
  p.start("true");
  p.waitForFinished();
  return p.processId() > 0 ? p.processId() : 999999;
}

TEST(UpdateScript, SwapsTheInstallAndRestartsIt) {
  ScriptBench b;
  b.makeInstall(b.install(), true, "OLD");
  b.makePackage(true);
  QProcess waiting;  // the "program" quits half a second after the script starts
  waiting.start("sleep", {"0.5"});
  ASSERT_TRUE(waiting.waitForStarted());
  EXPECT_EQ(b.run(0, 600, &waiting), 0);
  EXPECT_TRUE(test::waitFor([&] { return QFileInfo::exists(b.restarted()); }));
  EXPECT_EQ(test::readFile(b.restarted()), "--user-data=/d x --update-result=ok\n");
  EXPECT_TRUE(QFileInfo::exists(b.install() + "/NEW"));
  EXPECT_FALSE(QFileInfo::exists(b.install() + "/OLD"));
  EXPECT_TRUE(QFileInfo::exists(b.install() + "/" + kInstallMarker));
  EXPECT_FALSE(QFileInfo::exists(b.package()));
  EXPECT_EQ(b.topLevel(), (QStringList{"Brivane", "pkgsrc", "restarted.txt", "updates"}));
  EXPECT_TRUE(test::readFile(b.log()).contains("installed=1"));
}

TEST(UpdateScript, PackageWithoutMarkerLeavesTheInstallAndReportsFailure) {
  ScriptBench b;
  b.makeInstall(b.install(), true, "OLD");
  b.makePackage(false);
  const QString before = b.listing(b.install());
  EXPECT_EQ(b.run(endedProcess(), 600), 0);
  EXPECT_TRUE(test::waitFor([&] { return QFileInfo::exists(b.restarted()); }));
  EXPECT_EQ(test::readFile(b.restarted()), "--user-data=/d x --update-result=failed:1\n");
  EXPECT_EQ(b.listing(b.install()), before);
  EXPECT_TRUE(QFileInfo::exists(b.package()));  // kept for the user
  EXPECT_EQ(b.topLevel(), (QStringList{"Brivane", "pkgsrc", "restarted.txt", "updates"}));
  EXPECT_TRUE(test::readFile(b.log()).contains("installed=0"));
}

TEST(UpdateScript, ProgramThatNeverQuitsIsLeftAlone) {
  ScriptBench b;
  b.makeInstall(b.install(), true, "OLD");
  b.makePackage(true);
  const QString before = b.listing(b.install());
  EXPECT_EQ(b.run(getpid(), 3), 1);  // this test process does not end
  EXPECT_EQ(b.listing(b.install()), before);
  EXPECT_FALSE(QFileInfo::exists(b.restarted()));
  EXPECT_TRUE(QFileInfo::exists(b.package()));
  EXPECT_TRUE(test::readFile(b.log()).contains("did not quit: nothing was changed"));
}

}  // namespace
}  // namespace brv::updater
