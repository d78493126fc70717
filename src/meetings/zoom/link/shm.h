// One mapping of a POSIX shared-memory object, and the picture ring laid
// out in it: a 256-byte header (magic "VRBZ", version 1, three slots, the
// slot size, three 32-byte slot records) followed by three slots of packed
// I420 pictures. One writer per ring; the slot's sequence number is the
// only synchronisation between writer and reader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brv::zipc {

inline constexpr std::uint32_t kRingMagic = 0x5A425256;
inline constexpr std::size_t kRingHeader = 256;
inline constexpr int kSlots = 3;
inline constexpr std::uint32_t kMaxSide = 16384;

class Shm {
 public:
  ~Shm();
  Shm(const Shm&) = delete;
  Shm& operator=(const Shm&) = delete;

  // Creates (replacing a leftover of the same name) and maps a new object.
  static std::shared_ptr<Shm> create(const std::string& name, std::size_t bytes,
                                     std::string* error);
  // Maps an existing object (the peer's side).
  static std::shared_ptr<Shm> open(const std::string& name, std::size_t bytes, std::string* error);
  // Removes the name once; the mapping stays valid.
  void unlink();

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  const std::string& name() const { return name_; }
  bool owner() const { return owner_; }
  bool unlinked() const { return unlinked_; }

 private:
  Shm() = default;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::string name_;
  bool owner_ = false;
  bool unlinked_ = false;
};

// A picture handed to writePicture.
struct Planes {
  int width = 0;
  int height = 0;
  const std::uint8_t* y = nullptr;
  const std::uint8_t* u = nullptr;
  const std::uint8_t* v = nullptr;
  int yStride = 0;
  int uStride = 0;
  int vStride = 0;
  std::uint64_t timeUs = 0;
};

// The 16-byte picture notice: stream, slot, sequence.
struct PictureNotice {
  std::uint32_t stream = 0;
  std::uint32_t slot = 0;
  std::uint64_t sequence = 0;
};
std::vector<std::uint8_t> encodeNotice(const PictureNotice& notice);
// False when the payload is shorter than 16 bytes.
bool decodeNotice(const std::uint8_t* payload, std::size_t length, PictureNotice& notice);

// "/" + base + "-" + a + "-" + b, cut to 31 characters.
std::string shmName(const std::string& base, std::uint64_t a, std::uint64_t b);
std::uint64_t pictureBytes(std::uint64_t width, std::uint64_t height);
std::uint64_t ringBytes(std::uint64_t width, std::uint64_t height);

void initRing(Shm& shm);
bool writePicture(Shm& shm, const Planes& planes, std::uint64_t sequence, std::uint32_t* slotOut);

// A picture copied out of a ring: packed I420 of width x height.
struct RingPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;  // resized as needed
};
// Copies out the picture a notice announces by the reading rule: dropped
// (false) when the slot moved on before or during the copy, the notice is
// out of range, the ring lacks its magic, or the slot record does not fit
// the ring (a data offset other than 256 + slot x slot size, a picture
// larger than its slot or than kMaxSide on a side).
bool readPicture(const Shm& shm, const PictureNotice& notice, RingPicture& out);
// The same, copying the packed I420 picture in one piece to where
// `destination(width, height)` says (null drops the picture).
bool readPictureTo(const Shm& shm, const PictureNotice& notice,
                   const std::function<std::uint8_t*(int, int)>& destination);

}  // namespace brv::zipc
