#include "outputs/enc/finish_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "outputs/enc/fragment_reader.h"
#include "outputs/enc/iso_box.h"
#include "outputs/enc/movie_index.h"

namespace brv::enc::iso {

namespace {

// A header index or fragment header larger than this is not one we wrote.
constexpr std::uint64_t kMaxHeader = 256ull << 20;

std::atomic<int> stopAfterBoxes{-1};

// Whether a test stops the finish once `freed` boxes are marked free.
bool stoppedHere(std::size_t freed) {
  const int stop = stopAfterBoxes.load();
  return stop >= 0 && freed >= static_cast<std::size_t>(stop);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Every chunk lies inside the payload of one mdat.
bool chunksInMdat(const Tracks& tracks, const std::vector<Box>& mdats, std::string* error) {
  for (const auto& [id, track] : tracks) {
    for (const Chunk& c : track.samples.chunks) {
      std::uint64_t bytes = 0;
      for (std::uint32_t i = c.first; i < c.first + c.count; ++i) bytes += track.samples.samples[i].size;
      auto it = std::upper_bound(mdats.begin(), mdats.end(), c.offset,
                                 [](std::uint64_t off, const Box& b) { return off < b.payload(); });
      if (it == mdats.begin()) return failWith(error, "a fragment points outside its media data");
      --it;
      if (c.offset < it->payload() || c.offset + bytes > it->end())
        return failWith(error, "a fragment points outside its media data");
    }
  }
  return true;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool setType(int fd, const Box& box, std::uint32_t type) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(type >> 24), static_cast<std::uint8_t>(type >> 16),
                             static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type)};
  return writeAll(fd, b, 4, box.offset + 4);
}

// Takes back what was appended. Should that fail too, the new index stays
// as a box after the last one, which a reader of the fragments ignores.
void cutBack(int fd, std::uint64_t size) {
  if (::ftruncate(fd, static_cast<off_t>(size)) == 0) ::fdatasync(fd);
}

bool finish(const std::string& path, std::string* error) {
  Fd f;
  f.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct stat st{};
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0) return failWith(error, std::string("it cannot be opened: ") + std::strerror(errno));
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);

  std::vector<Box> top;
  for (std::uint64_t at = 0; at < fileSize;) {
    Box b;
    if (!readBoxAt(f.fd, at, fileSize, &b, error)) return false;
    // Anything appended would become part of a box that runs to the end.
    if (b.toEnd) return failWith(error, "the box " + typeName(b.type) + " gives no size");
    top.push_back(b);
    at = b.end();
  }
  const Box* moov = nullptr;
  std::vector<Box> mdats, headers;  // headers: boxes that index the fragments
  for (const Box& b : top) {
    if (b.type == fourcc("moov")) {
      if (moov || !headers.empty()) return failWith(error, "the file's header index is not where a fragmented file has it");
      moov = &b;
    } else if (b.type == fourcc("moof") || b.type == fourcc("mfra") || b.type == fourcc("sidx")) {
      headers.push_back(b);
    } else if (b.type == fourcc("mdat")) {
      mdats.push_back(b);
    }
  }
  if (!moov) return failWith(error, "the file has no header index");
  if (moov->size > kMaxHeader) return failWith(error, "the header index is too large");

  std::vector<std::uint8_t> moovBytes;
  if (!readBytes(f.fd, moov->offset, moov->size, &moovBytes)) return failWith(error, "it cannot be read");
  Tracks fragments;
  Movie movie;
  if (!readMovie(moovBytes, *moov, fragments, &movie, error)) return false;
  for (const Box& b : headers) {
    if (b.type != fourcc("moof")) continue;
    std::vector<std::uint8_t> bytes;
    if (b.size > kMaxHeader) return failWith(error, "a fragment header is too large");
    if (!readBytes(f.fd, b.offset, b.size, &bytes)) return failWith(error, "it cannot be read");
    if (!readMoof(bytes, b.headerSize, b.offset, fragments, error)) return false;
  }
  if (fragments.size() != movie.tracks.size()) return failWith(error, "fragment defaults name a track the file does not have");
  if (!chunksInMdat(fragments, mdats, error) || !settleDurations(movie, error)) return false;
  std::vector<std::uint8_t> index;
  if (!buildMoov(moovBytes, *moov, movie, &index, error)) return false;

  // The new index goes at the end first; until the old one is freed a
  // reader still plays the fragments (a second moov is ignored).
  if (!writeAll(f.fd, index.data(), index.size(), fileSize) || ::fdatasync(f.fd) != 0) {
    const std::string why = std::strerror(errno);
    cutBack(f.fd, fileSize);
    return failWith(error, "its index cannot be written: " + why);
  }
  // The fragment headers go first, the last one first, so that a reader
  // still plays the recording up to the first one left; then the old index,
  // which switches readers over to the new one. (Freeing the old index
  // first would leave fragments before any index, which readers refuse.)
  std::vector<const Box*> order;
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) order.push_back(&*it);
  order.push_back(moov);
  std::vector<const Box*> freed;
  bool ok = true;
  for (const Box* b : order) {
    if (stoppedHere(freed.size())) {
      ::fdatasync(f.fd);
      return failWith(error, "stopped by a test");
    }
    ok = setType(f.fd, *b, fourcc("free"));
    if (!ok) break;
    freed.push_back(b);
  }
  if (ok && ::fdatasync(f.fd) == 0) return true;
  const std::string why = std::strerror(errno);
  for (auto it = freed.rbegin(); it != freed.rend(); ++it) setType(f.fd, **it, (*it)->type);
  cutBack(f.fd, fileSize);
  return failWith(error, why);
}

}  // namespace

}  // namespace brv::enc::iso

namespace brv::enc {

void stopFinishesAfterForTests(int boxes) { iso::stopAfterBoxes = boxes; }

bool finishFragmentsInPlace(const std::string& path, std::string* error) {
  if (iso::finish(path, error)) return true;
  *error = "Unable to finish " + path + ": " + *error;
  return false;
}

}  // namespace brv::enc
