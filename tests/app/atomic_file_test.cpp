/*
 * Checks writeFileAtomically in a temporary folder: a failed write leaves the old file whole with
 * no stray file beside it, and an owner-only write ends with mode 0600 whatever the old file
 * allowed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/atomic_file.h"
#include "failing_writes.h"
#include "test_support.h"

using namespace brv;

TEST(AtomicFile, FailedWritesLeaveThePreviousFile) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/target.json";
  ASSERT_EQ(writeFileAtomically(path, "old contents"), AtomicWriteResult::Written);

  // Small texts stay in the write buffer until the end; large ones are
  // written at once. Both must fail without touching the target.
  for (const qsizetype size : {qsizetype(200), qsizetype(1 << 20)}) {
    const QByteArray bytes(size, 'x');
    AtomicWriteResult result;
    QString reason;
    {
      // Both sizes, 200 and 1,048,576, exceed the limit of 100. The inner scope ends the limit
      // before the checks.
      test::FileSizeLimit limit(100);
      result = writeFileAtomically(path, bytes, {}, &reason);
    }
    EXPECT_EQ(result, AtomicWriteResult::CommitFailed) << size;
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(test::readFile(path), "old contents") << size;
  }
  // Hidden files are listed too, so a leftover with a leading dot would be found.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"target.json"})
      << "no temporary file is left behind";

  // A missing folder fails earlier than the cases above and has its own result.
  EXPECT_EQ(writeFileAtomically(dir.path() + "/no/folder/x", "x"), AtomicWriteResult::OpenFailed);
}

TEST(AtomicFile, OwnerOnlyFilesAreNeverReadableByOthers) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/secret.json";
  // An existing wider file does not pass its permissions on.
  ASSERT_TRUE(test::writeFile(path, "{}"));
  // The old file starts as 0644, so a copied mode would show.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ReadGroup | QFileDevice::ReadOther);
  ASSERT_EQ(writeFileAtomically(path, "secret", AtomicWriteOptions{.ownerOnly = true}),
            AtomicWriteResult::Written);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  // The mask drops the file type bits of st_mode and keeps the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(test::readFile(path), "secret");
}
