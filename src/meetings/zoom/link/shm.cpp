/*
 * Creates or maps shared memory and passes pictures through it in a ring of three slots. The
 * creating side calls initRing once, after which writePicture fills slots in turn and the
 * resulting slot and sequence travel to the reader in a notice. The reader accepts a slot only if
 * its sequence equals the notice's both before and after the copy. Nobody waits: a slow reader
 * loses a picture instead of holding up the writer. A sequence of 0 marks a slot that is empty or
 * being written.
 */
#include "meetings/zoom/link/shm.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace brv::zipc {

namespace {

// Copying through memcpy avoids alignment and aliasing trouble on the raw mapping; values are in
// the machine's own byte order.
template <typename T>
T load(const std::uint8_t* base, std::size_t offset) {
  T value;
  std::memcpy(&value, base + offset, sizeof value);
  return value;
}
template <typename T>
void store(std::uint8_t* base, std::size_t offset, T value) {
  std::memcpy(base + offset, &value, sizeof value);
}

// Each 32-byte record starts with its sequence, at 24, 56 and 88. These are multiples of 8 on a
// page-aligned base, as the atomic access needs.
std::atomic_ref<std::uint64_t> sequenceOf(std::uint8_t* base, std::uint32_t slot) {
  return std::atomic_ref<std::uint64_t>(
      *reinterpret_cast<std::uint64_t*>(base + 24 + 32 * std::size_t(slot)));
}

// Rounds up to a multiple of 64: 100 gives 128, and 128 stays 128.
std::uint64_t roundUp64(std::uint64_t n) { return (n + 63) / 64 * 64; }

}  // namespace

Shm::~Shm() {
  if (data_) ::munmap(data_, size_);
  // Only the creator removes the name, and not again after unlink, when another object could
  // already bear it.
  if (owner_ && !unlinked_) ::shm_unlink(name_.c_str());
}

std::shared_ptr<Shm> Shm::create(const std::string& name, std::size_t bytes, std::string* error) {
  auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return std::shared_ptr<Shm>();
  };
  int fd = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  // O_EXCL refuses an existing name, so a leftover is unlinked and creation tried once more. A
  // process that still maps the leftover keeps its old memory and does not see the new object.
  if (fd < 0 && errno == EEXIST) {
    ::shm_unlink(name.c_str());
    fd = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  }
  if (fd < 0) return fail(std::string("shm_open: ") + std::strerror(errno));
  if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    const std::string text = std::string("ftruncate: ") + std::strerror(errno);
    ::close(fd);
    ::shm_unlink(name.c_str());
    return fail(text);
  }
  void* map = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // Saved because the close that follows may change errno. The mapping itself does not need the
  // descriptor any more.
  const int mapErrno = errno;
  ::close(fd);
  if (map == MAP_FAILED) {
    ::shm_unlink(name.c_str());
    return fail(std::string("mmap: ") + std::strerror(mapErrno));
  }
  std::shared_ptr<Shm> shm(new Shm);
  shm->data_ = static_cast<std::uint8_t*>(map);
  shm->size_ = bytes;
  shm->name_ = name;
  shm->owner_ = true;
  return shm;
}

// bytes must not exceed the size the object was created with, since touching pages past its end
// raises a bus error.
std::shared_ptr<Shm> Shm::open(const std::string& name, std::size_t bytes, std::string* error) {
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = std::string("shm_open: ") + std::strerror(errno);
    return nullptr;
  }
  // Writable on the reading side too: readPictureTo ends with an atomic read-modify-write on the
  // sequence.
  void* map = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  const int mapErrno = errno;
  ::close(fd);
  if (map == MAP_FAILED) {
    if (error) *error = std::string("mmap: ") + std::strerror(mapErrno);
    return nullptr;
  }
  std::shared_ptr<Shm> shm(new Shm);
  shm->data_ = static_cast<std::uint8_t*>(map);
  shm->size_ = bytes;
  shm->name_ = name;
  return shm;
}

