// The copies kept of the operator's files that remote callers write over.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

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

  for (const char* name : {"/x.brvp.bak", "/x.BAK", "/x.brvp.2.bak"})
    EXPECT_FALSE(checkRemotePath(dir.path() + name, PathAccess::Write, {dir.path()}).ok()) << name;
  EXPECT_TRUE(checkRemotePath(dir.path() + "/x.brvp", PathAccess::Write, {dir.path()}).ok());
}
