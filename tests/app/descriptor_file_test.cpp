// A file on a descriptor of ours closes the descriptor itself: when it is
// closed, when it goes while open, and when it does not take it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "app/descriptor_file.h"

namespace brv {
namespace {

TEST(DescriptorFile, ItsDescriptorEndsWithIt) {
  enum class End { Closed, GoneOpen, Refused };
  for (const End end : {End::Closed, End::GoneOpen, End::Refused}) {
    SCOPED_TRACE(static_cast<int>(end));
    // A pipe's write end for the file: its read end, which does not wait,
    // reads the end of the pipe once the write end is closed everywhere.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    auto file = std::make_unique<DescriptorFile>();
    int other[2] = {-1, -1};
    if (end == End::Refused) {
      // A file open already takes no other descriptor.
      ASSERT_EQ(::pipe2(other, O_CLOEXEC), 0);
      ASSERT_TRUE(file->openDescriptor(other[1], QIODevice::WriteOnly));
      EXPECT_FALSE(file->openDescriptor(ends[1], QIODevice::WriteOnly));
    } else {
      ASSERT_TRUE(file->openDescriptor(ends[1], QIODevice::WriteOnly));
      EXPECT_EQ(file->write("bytes"), 5);
      if (end == End::Closed) file->close();
      if (end == End::GoneOpen) file.reset();
    }
    char buffer[16];
    EXPECT_EQ(::read(ends[0], buffer, sizeof buffer), end == End::Refused ? 0 : 5);
    EXPECT_EQ(::read(ends[0], buffer, sizeof buffer), 0);
    file.reset();
    ::close(ends[0]);
    if (other[0] >= 0) ::close(other[0]);
  }
}

}  // namespace
}  // namespace brv