void Shm::unlink() {
  if (unlinked_) return;
  ::shm_unlink(name_.c_str());
  unlinked_ = true;
}

std::vector<std::uint8_t> encodeNotice(const PictureNotice& n) {
  std::vector<std::uint8_t> out(16);
  store(out.data(), 0, n.stream);
  store(out.data(), 4, n.slot);
  store(out.data(), 8, n.sequence);
  return out;
}

bool decodeNotice(const std::uint8_t* payload, std::size_t length, PictureNotice& n) {
  // Bytes beyond the first 16 are ignored.
  if (length < 16) return false;
  n.stream = load<std::uint32_t>(payload, 0);
  n.slot = load<std::uint32_t>(payload, 4);
  n.sequence = load<std::uint64_t>(payload, 8);
  return true;
}

std::string shmName(const std::string& base, std::uint64_t a, std::uint64_t b) {
  std::string name = "/" + base + "-" + std::to_string(a) + "-" + std::to_string(b);
  // The cut falls on the end, where b stands, so base must be short enough for both numbers to fit
  // and keep names distinct.
  if (name.size() > 31) name.resize(31);
  return name;
}

// Chroma sides round up, so odd sizes work: 5 x 3 needs 15 bytes of luma and two planes of 3 x 2,
// 27 in all. 1280 x 720 needs 1382400.
std::uint64_t pictureBytes(std::uint64_t w, std::uint64_t h) {
  return w * h + ((h + 1) / 2) * ((w + 1) / 2 * 2);
}

// For 1280 x 720 the picture size is already a multiple of 64, so the ring takes 256 + 3 x 1382400
// = 4147456 bytes.
std::uint64_t ringBytes(std::uint64_t w, std::uint64_t h) {
  return kRingHeader + kSlots * roundUp64(pictureBytes(w, h));
}

void initRing(Shm& shm) {
  std::uint8_t* base = shm.data();
  if (!base || shm.size() < kRingHeader) return;
  // Also clears the magic, so the ring reads as not ready until the last store.
  std::memset(base, 0, kRingHeader);
  store<std::uint32_t>(base, 4, 1);
  store<std::uint32_t>(base, 8, kSlots);
  // Derived from the mapping and rounded down, which gives back the slot size ringBytes used:
  // (4147456 - 256) / 3 = 1382400. Slot 1 then starts at 1382656.
  const std::uint64_t slotSize = (shm.size() - kRingHeader) / kSlots / 64 * 64;
  store<std::uint64_t>(base, 16, slotSize);
  for (int i = 0; i < kSlots; ++i) {
    store<std::uint64_t>(base, 24 + 32 * i, 0);
    store<std::uint64_t>(base, 24 + 32 * i + 24, kRingHeader + i * slotSize);
  }
  // The magic's release store publishes the header written above.
  std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(base))
      .store(kRingMagic, std::memory_order_release);
}

