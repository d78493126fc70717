// The copies kept of the operator's files that remote callers write over.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <thread>

#include "app/operator_copies.h"
#include "app/safe_path.h"
#include "test_support.h"

using namespace brv;

TEST(OperatorCopies, ACopyIsAsPrivateAsTheFileAndNoRemoteCallerWritesOne) {
  forgetRemoteWrites();
  QTemporaryDir dir;
  const QString file = dir.path() + "/settings.xml";
  ASSERT_TRUE(test::writeFile(file, "the operator's"));
  ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  {
    RemoteOverwrite write({file});
    ASSERT_EQ(write.copies(), QStringList{file + ".bak"});
    ASSERT_TRUE(test::writeFile(file, "the remote caller's"));
  }
  EXPECT_EQ(test::readFile(file + ".bak"), "the operator's");
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther;
  EXPECT_FALSE(QFile::permissions(file + ".bak") & others);
  EXPECT_TRUE(RemoteOverwrite({file}).copies().isEmpty()) << "the caller's own bytes";

  // A file that is there but cannot be read cannot be kept: nothing is
  // written over it.
  ASSERT_TRUE(test::writeFile(file, "the operator's again"));
  ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
  if (!QFile(file).open(QIODevice::ReadOnly)) {
    EXPECT_THROW(RemoteOverwrite({file}), std::runtime_error);
  }

  // A copy's name, also as it would look to the operator: trailing dots and
  // spaces, characters that draw nothing, letters of other scripts drawn
  // alike, full-width forms.
  for (const char* name :
       {"/x.brvp.bak", "/x.BAK", "/x.brvp.2.bak", "/x.brvp.bak.", "/x.brvp.bak ", "/x.brvp.bak. .",
        "/x.brvp.bak\u200B", "/x.brvp.b\u200Bak", "/x.brvp\u2060.bak", "/x.brvp.b\u00ADak",
        "/x.brvp.b\u0430k", "/x.brvp.\u0432\u0430\u043A", "/x.brvp.ba\u03BA", "/x.brvp\u2024bak",
        "/x.brvp.\uFF42\uFF41\uFF4B", "/x.brvp.ba\u212A", "/x.brvp\u06D4bak"})
    EXPECT_FALSE(
        checkRemotePath(dir.path() + QString::fromUtf8(name), PathAccess::Write, {dir.path()}).ok())
        << name;
  for (const char* name : {"/x.brvp", "/x.bake", "/x.bak.brvp", "/x.brvp.bk", "/x.kab"})
    EXPECT_TRUE(checkRemotePath(dir.path() + name, PathAccess::Write, {dir.path()}).ok()) << name;
}

// A write on the background writer keeps its copy there; the operator is
// told of it on the GUI thread.
TEST(OperatorCopies, ACopyKeptOffTheGuiThreadIsToldOnIt) {
  forgetRemoteWrites();
  QTemporaryDir dir;
  const QString file = dir.path() + "/show.brvp";
  ASSERT_TRUE(test::writeFile(file, "the operator's"));
  QStringList told;
  bool onGuiThread = true;
  setCopyNotice([&](const QString&, const QString& copy) {
    told << copy;
    onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
  });
  std::thread([&] {
    RemoteOverwrite write({file});
    EXPECT_TRUE(test::writeFile(file, "the remote caller's"));
  }).join();
  EXPECT_EQ(test::readFile(file + ".bak"), "the operator's");
  EXPECT_TRUE(RemoteOverwrite({file}).copies().isEmpty()) << "known as the caller's bytes";
  test::processPending();
  setCopyNotice({});
  EXPECT_EQ(told, QStringList{file + ".bak"});
  EXPECT_TRUE(onGuiThread);
}
