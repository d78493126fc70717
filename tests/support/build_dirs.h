#pragma once

// The checkout's source and build folders, for tests that start the built
// program or read files of the tree. They are compiled into one file of the
// test support library, so no other file's flags hold an absolute path.
namespace brv::test {
const char* sourceDir();
const char* binaryDir();
// tests/<folder>/data of the checkout.
const char* folderDataDir(const char* folder);
}  // namespace brv::test

#define BRV_SOURCE_DIR (::brv::test::sourceDir())
#define BRV_BINARY_DIR (::brv::test::binaryDir())
#ifdef BRV_TEST_FOLDER
#define BRV_TEST_DATA_DIR (::brv::test::folderDataDir(BRV_TEST_FOLDER))
#endif