// Calls must come from one writer with rising sequences. A picture smaller than the slot is fine;
// one that does not fit is refused before the slot is touched.
bool writePicture(Shm& shm, const Planes& p, std::uint64_t sequence, std::uint32_t* slotOut) {
  std::uint8_t* base = shm.data();
  if (!base || shm.size() < kRingHeader || p.width < 1 || p.height < 1 || sequence == 0)
    return false;
  if (std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(base))
          .load(std::memory_order_acquire) != kRingMagic)
    return false;
  const std::uint64_t slotSize = load<std::uint64_t>(base, 16);
  if (slotSize < pictureBytes(p.width, p.height)) return false;
  // Sequences 7, 8 and 9 go to slots 1, 2 and 0, so with consecutive numbers a picture stays until
  // the third one after it.
  const std::uint32_t slot = static_cast<std::uint32_t>(sequence % kSlots);
  if (slotOut) *slotOut = slot;
  const std::size_t record = 24 + 32 * std::size_t(slot);
  const std::uint64_t offset = load<std::uint64_t>(base, record + 24);
  if (offset + pictureBytes(p.width, p.height) > shm.size()) return false;
  // The slot reads as being written before any of it changes: the acquire
  // keeps the writes below after it, and it reads from the release a reader
  // made when it checked the slot last, so what that reader copied comes
  // before what is written now.
  sequenceOf(base, slot).exchange(0, std::memory_order_acquire);
  store<std::uint32_t>(base, record + 8, static_cast<std::uint32_t>(p.width));
  store<std::uint32_t>(base, record + 12, static_cast<std::uint32_t>(p.height));
  store<std::uint64_t>(base, record + 16, p.timeUs);
  std::uint8_t* out = base + offset;
  const int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
  // Appends one plane and moves out past it, so the planes end up packed in the order Y, U, V.
  // With width 1280 and stride 1344, the 64 padding bytes of each row are left behind.
  const auto plane = [&out](const std::uint8_t* in, int stride, int width, int rows) {
    if (stride == width) {
      std::memcpy(out, in, std::size_t(width) * rows);  // packed: one copy
      out += std::size_t(width) * rows;
      return;
    }
    for (int r = 0; r < rows; ++r, out += width)
      std::memcpy(out, in + std::size_t(r) * stride, width);
  };
  plane(p.y, p.yStride, p.width, p.height);
  plane(p.u, p.uStride, cw, ch);
  plane(p.v, p.vStride, cw, ch);
  // Must come last: a reader that sees this number through its acquire load also sees the size and
  // pixels stored before it.
  sequenceOf(base, slot).store(sequence, std::memory_order_release);
  return true;
}

// out is resized and filled before the final check, so after a false its contents must not be
// used.
bool readPicture(const Shm& shm, const PictureNotice& n, RingPicture& out) {
  return readPictureTo(shm, n, [&out](int w, int h) {
    out.width = w;
    out.height = h;
    out.bytes.resize(pictureBytes(w, h));
    return out.bytes.data();
  });
}

bool readPictureTo(const Shm& shm, const PictureNotice& n,
                   const std::function<std::uint8_t*(int, int)>& destination) {
  std::uint8_t* base = shm.data();
  if (n.sequence == 0 || n.slot >= kSlots || !base || shm.size() < kRingHeader) return false;
  if (std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(base))
          .load(std::memory_order_acquire) != kRingMagic)
    return false;
  // A different value means the slot is being written (0) or already holds another picture.
  if (sequenceOf(base, n.slot).load(std::memory_order_acquire) != n.sequence) return false;
  const std::size_t record = 24 + 32 * std::size_t(n.slot);
  const std::uint32_t w = load<std::uint32_t>(base, record + 8);
  const std::uint32_t h = load<std::uint32_t>(base, record + 12);
  const std::uint64_t offset = load<std::uint64_t>(base, record + 24);
  // The writer may be changing the record at this moment, so the sides are bounded before use. The
  // bound also keeps pictureBytes far from overflow.
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return false;
  const std::uint64_t bytes = pictureBytes(w, h);
  // Checked without overflow: the slot size is below the mapping's size
  // before anything is multiplied by it.
  const std::uint64_t slotSize = load<std::uint64_t>(base, 16);
  if (slotSize > shm.size() || bytes > slotSize) return false;
  // The stored offset must equal the computed one, and subtracting from the size avoids a sum that
  // could wrap.
  if (offset != kRingHeader + n.slot * slotSize || offset > shm.size() ||
      bytes > shm.size() - offset)
    return false;
  // Called only once size and offset have passed, but before the last sequence check, so the
  // destination may be written although the result is false.
  std::uint8_t* target = destination(static_cast<int>(w), static_cast<int>(h));
  if (!target) return false;
  std::memcpy(target, base + offset, bytes);
  // The sequence is checked again by a read-modify-write that changes
  // nothing: its release keeps the copy before it, and a writer that
  // starts on the slot later reads from it (its exchange above). A plain
  // load could not be ordered after the copy without a fence.
  return sequenceOf(base, n.slot).fetch_add(0, std::memory_order_release) == n.sequence;
}

}  // namespace brv::zipc
