// The stand-in DeckLink driver: cards described by JSON, enumerated through
// the system's own driver interface, with inputs that deliver frames when a
// test steps them or on a thread at the mode's rate, and outputs that accept
// frames. Every object it hands out counts itself, so tests can check that
// all were released.
#include "decklink_standin.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

#include "sdi/decklink/dlapi/dlapi.h"

using namespace brv::dlapi;
using nlohmann::json;

namespace {

// Running total returned by dlsi_live_objects. It is atomic because objects are created and
// released on the timed and clock threads as well as on the caller's.
std::atomic<int> gLive{0};

// Held as a member, it counts its owner from construction to destruction. Copying is deleted
// because a default copy would add nothing to the total on creation yet subtract one when
// destroyed.
struct Live {
  Live() { ++gLive; }
  ~Live() { --gLive; }
  Live(const Live&) = delete;
};

// The count starts at 1, so the pointer returned by new is already the receiver's one reference
// and needs no AddRef. Release returns the local n because refs_ no longer exists once the object
// has deleted itself.
#define STANDIN_REFS                                \
  std::atomic<ULONG> refs_{1};                      \
  ULONG AddRef() override { return ++refs_; }       \
  ULONG Release() override {                        \
    const ULONG n = --refs_;                        \
    if (n == 0) delete this;                        \
    return n;                                       \
  }

// For objects with no second interface. The out pointer is cleared before refusing, so a caller
// that ignores the result finds null instead of a stale pointer.
#define STANDIN_NO_QUERY \
  HRESULT QueryInterface(REFIID, void** out) override { \
    if (out) *out = nullptr;                             \
    return E_NOINTERFACE;                                \
  }

// Copies the text with its closing zero into malloc memory. Ownership passes to the receiver,
// which must release it with free, not delete.
DLString dup(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Packs four characters with the first in the highest byte: "Hp50" becomes 0x48703530. Any other
// length gives 0, which parseModes treats as a bad code.
std::uint32_t code4(const std::string& s) {
  if (s.size() != 4) return 0;
  // Each char goes through uint8_t first. Where char is signed, a byte above 0x7f would otherwise
  // be sign-extended and overwrite the bytes above it.
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// The reverse of code4, so 0x48703530 becomes "Hp50" again. A code of 0 gives four zero
// characters, not an empty string.
std::string text4(std::uint32_t c) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char((c >> (24 - 8 * i)) & 0xff);
  return s;
}

// Microseconds on the steady clock, which does not jump when the system time is set. Its zero
// point is arbitrary, so only differences between two readings carry meaning.
std::int64_t steadyUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// ---- configuration -----------------------------------------------------------

struct ModeRecipe {
  std::uint32_t code = 0;
  std::string name;
  long width = 0, height = 0;
  std::int64_t duration = 0, scale = 0;
  std::uint32_t dominance = 0;
};

// The formats EnableVideoInput accepts. paint and rgbOf each have a branch for v210 and BGRA and
// treat any other code as 2vuy, so a format added here needs a branch in both.
const std::string kKnownPixels[] = {"2vuy", "v210", "BGRA"};

json defaultModes() {
  return json::parse(R"([
    {"code":"Hp50","name":"1080p50","width":1920,"height":1080,"duration":1000,"scale":50000,"dominance":"prog"},
    {"code":"Hi50","name":"1080i50","width":1920,"height":1080,"duration":1000,"scale":25000,"dominance":"uppr"},
    {"code":"Hp25","name":"1080p25","width":1920,"height":1080,"duration":1000,"scale":25000,"dominance":"prog"},
    {"code":"Hp30","name":"1080p30","width":1920,"height":1080,"duration":1000,"scale":30000,"dominance":"prog"},
    {"code":"hp50","name":"720p50","width":1280,"height":720,"duration":1000,"scale":50000,"dominance":"prog"}])");
}

// A mode entry is refused (and reported) when its size or rate is not
// positive or its codes are not four characters.
std::vector<ModeRecipe> parseModes(const json& list, const std::string& card) {
  std::vector<ModeRecipe> out;
  // Anything but an array yields no modes. The card still exists, but EnableVideoInput and
  // EnableVideoOutput then fail for whatever mode is asked.
  if (!list.is_array()) return out;
  for (const json& m : list) {
    ModeRecipe s;
    s.code = code4(m.value("code", std::string()));
    s.name = m.value("name", std::string());
    s.width = m.value("width", 0L);
    s.height = m.value("height", 0L);
    s.duration = m.value("duration", std::int64_t(0));
    s.scale = m.value("scale", std::int64_t(0));
    s.dominance = code4(m.value("dominance", std::string("prog")));
    if (s.width <= 0 || s.height <= 0) {
      std::fprintf(stderr, "decklink stand-in: %s: mode %s refused: size %ldx%ld\n", card.c_str(), s.name.c_str(),
                   s.width, s.height);
      // Only the bad entry is dropped; the rest of the list still loads.
      continue;
    }
    if (s.duration <= 0 || s.scale <= 0) {
      std::fprintf(stderr, "decklink stand-in: %s: mode %s refused: rate %lld/%lld\n", card.c_str(), s.name.c_str(),
                   (long long)s.scale, (long long)s.duration);
      continue;
    }
    if (s.code == 0 || s.dominance == 0) {
      std::fprintf(stderr, "decklink stand-in: %s: mode %s refused: bad four-character code\n", card.c_str(),
                   s.name.c_str());
      continue;
    }
    out.push_back(s);
  }
  return out;
}

class InputImpl;
class OutputImpl;

// One card (device) and its live state.
struct Card {
  int index = 0;
  json cfg;
  std::vector<ModeRecipe> inModes, outModes;
  // Guards the changing fields below, apart from the atomics and the thread handle. cfg and the
  // mode lists are filled in by configureLocked before the card is published and are read without
  // it. It is not recursive, so it must be released before an application callback is called.
  std::mutex mutex;
  // input side
  IDeckLinkInputCallback* callback = nullptr;  // one reference while set
  bool videoEnabled = false;
  std::uint32_t mode = 0, pixel = 0, inputFlags = 0;
  std::uint32_t audioChannels = 0;
  bool audioEnabled = false;
  bool started = false;
  std::int64_t connection = 0;
  // Values set through ConfigImpl, keyed by four-character code. configOf looks here before the
  // card's own "config" object.
  std::map<std::string, json> configSet;
  std::uint64_t delivered = 0;
  // Goes up on each successful EnableVideoInput, repeats included, so a test can tell a re-enable
  // from an input that was left alone.
  std::uint64_t enables = 0;
  std::thread timed;
  std::atomic<bool> timedStop{false};
  // Read by timedLoop alone. A frame pushed with dlsi_deliver arrives even while the streams are
  // paused.
  std::atomic<bool> paused{false};
  // output side
  bool outputEnabled = false;
  std::uint32_t outMode = 0;
  std::uint64_t scheduled = 0;

  std::string name() const { return cfg.value("name", std::string("DeckLink")); }
  const ModeRecipe* findMode(std::uint32_t code, bool output) const {
    for (const ModeRecipe& m : output ? outModes : inModes)
      if (m.code == code) return &m;
    return nullptr;
  }
};

// The whole driver's state: the parsed document, the cards made from it and the hang switch. The
// mutex guards these fields, and cv wakes iterators waiting for hang to clear.
struct Driver {
  std::mutex mutex;
  std::condition_variable cv;
  bool configured = false;
  json doc = json::object();
  std::vector<std::shared_ptr<Card>> cards;
  bool hang = false;
};

Driver& driver() {
  static Driver* d = new Driver;  // lives past exit: timed threads may still read it
  return *d;
}

void stopTimed(Card& card);

// Replaces the whole set of cards; the caller holds d.mutex. Objects already handed out keep their
// old Card alive through shared_ptr, but cardAt and new iterators see only the new list.
void configureLocked(Driver& d, const json& doc) {
  d.doc = doc.is_object() ? doc : json::object();
  d.configured = true;
  // Timed threads hold a plain Card pointer, so they must be joined before the list lets go of the
  // cards. Destroying a thread object that is still joinable would also end the process.
  for (auto& card : d.cards) stopTimed(*card);
  d.cards.clear();
  const json devices = d.doc.value("devices", json::array());
  int i = 0;
  for (const json& dev : devices) {
    auto card = std::make_shared<Card>();
    card->index = i++;
    card->cfg = dev;
    // Input and output lists fall back in the same order: "inputModes" or "outputModes" first,
    // then "modes", then the built-in five.
    const json modes = dev.contains("modes") ? dev["modes"] : defaultModes();
    card->inModes = parseModes(dev.contains("inputModes") ? dev["inputModes"] : modes, card->name());
    card->outModes = parseModes(dev.contains("outputModes") ? dev["outputModes"] : modes, card->name());
    d.cards.push_back(card);
  }
}

// Loads the file named by the environment on first use; the caller holds d.mutex. After
// dlsi_configure the driver counts as configured, so the variable is no longer looked at.
void ensureConfigured(Driver& d) {
  if (d.configured) return;
  json doc = json::object();
  if (const char* path = std::getenv("BRV_DECKLINK_FAKE"); path && *path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Exceptions are switched off, so bad text comes back as a discarded value. A path that cannot
    // be opened reads as empty text and takes the same route, leaving a driver with no cards.
    doc = json::parse(text.str(), nullptr, false);
    if (doc.is_discarded()) {
      std::fprintf(stderr, "decklink stand-in: %s is not JSON\n", path);
      doc = json::object();
    }
  }
  configureLocked(d, doc);
}

// Returns null for an index outside the list. The shared_ptr keeps the card alive for the caller
// even if the driver is reconfigured in the meantime.
std::shared_ptr<Card> cardAt(int index) {
  Driver& d = driver();
  std::lock_guard lock(d.mutex);
  ensureConfigured(d);
  if (index < 0 || std::size_t(index) >= d.cards.size()) return nullptr;
  return d.cards[std::size_t(index)];
}

// ---- typed items -----------------------------------------------------------

using Lookup = std::function<json(const std::string& code)>;

// Typed getters over one lookup function, shared by attributes, status, configuration, frame
// metadata and driver information. The lookup returns JSON and null means the item is not there;
// each getter turns null or a value of the wrong type into E_INVALIDARG and leaves the output
// untouched.
template <class Base>
class ItemsT : public Base {
 public:
  explicit ItemsT(Lookup lookup) : lookup_(std::move(lookup)) {}
  STANDIN_NO_QUERY
  STANDIN_REFS
  HRESULT GetFlag(BMDItemId id, BOOL* value) override {
    const json v = lookup_(text4(id));
    if (!v.is_boolean()) return E_INVALIDARG;
    *value = v.get<bool>();
    return S_OK;
  }
  HRESULT GetInt(BMDItemId id, std::int64_t* value) override {
    const json v = lookup_(text4(id));
    // Integer items may also be written as a four-character string in the configuration, so "prog"
    // is returned as the same number code4 gives. Strings of other lengths are refused.
    if (v.is_number_integer()) *value = v.get<std::int64_t>();
    else if (v.is_string() && v.get<std::string>().size() == 4) *value = code4(v.get<std::string>());
    else return E_INVALIDARG;
    return S_OK;
  }
  HRESULT GetFloat(BMDItemId id, double* value) override {
    const json v = lookup_(text4(id));
    if (!v.is_number()) return E_INVALIDARG;
    *value = v.get<double>();
    return S_OK;
  }
  HRESULT GetString(BMDItemId id, DLString* value) override {
    const json v = lookup_(text4(id));
    if (!v.is_string()) return E_INVALIDARG;
    *value = dup(v.get<std::string>());
    return S_OK;
  }

 protected:
  Lookup lookup_;
  Live live_;
};

class StatusImpl : public ItemsT<IDeckLinkStatus> {
 public:
  using ItemsT::ItemsT;
  HRESULT GetBytes(BMDItemId id, void* buffer, std::uint32_t* size) override {
    const json v = lookup_(text4(id));
    if (!v.is_string()) return E_INVALIDARG;
    // Bytes are given as a count of a repeating pattern: "bytes:300".
    const std::string s = v.get<std::string>();
    // rfind with position 0 tests for the prefix only at the start of the string.
    if (s.rfind("bytes:", 0) != 0) return E_INVALIDARG;
    const std::uint32_t n = std::uint32_t(std::strtoul(s.c_str() + 6, nullptr, 10));
    // The usual two calls: with a null buffer the caller learns the size, then calls again with
    // memory of at least that size. For "bytes:300" the first call gives 300.
    if (!buffer) {
      *size = n;
      return S_OK;
    }
    if (*size < n) return E_INVALIDARG;
    // The pattern wraps after 255, so with 300 bytes, byte 256 is 0 again and the last one is 43.
    for (std::uint32_t i = 0; i < n; ++i) static_cast<std::uint8_t*>(buffer)[i] = std::uint8_t(i);
    *size = n;
    return S_OK;
  }
};

class ConfigImpl : public ItemsT<IDeckLinkConfiguration> {
 public:
  ConfigImpl(Lookup lookup, std::shared_ptr<Card> card) : ItemsT(std::move(lookup)), card_(std::move(card)) {}
  // The cast makes the stored JSON a boolean, the one type GetFlag returns. An integer stored here
  // could not be read back as a flag.
  HRESULT SetFlag(BMDItemId id, BOOL value) override { return set(id, bool(value)); }
  HRESULT SetInt(BMDItemId id, std::int64_t value) override { return set(id, value); }
  HRESULT SetFloat(BMDItemId id, double value) override { return set(id, value); }

 private:
  // Stores the value under the card, not under this object, so another configuration object for
  // the same card reads it back through configOf.
  HRESULT set(BMDItemId id, const json& value) {
    std::lock_guard lock(card_->mutex);
    card_->configSet[text4(id)] = value;
    // The chosen input connection is also copied to its own field, which dlsi_state reports.
    if (id == code4("vicn")) card_->connection = value.get<std::int64_t>();
    return S_OK;
  }
  std::shared_ptr<Card> card_;
};

bool unsupported(const Card& card, const std::string& code) {
  const json list = card.cfg.value("unsupported", json::array());
  for (const json& c : list)
    if (c == code) return true;
  return false;
}

// Looks up an attribute in a fixed order: the "unsupported" list wins over everything, then an
// explicit entry in "items", then a value derived from the card's plain settings. Null at the end
// makes the ItemsT getter fail.
json attributeOf(const std::shared_ptr<Card>& card, const std::string& code) {
  const Card& c = *card;
  if (unsupported(c, code)) return nullptr;
  const json items = c.cfg.value("items", json::object());
  if (items.contains(code)) return items[code];
  const bool capture = c.cfg.value("capture", true), play = c.cfg.value("play", false);
  // Bit 0 stands for capture and bit 1 for playback, so a capture-only card gives 1 and one that
  // does both gives 3.
  if (code == "vios") return std::int64_t(capture) | (std::int64_t(play) << 1);
  if (code == "infd") return c.cfg.value("formatDetection", true);
  if (code == "keyi") return c.cfg.value("internalKeying", false);
  if (code == "keye") return c.cfg.value("externalKeying", false);
  if (code == "mach") return c.cfg.value("maxAudio", 16);
  if (code == "vicn") return c.cfg.value("inputConnections", 1);
  if (code == "vocn") return c.cfg.value("outputConnections", play ? 1 : 0);
  // Has no default: a card that leaves the setting out reports the attribute as absent, not as 0.
  // The next two work the same way.
  if (code == "peid") return c.cfg.contains("persistentId") ? c.cfg["persistentId"] : json();
  if (code == "subi") return c.cfg.contains("subIndex") ? c.cfg["subIndex"] : json();
  if (code == "nsbd") return c.cfg.contains("subCount") ? c.cfg["subCount"] : json();
  if (code == "mdln") return c.cfg.value("model", c.name());
  if (code == "dspn") return c.name();
  if (code == "vioY") return false;
  return nullptr;
}

// Same order as attributeOf, with "status" entries replacing live values so a test can force a
// reading. The live part takes the card's mutex, so status must not be read by code that already
// holds it.
json statusOf(const std::shared_ptr<Card>& card, const std::string& code) {
  Card& c = *card;
  if (unsupported(c, code)) return nullptr;
  const json status = c.cfg.value("status", json::object());
  if (status.contains(code)) return status[code];
  std::lock_guard lock(c.mutex);
  // Bit 0 is set while the input is started and bit 1 while the output is enabled; both together
  // give 3.
  if (code == "busy") return std::int64_t(c.started) | (std::int64_t(c.outputEnabled) << 1);
  // Signal, mode and pixel readings exist only while video input is enabled. Before that they are
  // null, and the getter fails instead of reporting false or 0.
  if (code == "visl") return c.videoEnabled ? json(!c.cfg.value("noSignal", false)) : json();
  if (code == "cvim") return c.videoEnabled ? json(std::int64_t(c.mode)) : json();
  if (code == "cvom") return c.outputEnabled ? json(std::int64_t(c.outMode)) : json();
  if (code == "cvip") return c.videoEnabled ? json(std::int64_t(c.pixel)) : json();
  return nullptr;
}

// A value set at run time hides the one in the "config" object. The lock is needed because
// ConfigImpl may change configSet from another thread.
json configOf(const std::shared_ptr<Card>& card, const std::string& code) {
  Card& c = *card;
  if (unsupported(c, code)) return nullptr;
  std::lock_guard lock(c.mutex);
  if (auto it = c.configSet.find(code); it != c.configSet.end()) return it->second;
  const json config = c.cfg.value("config", json::object());
  if (config.contains(code)) return config[code];
  return nullptr;
}

// ---- modes ---------------------------------------------------------------------

class ModeImpl : public IDeckLinkDisplayMode {
 public:
  explicit ModeImpl(ModeRecipe recipe) : s_(std::move(recipe)) {}
  STANDIN_NO_QUERY
  STANDIN_REFS
  HRESULT GetName(DLString* name) override {
    *name = dup(s_.name);
    return S_OK;
  }
  BMDDisplayMode GetDisplayMode() override { return s_.code; }
  long GetWidth() override { return s_.width; }
  long GetHeight() override { return s_.height; }
  HRESULT GetFrameRate(BMDTimeValue* duration, BMDTimeScale* scale) override {
    *duration = s_.duration;
    *scale = s_.scale;
    return S_OK;
  }
  BMDFieldDominance GetFieldDominance() override { return s_.dominance; }

 private:
  ModeRecipe s_;
  Live live_;
};

class ModeIteratorImpl : public IDeckLinkDisplayModeIterator {
 public:
  explicit ModeIteratorImpl(std::vector<ModeRecipe> modes) : modes_(std::move(modes)) {}
  STANDIN_NO_QUERY
  STANDIN_REFS
  HRESULT Next(IDeckLinkDisplayMode** mode) override {
    // E_FAIL marks the end of the list and leaves *mode untouched. Each successful call hands over
    // a new object whose one reference belongs to the caller.
    if (next_ >= modes_.size()) return E_FAIL;
    *mode = new ModeImpl(modes_[next_++]);
    return S_OK;
  }

 private:
  std::vector<ModeRecipe> modes_;
  std::size_t next_ = 0;
  Live live_;
};

// ---- frames --------------------------------------------------------------------

struct TimecodeRecipe {
  std::uint32_t format = 0;
  std::uint8_t h = 0, m = 0, s = 0, f = 0;
  std::uint32_t flags = 0, userBits = 0;
};

// Plain data for one ancillary packet. PacketImpl wraps it for the reader, and packetRecipes turns
// attached packets back into it for the cable.
struct PacketRecipe {
  std::uint8_t did = 0, sdid = 0, stream = 0;
  std::uint32_t line = 0;
  std::vector<std::uint8_t> bytes;
};

class TimecodeImpl : public IDeckLinkTimecode {
 public:
  explicit TimecodeImpl(TimecodeRecipe s) : s_(s) {}
  STANDIN_NO_QUERY
  STANDIN_REFS
  HRESULT GetComponents(std::uint8_t* h, std::uint8_t* m, std::uint8_t* s, std::uint8_t* f) override {
    *h = s_.h;
    *m = s_.m;
    *s = s_.s;
    *f = s_.f;
    return S_OK;
  }
  BMDTimecodeFlags GetFlags() override { return s_.flags; }
  HRESULT GetTimecodeUserBits(BMDTimecodeUserBits* bits) override {
    *bits = s_.userBits;
    return S_OK;
  }

 private:
  TimecodeRecipe s_;
  Live live_;
};

class PacketImpl : public IDeckLinkAncillaryPacket {
 public:
  explicit PacketImpl(PacketRecipe s) : s_(std::move(s)) {}
  STANDIN_NO_QUERY
  STANDIN_REFS
  HRESULT GetBytes(BMDAncillaryPacketFormat format, const void** data, std::uint32_t* size) override {
    // Only the byte format is served. The returned pointer leads into this object's own vector, so
    // it is valid only while the caller holds the packet.
    if (format != code4("ui08")) return E_INVALIDARG;
    *data = s_.bytes.data();
    *size = std::uint32_t(s_.bytes.size());
    return S_OK;
  }
  std::uint8_t GetDID() override { return s_.did; }
  std::uint8_t GetSDID() override { return s_.sdid; }
  std::uint32_t GetLineNumber() override { return s_.line; }
  std::uint8_t GetDataStreamIndex() override { return s_.stream; }

 private:
  PacketRecipe s_;
  Live live_;
};

class PacketIteratorImpl : public IDeckLinkAncillaryPacketIterator {
 public:
  explicit PacketIteratorImpl(std::vector<PacketRecipe> p) : packets_(std::move(p)) {}
  STANDIN_NO_QUERY
  STANDIN_REFS
  HRESULT Next(IDeckLinkAncillaryPacket** packet) override {
    if (next_ >= packets_.size()) return E_FAIL;
    *packet = new PacketImpl(packets_[next_++]);
    return S_OK;
  }

 private:
  std::vector<PacketRecipe> packets_;
  std::size_t next_ = 0;
  Live live_;
};

// Everything a captured frame carries. It is held by shared_ptr so that the metadata object can
// outlive the FrameImpl it came from.
struct FrameData {
  long width = 0, height = 0, rowBytes = 0;
  std::uint32_t pixel = 0, flags = 0;
  std::vector<std::uint8_t> bytes;
  // Makes GetBytes fail although the picture was painted, to test callers that must cope with a
  // frame without readable memory.
  bool noBytes = false;
  std::vector<TimecodeRecipe> timecodes;
  std::vector<PacketRecipe> packets;
  json metadata = json::object();  // four-character code -> value
  std::int64_t hardwareUs = 0;
};

class FrameImpl;

class PacketsImpl : public IDeckLinkVideoFrameAncillaryPackets {
 public:
  PacketsImpl(IUnknown* frame, std::vector<PacketRecipe> packets) : frame_(frame), packets_(std::move(packets)) {
    // The packets object keeps its frame alive, so the caller may release the frame first. The
    // destructor gives this reference back.
    frame_->AddRef();
  }
  ~PacketsImpl() override { frame_->Release(); }
  STANDIN_NO_QUERY
  STANDIN_REFS
  HRESULT GetPacketIterator(IDeckLinkAncillaryPacketIterator** it) override {
    *it = new PacketIteratorImpl(packets_);
    return S_OK;
  }
  HRESULT AttachPacket(IDeckLinkAncillaryPacket*) override { return E_FAIL; }
  HRESULT DetachAllPackets() override { return S_OK; }

 private:
  IUnknown* frame_;
  std::vector<PacketRecipe> packets_;
  Live live_;
};

class FrameImpl : public IDeckLinkVideoInputFrame {
 public:
  explicit FrameImpl(std::shared_ptr<FrameData> d) : d_(std::move(d)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IDeckLinkVideoFrameMetadataExtensions) {
      // A frame without metadata does not offer the interface at all. Packets below behave
      // differently: that interface is always there and its iterator may simply be empty.
      if (d_->metadata.empty()) return E_NOINTERFACE;
      // The lambda captures the shared data instead of this, so the metadata stays readable after
      // the frame has been released.
      auto data = d_;
      *out = static_cast<IDeckLinkVideoFrameMetadataExtensions*>(new ItemsT<IDeckLinkVideoFrameMetadataExtensions>(
          [data](const std::string& code) { return data->metadata.value(code, json()); }));
      return S_OK;
    }
    if (iid == IID_IDeckLinkVideoFrameAncillaryPackets) {
      *out = static_cast<IDeckLinkVideoFrameAncillaryPackets*>(new PacketsImpl(this, d_->packets));
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  STANDIN_REFS
  long GetWidth() override { return d_->width; }
  long GetHeight() override { return d_->height; }
  long GetRowBytes() override { return d_->rowBytes; }
  BMDPixelFormat GetPixelFormat() override { return d_->pixel; }
  BMDFrameFlags GetFlags() override { return d_->flags; }
  HRESULT GetBytes(void** buffer) override {
    if (d_->noBytes) return E_FAIL;
    *buffer = d_->bytes.data();
    return S_OK;
  }
  HRESULT GetTimecode(BMDTimecodeFormat format, IDeckLinkTimecode** tc) override {
    for (const TimecodeRecipe& t : d_->timecodes)
      if (t.format == format) {
        *tc = new TimecodeImpl(t);
        return S_OK;
      }
    *tc = nullptr;
    return E_FAIL;
  }
  // Converts microseconds to the caller's time scale: 40000 at a scale of 25000 gives 1000.
  // Duration is reported as 0.
  HRESULT GetHardwareReferenceTimestamp(BMDTimeScale scale, BMDTimeValue* time, BMDTimeValue* duration) override {
    *time = d_->hardwareUs * scale / 1000000;
    *duration = 0;
    return S_OK;
  }

 private:
  std::shared_ptr<FrameData> d_;
  Live live_;
};

class AudioImpl : public IDeckLinkAudioInputPacket {
 public:
  AudioImpl(long frames, std::vector<std::int32_t> samples) : frames_(frames), samples_(std::move(samples)) {}
  STANDIN_NO_QUERY
  STANDIN_REFS
  long GetSampleFrameCount() override { return frames_; }
  HRESULT GetBytes(void** buffer) override {
    *buffer = samples_.data();
    return S_OK;
  }

 private:
  long frames_;
  std::vector<std::int32_t> samples_;
  Live live_;
};

// ---- pictures ------------------------------------------------------------------

void yuvOf(double r, double g, double b, std::uint8_t& y, std::uint8_t& u, std::uint8_t& v) {
  // BT.709 luma from RGB in 0..1, then limited range: luma 16 to 235, chroma centred on 128. The
  // 75 % white bar has ly = 0.75, so y is 16 + 164.25, rounded to 180, with u and v at 128.
  const double ly = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  y = std::uint8_t(std::lround(16 + 219 * ly));
  u = std::uint8_t(std::lround(128 + 224 * (b - ly) / 1.8556));
  v = std::uint8_t(std::lround(128 + 224 * (r - ly) / 1.5748));
}

// 75 % colour bars, or one colour, in the given pixel format.
void paint(FrameData& f, const json& colour) {
  const long w = f.width, h = f.height;
  static const double bars[7][3] = {{.75, .75, .75}, {.75, .75, 0}, {0, .75, .75}, {0, .75, 0},
                                    {.75, 0, .75},   {.75, 0, 0},   {0, 0, .75}};
  // Gives the colour of column x in 0..1. It depends on x alone, so the loops below compute it
  // once per column and then write or reuse it for each row.
  auto rgbAt = [&](long x, double out[3]) {
    if (colour.is_array() && colour.size() == 3) {
      for (int i = 0; i < 3; ++i) out[i] = colour[std::size_t(i)].get<double>() / 255.0;
      return;
    }
    // Splits the width into seven bars by integer division. At 1920 wide, x = 274 gives 1918 /
    // 1920 = 0 and x = 275 gives 1925 / 1920 = 1, so the second bar starts at 275.
    const auto& bar = bars[std::min<long>(6, x * 7 / std::max<long>(1, w))];
    for (int i = 0; i < 3; ++i) out[i] = bar[i];
  };
  if (f.pixel == code4("BGRA")) {
    f.rowBytes = w * 4;
    f.bytes.assign(std::size_t(f.rowBytes * h), 0);
    for (long x = 0; x < w; ++x) {
      double c[3];
      rgbAt(x, c);
      for (long y = 0; y < h; ++y) {
        std::uint8_t* p = f.bytes.data() + y * f.rowBytes + x * 4;
        // Memory order is blue, green, red, while c is red, green, blue. A colour of [255, 0, 0]
        // is written as 0, 0, 255.
        p[0] = std::uint8_t(std::lround(c[2] * 255));
        p[1] = std::uint8_t(std::lround(c[1] * 255));
        p[2] = std::uint8_t(std::lround(c[0] * 255));
        p[3] = 0x80;  // the driver leaves alpha undefined
      }
    }
    return;
  }
  if (f.pixel == code4("v210")) {
    // v210 rows are padded to 128 bytes for each started group of 48 pixels: 1920 wide gives 40
    // groups and 5120 bytes, 1280 wide gives 27 groups and 3456 bytes.
    f.rowBytes = ((w + 47) / 48) * 128;
    f.bytes.assign(std::size_t(f.rowBytes * h), 0);
    // One row of 10-bit samples, rounded up to whole groups of 6 pixels (12 samples, four words).
    // Samples beyond the width keep 512, and the rounding also leaves room for the v of a last
    // unpaired pixel.
    std::vector<std::uint16_t> line(std::size_t(((w + 5) / 6) * 12), 512);
    for (long x = 0; x < w; ++x) {
      double c[3];
      rgbAt(x, c);
      std::uint8_t y, u, v;
      yuvOf(c[0], c[1], c[2], y, u, v);
      // Samples run u, y, v, y, so luma sits at the odd places. Shifting by 2 turns the 8-bit
      // value into 10 bits: 180 becomes 720.
      line[std::size_t(x * 2 + 1)] = std::uint16_t(y << 2);
      // Two neighbouring pixels share one u and v, taken here from the even one. Its v goes in the
      // place just before the next pixel's luma.
      if (x % 2 == 0) {
        line[std::size_t(x * 2)] = std::uint16_t(u << 2);
        line[std::size_t(x * 2 + 2)] = std::uint16_t(v << 2);
      }
    }
    for (long row = 0; row < h; ++row) {
      auto* words = reinterpret_cast<std::uint32_t*>(f.bytes.data() + row * f.rowBytes);
      // Packs three samples into each 32-bit word, the first in the lowest bits. rgbOf unpacks in
      // the same order, so the two must change together.
      for (std::size_t i = 0; i + 2 < line.size(); i += 3)
        words[i / 3] = std::uint32_t(line[i]) | (std::uint32_t(line[i + 1]) << 10) | (std::uint32_t(line[i + 2]) << 20);
    }
    return;
  }
  f.rowBytes = w * 2;
  f.bytes.assign(std::size_t(f.rowBytes * h), 0);
  // Here a pair also shares its luma, taken from the even pixel. With the 1920 bars, pixel 275
  // therefore still has the colour of 274. An odd last column stays zero.
  for (long x = 0; x + 1 < w; x += 2) {
    double c[3];
    rgbAt(x, c);
    std::uint8_t y, u, v;
    yuvOf(c[0], c[1], c[2], y, u, v);
    for (long row = 0; row < h; ++row) {
      std::uint8_t* p = f.bytes.data() + row * f.rowBytes + x * 2;
      p[0] = u;
      p[1] = y;
      p[2] = v;
      p[3] = y;
    }
  }
}

// Builds a frame from a test's recipe, filling what it leaves out from the enabled mode and pixel
// format. If the current mode is not found, the picture is 16 by 16.
std::shared_ptr<FrameData> frameFrom(Card& card, const json& recipe) {
  auto f = std::make_shared<FrameData>();
  const ModeRecipe* mode = card.findMode(card.mode, false);
  f->width = recipe.value("width", mode ? mode->width : 16L);
  f->height = recipe.value("height", mode ? mode->height : 16L);
  f->pixel = recipe.contains("pixel") ? code4(recipe["pixel"].get<std::string>()) : card.pixel;
  f->flags = recipe.value("flags", 0u);
  if (recipe.value("noSignal", false)) f->flags |= kFrameHasNoInputSource;
  if (recipe.value("psf", false)) f->flags |= kFrameCapturedAsPsf;
  f->noBytes = recipe.value("noBytes", false);
  f->hardwareUs = recipe.value("hardwareUs", steadyUs());
  // Must come after width, height and pixel are set, because paint derives the row size and the
  // buffer from them. A missing "colour" arrives as null and gives bars.
  paint(*f, recipe.value("colour", json()));
  for (const json& t : recipe.value("timecodes", json::array()))
    f->timecodes.push_back({code4(t.value("format", std::string("rpv1"))), t.value("h", std::uint8_t(0)),
                            t.value("m", std::uint8_t(0)), t.value("s", std::uint8_t(0)), t.value("f", std::uint8_t(0)),
                            t.value("flags", 0u), t.value("userBits", 0u)});
  for (const json& p : recipe.value("packets", json::array()))
    f->packets.push_back({p.value("did", std::uint8_t(0)), p.value("sdid", std::uint8_t(0)),
                          p.value("stream", std::uint8_t(0)), p.value("line", 0u),
                          p.value("bytes", std::vector<std::uint8_t>())});
  if (recipe.contains("metadata")) {
    f->metadata = recipe["metadata"];
    // An "eotf" entry is what marks the frame as HDR. Other metadata can still be queried but does
    // not raise the flag.
    if (f->metadata.contains("eotf")) f->flags |= kFrameHasHdrMetadata;
  }
  return f;
}

bool deliverFrame(Card& card, std::shared_ptr<FrameData> data, const json& recipe);

// Delivers one frame (and its audio) to the card's callback; false without one.
bool deliver(Card& card, const json& recipe) { return deliverFrame(card, nullptr, recipe); }

bool deliverData(Card& card, std::shared_ptr<FrameData> data) {
  // Frames from the cable bring their own data, so the recipe serves only to say that no audio
  // comes with them.
  return deliverFrame(card, std::move(data), json{{"audioFrames", 0}});
}

// Needs enabled video and a callback but does not ask whether the streams were started, so a test
// can push a frame by hand. Given data is used as it is; otherwise frameFrom builds it from the
// recipe.
bool deliverFrame(Card& card, std::shared_ptr<FrameData> data, const json& recipe) {
  IDeckLinkInputCallback* cb = nullptr;
  std::uint32_t channels = 0;
  {
    std::lock_guard lock(card.mutex);
    if (!card.videoEnabled || !card.callback) return false;
    cb = card.callback;
    // The extra reference keeps the callback alive once the lock is released, even if another
    // thread replaces it through SetCallback before the call below.
    cb->AddRef();
    channels = card.audioEnabled ? card.audioChannels : 0;
  }
  auto* frame = new FrameImpl(data ? std::move(data) : frameFrom(card, recipe));
  AudioImpl* audio = nullptr;
  const long audioFrames = recipe.value("audioFrames", 0L);
  if (channels > 0 && audioFrames > 0) {
    std::vector<std::int32_t> samples(std::size_t(audioFrames) * channels);
    // Channel c carries (c + 1) / 64 of full scale, so a test can tell them apart.
    for (long i = 0; i < audioFrames; ++i)
      for (std::uint32_t c = 0; c < channels; ++c)
        samples[std::size_t(i) * channels + c] = std::int32_t((c + 1) * (1 << 25));
    audio = new AudioImpl(audioFrames, std::move(samples));
  }
  // Called without the mutex, because the application may call back into this input from here.
  // With "noVideo" the callback gets a null frame and possibly audio, while the frame already
  // built is still released below.
  cb->VideoInputFrameArrived(recipe.value("noVideo", false) ? nullptr : frame, audio);
  // Gives up the creator's reference. The object lives on only if the callback took one of its
  // own.
  frame->Release();
  if (audio) audio->Release();
  cb->Release();
  std::lock_guard lock(card.mutex);
  // Counted after the callback has returned, so a test that sees the number rise knows that frame
  // was handled.
  ++card.delivered;
  return true;
}

// Frames at the mode's rate: bars with RP188 LTC and VITC1 counting from
// 10:00:00:00, and a tone in every channel.
void timedLoop(Card* card) {
  // The rate is read once, when the thread starts. A mode enabled later changes the pace only
  // after the streams have been stopped and started again.
  std::int64_t duration = 1000, scale = 25000;
  {
    std::lock_guard lock(card->mutex);
    if (const ModeRecipe* m = card->findMode(card->mode, false)) {
      duration = m->duration;
      scale = m->scale;
    }
  }
  const double fps = double(scale) / double(duration);
  const int nominal = int(std::lround(fps));
  const std::int64_t start = steadyUs();
  std::int64_t n = 0;
  const json signal = card->cfg.value("signal", json::object());
  while (!card->timedStop) {
    // Due times are computed from the start and not from the previous frame, so sleeping too long
    // does not add up. At 50 fps frame 3 is due 60000 microseconds after the start.
    const std::int64_t due = start + std::int64_t(double(n) * 1e6 / fps);
    const std::int64_t now = steadyUs();
    // Sleeps at most 20 ms at a time, so timedStop is noticed soon even at slow rates. Waking
    // early leads back to the loop test without producing a frame.
    if (due > now) std::this_thread::sleep_for(std::chrono::microseconds(std::min<std::int64_t>(due - now, 20000)));
    if (steadyUs() < due) continue;
    // Frames counted from midnight, starting at ten o'clock. At 50 fps, n = 51 gives 1800051: one
    // second past ten and frame 1 within that second, which as a pair is frame 0 with the field
    // flag, so 10:00:01:00 with flag 2.
    const std::int64_t total = 10 * 3600 * std::int64_t(nominal) + n;
    // Samples per frame at 48 kHz: 960 at 50 fps, 1920 at 25. deliverFrame drops them when audio
    // input is not enabled.
    json recipe = {{"audioFrames", long(std::lround(48000.0 / fps))}};
    if (signal.contains("colour")) recipe["colour"] = signal["colour"];
    // Above 30 fps the frame number counts pairs, the field mark telling which of the two.
    const std::int64_t inSecond = total % nominal;
    const bool pairs = nominal > 30;
    const json tc = {{"h", (total / (3600 * nominal)) % 24},
                     {"m", (total / (60 * nominal)) % 60},
                     {"s", (total / nominal) % 60},
                     {"f", pairs ? inSecond / 2 : inSecond},
                     {"flags", pairs && (inSecond % 2) ? 2 : 0}};
    json ltc = tc, vitc = tc;
    ltc["format"] = "rplt";
    vitc["format"] = "rpv1";
    if (signal.value("rp188", true)) recipe["timecodes"] = json::array({vitc, ltc});
    // While paused, n still advances, so timecode after a resume shows a gap as long as the pause
    // and does not carry on from the last frame.
    if (!card->paused) deliver(*card, recipe);
    ++n;
  }
}

// Asks the timed thread to end and waits for it; without a thread it does nothing. The caller must
// not hold the card's mutex, which the thread needs to finish its frame, and must not be on that
// thread.
void stopTimed(Card& card) {
  card.timedStop = true;
  if (card.timed.joinable()) card.timed.join();
  // Cleared again so that a thread started later does not leave its loop at once.
  card.timedStop = false;
}

// ---- input ---------------------------------------------------------------------

class InputImpl : public IDeckLinkInput {
 public:
  explicit InputImpl(std::shared_ptr<Card> c) : c_(std::move(c)) {}
  ~InputImpl() override = default;
  STANDIN_NO_QUERY
  STANDIN_REFS
  HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** it) override {
    *it = new ModeIteratorImpl(c_->inModes);
    return S_OK;
  }
  HRESULT SetCallback(IDeckLinkInputCallback* cb) override {
    std::lock_guard lock(c_->mutex);
    // The new reference is taken before the old one is dropped. Setting the same callback twice
    // would otherwise destroy it if the card held its last reference.
    if (cb) cb->AddRef();
    if (c_->callback) c_->callback->Release();
    c_->callback = cb;
    return S_OK;
  }
  // An unknown mode gives E_FAIL and an unknown pixel format E_INVALIDARG. Both are checked before
  // any field changes, so a refused call leaves the earlier setting in force.
  HRESULT EnableVideoInput(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags) override {
    std::lock_guard lock(c_->mutex);
    if (c_->cfg.value("failEnable", false) || !c_->findMode(mode, false)) return E_FAIL;
    bool known = false;
    for (const std::string& p : kKnownPixels) known |= code4(p) == format;
    if (!known) return E_INVALIDARG;
    c_->videoEnabled = true;
    ++c_->enables;
    c_->mode = mode;
    c_->pixel = format;
    c_->inputFlags = flags;
    return S_OK;
  }
  HRESULT DisableVideoInput() override {
    std::lock_guard lock(c_->mutex);
    c_->videoEnabled = false;
    return S_OK;
  }
  HRESULT EnableAudioInput(std::uint32_t rate, std::uint32_t type, std::uint32_t channels) override {
    if (rate != kAudioSampleRate48k || type != kAudioSampleType32) return E_INVALIDARG;
    std::lock_guard lock(c_->mutex);
    c_->audioEnabled = true;
    c_->audioChannels = channels;
    return S_OK;
  }
  HRESULT DisableAudioInput() override {
    std::lock_guard lock(c_->mutex);
    c_->audioEnabled = false;
    return S_OK;
  }
  HRESULT StartStreams() override {
    {
      std::lock_guard lock(c_->mutex);
      if (c_->cfg.value("failStart", false) || !c_->videoEnabled) return E_FAIL;
      c_->started = true;
      c_->paused = false;
    }
    // The thread starts only for cards with "timed" in their signal. The joinable test matters
    // when playback resumes after a pause: the old thread is still running, and assigning over it
    // would end the process.
    if (c_->cfg.value("signal", json::object()).value("timed", false) && !c_->timed.joinable())
      c_->timed = std::thread(&timedLoop, c_.get());
    return S_OK;
  }
  HRESULT StopStreams() override {
    // Joined before the lock is taken, since the thread itself locks the card while delivering.
    // For a timed input, this must not be called from the frame callback, which runs on the very
    // thread being joined.
    stopTimed(*c_);
    std::lock_guard lock(c_->mutex);
    c_->started = false;
    return S_OK;
  }
  HRESULT FlushStreams() override { return S_OK; }
  HRESULT PauseStreams() override {
    c_->paused = true;
    return S_OK;
  }
  HRESULT GetHardwareReferenceClock(BMDTimeScale scale, BMDTimeValue* time, BMDTimeValue* inFrame,
                                    BMDTimeValue* perFrame) override {
    if (c_->cfg.value("noHardwareClock", false)) return E_FAIL;
    *time = steadyUs() * scale / 1000000;
    *inFrame = 0;
    *perFrame = 0;
    return S_OK;
  }

 private:
  std::shared_ptr<Card> c_;
  Live live_;
};

// ---- output ----------------------------------------------------------------------

// A frame the system fills and schedules; it carries what was set on it.
class MutableFrameImpl : public IDeckLinkMutableVideoFrame, public IDeckLinkVideoFrameAncillaryPackets {
 public:
  MutableFrameImpl(long w, long h, long rowBytes, std::uint32_t pixel)
      : w_(w), h_(h), rowBytes_(rowBytes), pixel_(pixel), bytes_(std::size_t(rowBytes * h), 0) {}
  ~MutableFrameImpl() override {
    for (IDeckLinkAncillaryPacket* p : packets_) p->Release();
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IDeckLinkVideoFrameAncillaryPackets) {
      // Unlike FrameImpl, this object is its own packet interface, so the query adds a reference
      // to the frame and returns another view of it.
      AddRef();
      *out = static_cast<IDeckLinkVideoFrameAncillaryPackets*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // Both base interfaces declare these methods, and one pair of definitions serves both. A
  // reference taken through either view therefore counts towards the same frame.
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  long GetWidth() override { return w_; }
  long GetHeight() override { return h_; }
  long GetRowBytes() override { return rowBytes_; }
  BMDPixelFormat GetPixelFormat() override { return pixel_; }
  BMDFrameFlags GetFlags() override { return flags_; }
  HRESULT GetBytes(void** buffer) override {
    *buffer = bytes_.data();
    return S_OK;
  }
  HRESULT GetTimecode(BMDTimecodeFormat format, IDeckLinkTimecode** tc) override {
    std::lock_guard lock(mutex_);
    for (const TimecodeRecipe& t : timecodes_)
      if (t.format == format) {
        *tc = new TimecodeImpl(t);
        return S_OK;
      }
    *tc = nullptr;
    return E_FAIL;
  }
  HRESULT SetFlags(BMDFrameFlags flags) override {
    flags_ = flags;
    return S_OK;
  }
  HRESULT SetTimecodeFromComponents(BMDTimecodeFormat format, std::uint8_t h, std::uint8_t m, std::uint8_t s,
                                    std::uint8_t f, BMDTimecodeFlags flags) override {
    std::lock_guard lock(mutex_);
    for (TimecodeRecipe& t : timecodes_)
      if (t.format == format) {
        // One timecode is kept per format: a second call replaces the time and flags but carries
        // over user bits set earlier.
        t = {format, h, m, s, f, flags, t.userBits};
        return S_OK;
      }
    timecodes_.push_back({format, h, m, s, f, flags, 0});
    return S_OK;
  }
  HRESULT SetTimecodeUserBits(BMDTimecodeFormat format, BMDTimecodeUserBits bits) override {
    std::lock_guard lock(mutex_);
    // User bits attach only to a timecode already set. For a format not yet present nothing is
    // stored and the call still returns S_OK, so the components have to be set first.
    for (TimecodeRecipe& t : timecodes_)
      if (t.format == format) t.userBits = bits;
    return S_OK;
  }
  HRESULT GetPacketIterator(IDeckLinkAncillaryPacketIterator** it) override {
    *it = new PacketIteratorImpl(packetRecipes());
    return S_OK;
  }
  HRESULT AttachPacket(IDeckLinkAncillaryPacket* packet) override {
    std::lock_guard lock(mutex_);
    // The frame holds its own reference to each attached packet, given back by DetachAllPackets or
    // the destructor.
    packet->AddRef();
    packets_.push_back(packet);
    return S_OK;
  }
  HRESULT DetachAllPackets() override {
    std::lock_guard lock(mutex_);
    for (IDeckLinkAncillaryPacket* p : packets_) p->Release();
    packets_.clear();
    return S_OK;
  }

  // Copies the packets into plain data through their public interface, since they are the
  // application's objects. The copies stay valid after the frame has been released or its packets
  // detached.
  std::vector<PacketRecipe> packetRecipes() {
    std::lock_guard lock(mutex_);
    std::vector<PacketRecipe> out;
    for (IDeckLinkAncillaryPacket* p : packets_) {
      PacketRecipe recipe{p->GetDID(), p->GetSDID(), p->GetDataStreamIndex(), p->GetLineNumber(), {}};
      const void* data = nullptr;
      std::uint32_t size = 0;
      // A packet that cannot give its bytes in this format is still listed, with an empty body.
      if (p->GetBytes(code4("ui08"), &data, &size) == S_OK && data)
        recipe.bytes.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
      out.push_back(std::move(recipe));
    }
    return out;
  }
  std::vector<TimecodeRecipe> timecodes() {
    std::lock_guard lock(mutex_);
    return timecodes_;
  }

 private:
  long w_, h_, rowBytes_;
  std::uint32_t pixel_, flags_ = 0;
  std::vector<std::uint8_t> bytes_;
  std::mutex mutex_;
  std::vector<TimecodeRecipe> timecodes_;
  std::vector<IDeckLinkAncillaryPacket*> packets_;
  std::atomic<ULONG> refs_{1};
  Live live_;
};

// ---- the recorder: a PNG of every Nth frame and a JSON line per frame -------------

void putBE(std::vector<std::uint8_t>& v, std::uint32_t x) {
  // Writes the highest byte first, as PNG requires: 1920 becomes 0, 0, 7, 128.
  for (int i = 3; i >= 0; --i) v.push_back(std::uint8_t(x >> (8 * i)));
}

// The length covers the body alone, while the checksum covers the four-letter kind and the body.
// They are joined in one buffer first so that crc32 can run over both in one call.
void chunk(std::vector<std::uint8_t>& out, const char* kind, const std::vector<std::uint8_t>& body) {
  putBE(out, std::uint32_t(body.size()));
  std::vector<std::uint8_t> typed(kind, kind + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  putBE(out, std::uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

std::uint8_t clamp8(double v) { return std::uint8_t(std::max(0.0, std::min(255.0, std::round(v)))); }

// RGB rows of a picture in one of the card's pixel formats (BT.709 limited).
std::vector<std::uint8_t> rgbOf(const std::uint8_t* bytes, long w, long h, long rowBytes, std::uint32_t pixel) {
  std::vector<std::uint8_t> rgb(std::size_t(w * h * 3));
  // Undoes yuvOf for one pixel: Y = 180 with neutral chroma gives 164 * 255 / 219, which rounds to
  // 191, the same as 75 % of 255. clamp8 catches mixes that fall outside 0..255.
  auto put = [&](long x, long y, int Y, int U, int V) {
    const double yy = (Y - 16) * 255.0 / 219.0, u = (U - 128) * 255.0 / 224.0, v = (V - 128) * 255.0 / 224.0;
    std::uint8_t* p = rgb.data() + std::size_t((y * w + x) * 3);
    p[0] = clamp8(yy + 1.5748 * v);
    p[1] = clamp8(yy - 0.1873 * u - 0.4681 * v);
    p[2] = clamp8(yy + 1.8556 * u);
  };
  for (long y = 0; y < h; ++y) {
    const std::uint8_t* row = bytes + y * rowBytes;
    if (pixel == code4("BGRA")) {
      for (long x = 0; x < w; ++x) {
        std::uint8_t* p = rgb.data() + std::size_t((y * w + x) * 3);
        p[0] = row[x * 4 + 2];
        p[1] = row[x * 4 + 1];
        p[2] = row[x * 4];
      }
    } else if (pixel == code4("v210")) {
      std::vector<int> c;
      const auto* words = reinterpret_cast<const std::uint32_t*>(row);
      // Unpacks words until the row has two samples per pixel, dropping the lowest two of the ten
      // bits. Padding at the end of the row is not decoded.
      for (long i = 0; long(c.size()) < 2 * w; ++i)
        for (int k = 0; k < 3; ++k) c.push_back(int((words[i] >> (10 * k)) & 0x3ff) >> 2);
      for (long x = 0; x + 1 < w; x += 2) {
        put(x, y, c[std::size_t(2 * x + 1)], c[std::size_t(2 * x)], c[std::size_t(2 * x + 2)]);
        put(x + 1, y, c[std::size_t(2 * x + 3)], c[std::size_t(2 * x)], c[std::size_t(2 * x + 2)]);
      }
    } else {
      // Pixels are converted in pairs because they share chroma, here and in the v210 branch. With
      // an odd width the last column stays black.
      for (long x = 0; x + 1 < w; x += 2) {
        const std::uint8_t* q = row + x * 2;
        put(x, y, q[1], q[0], q[2]);
        put(x + 1, y, q[3], q[0], q[2]);
      }
    }
  }
  return rgb;
}

// Writes an uncomplicated PNG: 8-bit RGB in a single data chunk. If the file cannot be opened, for
// example because the directory does not exist, nothing is written and nothing is reported.
void writePng(const std::string& path, const std::vector<std::uint8_t>& rgb, long w, long h) {
  std::vector<std::uint8_t> raw;
  raw.reserve(std::size_t((w * 3 + 1) * h));
  for (long y = 0; y < h; ++y) {
    // Each PNG row starts with a filter byte; 0 means the row is stored as it is.
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + y * w * 3, rgb.begin() + (y + 1) * w * 3);
  }
  // size goes in as the room available and comes back as the bytes used, hence the resize after
  // compressing.
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<std::uint8_t> packed(size);
  compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 1);
  packed.resize(size);
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header;
  putBE(header, std::uint32_t(w));
  putBE(header, std::uint32_t(h));
  // Eight bits per channel and colour type 2, which is RGB without alpha; the three zeros are the
  // standard compression, filter and non-interlaced settings.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", {});
  // The picture is written under a temporary name and then renamed, so a test waiting for the
  // final name does not open a half-written file.
  const std::string tmp = path + ".part";
  if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path.c_str());
  }
}

// Text of the first "rpv1" timecode, such as 10:00:01:00. Other formats are passed over, and
// without a match the result is empty.
std::string timecodeText(const std::vector<TimecodeRecipe>& list) {
  for (const TimecodeRecipe& t : list)
    if (t.format == code4("rpv1")) {
      char text[16];
      std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", t.h, t.m, t.s, t.f);
      return text;
    }
  return "";
}

bool deliverData(Card& card, std::shared_ptr<FrameData> data);

// One queued output frame. slot is the frame number on the playback timeline, and late records
// that its slot had already been reached when it was scheduled.
struct Scheduled {
  IDeckLinkVideoFrame* frame = nullptr;  // one reference
  std::int64_t slot = 0;
  bool late = false;
};

// Playback state of one card, shared by its OutputImpl objects, the clock thread and the dlsi_
// functions. The mutex covers the queue and the counters and must be free when the completion
// callback runs, because that callback usually schedules the next frame.
struct Playout {
  std::mutex mutex;
  IDeckLinkVideoOutputCallback* callback = nullptr;
  std::vector<Scheduled> queue;
  bool playing = false;
  std::int64_t duration = 1000, scale = 25000;
  std::int64_t position = 0;  // frames shown since playback started
  std::int64_t startUs = 0;
  // Set from "manualClock" when playback starts. No clock thread runs then, and slots go on air
  // only through dlsi_advance.
  bool manual = false;
  std::thread clock;
  std::atomic<bool> stop{false};
  std::uint64_t displayed = 0, completed = 0, late = 0, flushed = 0, repeated = 0, audioSamples = 0;
  std::uint64_t audioPlayed = 0;
};

std::map<Card*, std::shared_ptr<Playout>>& playouts() {
  static auto* m = new std::map<Card*, std::shared_ptr<Playout>>;
  return *m;
}
std::mutex& playoutsMutex() {
  static auto* m = new std::mutex;
  return *m;
}
// Creates the entry on first use and returns the same one afterwards, so output objects opened one
// after another for a card continue with the same queue and counters.
std::shared_ptr<Playout> playoutOf(Card& card) {
  std::lock_guard lock(playoutsMutex());
  auto& p = playouts()[&card];
  if (!p) p = std::make_shared<Playout>();
  return p;
}

// The picture on air: counted, dumped, and sent down the cable.
void show(Card& card, IDeckLinkVideoFrame* frame, std::int64_t slot) {
  std::uint64_t number = 0;
  {
    std::lock_guard lock(card.mutex);
    // Numbers the card's shown frames from 0 across scheduled and synchronous output. The number
    // names the PNG and decides which frames get one.
    number = card.scheduled++;
  }
  // Timecodes and packets can be read only from this driver's own frame class. A frame that turns
  // out to be something else is still dumped and sent on, but without them.
  auto* mutableFrame = dynamic_cast<MutableFrameImpl*>(frame);
  if (!mutableFrame) {
    void* inner = nullptr;  // an HDR wrapper passes the packet interface on
    if (frame->QueryInterface(IID_IDeckLinkVideoFrameAncillaryPackets, &inner) == S_OK && inner) {
      mutableFrame = dynamic_cast<MutableFrameImpl*>(static_cast<IDeckLinkVideoFrameAncillaryPackets*>(inner));
      // The reference is dropped at once and mutableFrame is used further on. That holds because
      // the wrapper, alive for the whole call, keeps its inner frame.
      static_cast<IDeckLinkVideoFrameAncillaryPackets*>(inner)->Release();
    }
  }
  void* bytes = nullptr;
  frame->GetBytes(&bytes);
  const long w = frame->GetWidth(), h = frame->GetHeight(), rowBytes = frame->GetRowBytes();
  const std::uint32_t pixel = frame->GetPixelFormat();
  const std::vector<TimecodeRecipe> timecodes = mutableFrame ? mutableFrame->timecodes() : std::vector<TimecodeRecipe>{};
  const json dump = card.cfg.value("dump", json());
  if (dump.is_object() && bytes) {
    const std::string dir = dump.value("dir", std::string("."));
    // Values below 1 count as 1, which also avoids dividing by zero. With 25, frames 0, 25, 50 and
    // so on get a picture; the others get just a log line with an empty "png".
    const int every = std::max(1, dump.value("every", 25));
    std::string png;
    if (number % std::uint64_t(every) == 0) {
      png = dir + "/frame-" + std::to_string(number) + ".png";
      writePng(png, rgbOf(static_cast<const std::uint8_t*>(bytes), w, h, rowBytes, pixel), w, h);
    }
    bool field = false;
    for (const TimecodeRecipe& t : timecodes) field |= t.format == code4("rpv1") && (t.flags & 2);
    const json line = {{"frame", number}, {"slot", slot}, {"timecode", timecodeText(timecodes)}, {"field", field},
                       {"png", png}};
    // Opened for appending and closed again for each frame, so a test can read whole lines while
    // playback is still running.
    if (FILE* f = std::fopen((dir + "/log.jsonl").c_str(), "a")) {
      std::fprintf(f, "%s\n", line.dump().c_str());
      std::fclose(f);
    }
  }
  if (card.cfg.contains("cable") && bytes) {
    Driver& d = driver();
    std::shared_ptr<Card> target;
    {
      // The driver is locked just to find the target card. It must be free during delivery, which
      // runs the receiving application's callback.
      std::lock_guard lock(d.mutex);
      const int to = card.cfg["cable"].get<int>();
      if (to >= 0 && std::size_t(to) < d.cards.size()) target = d.cards[std::size_t(to)];
    }
    if (target) {
      auto data = std::make_shared<FrameData>();
      data->width = w;
      data->height = h;
      data->rowBytes = rowBytes;
      data->pixel = pixel;
      // The picture is copied because the sender may refill its frame as soon as it is told of
      // completion, while the receiver may hold on to what it got.
      data->bytes.assign(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + rowBytes * h);
      data->timecodes = timecodes;
      if (mutableFrame) data->packets = mutableFrame->packetRecipes();
      data->hardwareUs = steadyUs();
      // The receiver gets the picture in the sender's size and pixel format, whatever mode its
      // input was enabled with. If its input is off or has no callback, the frame is dropped.
      deliverData(*target, data);
    }
  }
}

// Ends a scheduled frame's life here: counts the result, tells the application, then drops the
// reference taken when it was scheduled. s.frame must not be used afterwards.
void complete(Playout& p, Scheduled s, BMDOutputFrameCompletionResult result) {
  IDeckLinkVideoOutputCallback* cb = nullptr;
  {
    std::lock_guard lock(p.mutex);
    cb = p.callback;
    if (result == kFrameCompleted) ++p.completed;
    if (result == kFrameDisplayedLate) ++p.late;
    if (result == kFrameFlushed) ++p.flushed;
  }
  // Called without the lock so that the callback can schedule another frame. The counters are
  // already up to date by then.
  if (cb) cb->ScheduledFrameCompleted(s.frame, result);
  s.frame->Release();
}

// Slot `k` goes on air.
void advanceTo(Card& card, Playout& p, std::int64_t k) {
  // Due frames are moved out of the queue under the lock and shown after it is released, since
  // both show and complete may run application callbacks that lock the playout again.
  std::vector<Scheduled> due;
  {
    std::lock_guard lock(p.mutex);
    p.position = k;
    for (auto it = p.queue.begin(); it != p.queue.end();) {
      if (it->slot <= k) {
        due.push_back(*it);
        it = p.queue.erase(it);
      } else {
        ++it;
      }
    }
    // Nothing was due, so the previous picture would stay on screen for this slot.
    if (due.empty()) ++p.repeated;
    p.displayed += due.size();
    // Samples used up per slot: 48000 * 1000 / 50000 is 960. The minimum on the next line keeps
    // the played count from passing what was written, so the buffered count cannot go below zero.
    const std::uint64_t block = std::uint64_t(48000 * p.duration / std::max<std::int64_t>(1, p.scale));
    p.audioPlayed = std::min(p.audioSamples, p.audioPlayed + block);
  }
  for (Scheduled& s : due) {
    // The frame is shown before it is completed, because completion allows the application to
    // reuse its memory.
    show(card, s.frame, s.slot);
    // At k = 5 a frame for slot 5 that was queued in time is completed, while one for slot 3 is
    // displayed late. A frame scheduled after its slot was reached is late as well.
    complete(p, s, s.late || s.slot < k ? kFrameDisplayedLate : kFrameCompleted);
  }
}

// Puts slots on air at the mode's rate until stop is set. The shared_ptr keeps the playout alive,
// but the card is a plain pointer, so StopScheduledPlayback has to join this thread before the
// card goes.
void clockLoop(Card* card, std::shared_ptr<Playout> p) {
  std::int64_t k = 0;
  while (!p->stop) {
    // Slot times are measured from the start, so errors do not add up: at 1000 / 50000, slot 3 is
    // due after 60000 microseconds. If the thread falls behind, it runs the missed slots one after
    // another without sleeping.
    const std::int64_t due = p->startUs + k * p->duration * 1000000 / p->scale;
    const std::int64_t now = steadyUs();
    if (due > now) {
      std::this_thread::sleep_for(std::chrono::microseconds(std::min<std::int64_t>(due - now, 20000)));
      continue;
    }
    advanceTo(*card, *p, k);
    ++k;
  }
}

class KeyerImpl : public IDeckLinkKeyer {
 public:
  STANDIN_NO_QUERY
  STANDIN_REFS
  HRESULT Enable(BOOL) override { return S_OK; }
  HRESULT SetLevel(std::uint8_t) override { return S_OK; }
  HRESULT Disable() override { return S_OK; }

 private:
  Live live_;
};

class OutputImpl : public IDeckLinkOutput {
 public:
  explicit OutputImpl(std::shared_ptr<Card> c) : c_(std::move(c)), p_(playoutOf(*c_)) {}
  STANDIN_NO_QUERY
  STANDIN_REFS
  HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** it) override {
    *it = new ModeIteratorImpl(c_->outModes);
    return S_OK;
  }
  HRESULT EnableVideoOutput(BMDDisplayMode mode, BMDVideoOutputFlags) override {
    std::lock_guard lock(c_->mutex);
    // An output that is already enabled is refused, so changing the mode means calling
    // DisableVideoOutput first.
    if (c_->cfg.value("failOutput", false) || c_->outputEnabled) return E_FAIL;
    const ModeRecipe* m = c_->findMode(mode, true);
    if (!m) return E_FAIL;
    c_->outputEnabled = true;
    c_->outMode = mode;
    // The card is locked before the playout here. Code that needs both must keep this order, or
    // two threads could wait for each other.
    std::lock_guard plock(p_->mutex);
    p_->duration = m->duration;
    p_->scale = m->scale;
    return S_OK;
  }
  HRESULT DisableVideoOutput() override {
    std::lock_guard lock(c_->mutex);
    c_->outputEnabled = false;
    return S_OK;
  }
  HRESULT CreateVideoFrame(long w, long h, long rowBytes, BMDPixelFormat format, BMDFrameFlags,
                           IDeckLinkMutableVideoFrame** frame) override {
    if (w <= 0 || h <= 0 || rowBytes <= 0) return E_INVALIDARG;
    *frame = new MutableFrameImpl(w, h, rowBytes, format);
    return S_OK;
  }
  HRESULT DisplayVideoFrameSync(IDeckLinkVideoFrame* frame) override {
    if (!frame) return E_INVALIDARG;
    // Shown at once, outside the queue. Slot -1 marks it in the log as not scheduled.
    show(*c_, frame, -1);
    return S_OK;
  }
  HRESULT ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue time, BMDTimeDuration duration,
                             BMDTimeScale scale) override {
    if (!frame || duration <= 0 || scale <= 0) return E_INVALIDARG;
    std::lock_guard lock(p_->mutex);
    // The queue holds at most 64 frames; the caller has to wait for completions before scheduling
    // more.
    if (p_->queue.size() >= 64) return E_FAIL;
    frame->AddRef();
    // Time and duration are in the same scale, which therefore cancels out: 3000 / 1000 is slot 3.
    // A time inside a slot is rounded down to its start.
    const std::int64_t slot = time / duration;
    // Lateness is judged now: with playback at position 5, a frame for slot 5 is late and one for
    // slot 6 is not. Frames queued before playback starts are never marked.
    p_->queue.push_back({frame, slot, p_->playing && slot <= p_->position});
    return S_OK;
  }
  HRESULT SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* cb) override {
    std::lock_guard lock(p_->mutex);
    // Kept as a plain pointer without a reference, so the callback object must stay alive until
    // another one, or null, has been set and playback has stopped.
    p_->callback = cb;
    return S_OK;
  }
  HRESULT GetBufferedVideoFrameCount(std::uint32_t* count) override {
    std::lock_guard lock(p_->mutex);
    *count = std::uint32_t(p_->queue.size());
    return S_OK;
  }
  HRESULT EnableAudioOutput(std::uint32_t rate, std::uint32_t type, std::uint32_t, std::uint32_t) override {
    return rate == kAudioSampleRate48k && type == kAudioSampleType32 ? S_OK : E_INVALIDARG;
  }
  HRESULT DisableAudioOutput() override { return S_OK; }
  HRESULT WriteAudioSamplesSync(void*, std::uint32_t n, std::uint32_t* written) override {
    std::lock_guard lock(p_->mutex);
    p_->audioSamples += n;
    *written = n;
    return S_OK;
  }
  HRESULT GetBufferedAudioSampleFrameCount(std::uint32_t* count) override {
    std::lock_guard lock(p_->mutex);
    *count = std::uint32_t(p_->audioSamples - p_->audioPlayed);
    return S_OK;
  }
  HRESULT ScheduleAudioSamples(void*, std::uint32_t n, BMDTimeValue, BMDTimeScale, std::uint32_t* written) override {
    std::lock_guard lock(p_->mutex);
    p_->audioSamples += n;
    if (written) *written = n;
    return S_OK;
  }
  HRESULT StartScheduledPlayback(BMDTimeValue, BMDTimeScale, double) override {
    {
      std::lock_guard lock(p_->mutex);
      // Starting twice is refused; assigning a second clock thread over the running one would end
      // the process.
      if (p_->playing) return E_FAIL;
      p_->playing = true;
      p_->position = 0;
      p_->startUs = steadyUs();
      p_->manual = c_->cfg.value("manualClock", false);
    }
    if (!p_->manual) {
      // Cleared before the thread is created, because an earlier StopScheduledPlayback leaves it
      // set and the new loop would end at once.
      p_->stop = false;
      p_->clock = std::thread(&clockLoop, c_.get(), p_);
    }
    return S_OK;
  }
  HRESULT StopScheduledPlayback(BMDTimeValue, BMDTimeValue* actual, BMDTimeScale) override {
    p_->stop = true;
    // Joining first guarantees that no slot goes on air while the queue is emptied. The lock is
    // not held, as the clock thread needs it, and the completion callback must not call this,
    // since it may be running on that thread.
    if (p_->clock.joinable()) p_->clock.join();
    std::vector<Scheduled> left;
    {
      std::lock_guard lock(p_->mutex);
      p_->playing = false;
      left.swap(p_->queue);
    }
    // Frames never shown are still reported, as flushed, so the application gets exactly one
    // completion for each frame it scheduled.
    for (Scheduled& s : left) complete(*p_, s, kFrameFlushed);
    if (actual) *actual = 0;
    return S_OK;
  }
  HRESULT GetScheduledStreamTime(BMDTimeScale scale, BMDTimeValue* time, double* speed) override {
    std::lock_guard lock(p_->mutex);
    // Before playback starts and after it stops there is no stream time: the outputs are set to 0
    // and the call fails.
    if (!p_->playing) {
      *time = 0;
      *speed = 0;
      return E_FAIL;
    }
    // Manual clocks stand on their slot; timed ones move with the steady clock.
    const double seconds = p_->manual ? double(p_->position) * double(p_->duration) / double(p_->scale)
                                      : double(steadyUs() - p_->startUs) / 1e6;
    *time = BMDTimeValue(seconds * double(scale));
    *speed = 1.0;
    return S_OK;
  }
  HRESULT GetHardwareReferenceClock(BMDTimeScale scale, BMDTimeValue* time, BMDTimeValue* inFrame,
                                    BMDTimeValue* perFrame) override {
    *time = steadyUs() * scale / 1000000;
    *inFrame = 0;
    *perFrame = 0;
    return S_OK;
  }

 private:
  std::shared_ptr<Card> c_;
  std::shared_ptr<Playout> p_;
  Live live_;
};

// ---- devices ---------------------------------------------------------------------

class DeviceImpl : public IDeckLink {
 public:
  explicit DeviceImpl(std::shared_ptr<Card> c) : c_(std::move(c)) {}
  // Offers an interface only if the card's settings allow it; input is on by default, output and
  // keyer are off. Each query creates a new object over the same Card, so what one input object
  // sets is seen by the next.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    auto card = c_;
    const json cfg = c_->cfg;
    if (iid == IID_IDeckLinkProfileAttributes && !cfg.value("noAttributes", false))
      *out = static_cast<IDeckLinkProfileAttributes*>(
          new ItemsT<IDeckLinkProfileAttributes>([card](const std::string& code) { return attributeOf(card, code); }));
    else if (iid == IID_IDeckLinkStatus && !cfg.value("noStatus", false))
      *out = static_cast<IDeckLinkStatus*>(
          new StatusImpl([card](const std::string& code) { return statusOf(card, code); }));
    else if (iid == IID_IDeckLinkConfiguration && !cfg.value("noConfiguration", false))
      *out = static_cast<IDeckLinkConfiguration*>(
          new ConfigImpl([card](const std::string& code) { return configOf(card, code); }, card));
    else if (iid == IID_IDeckLinkInput && cfg.value("capture", true) && !cfg.value("noInput", false))
      *out = static_cast<IDeckLinkInput*>(new InputImpl(card));
    else if (iid == IID_IDeckLinkOutput && cfg.value("play", false))
      *out = static_cast<IDeckLinkOutput*>(new OutputImpl(card));
    else if (iid == IID_IDeckLinkKeyer && (cfg.value("internalKeying", false) || cfg.value("externalKeying", false)))
      *out = static_cast<IDeckLinkKeyer*>(new KeyerImpl);
    return *out ? S_OK : E_NOINTERFACE;
  }
  STANDIN_REFS
  HRESULT GetModelName(DLString* name) override {
    *name = dup(c_->cfg.value("model", c_->name()));
    return S_OK;
  }
  HRESULT GetDisplayName(DLString* name) override {
    *name = dup(c_->name());
    return S_OK;
  }

 private:
  std::shared_ptr<Card> c_;
};

class InfoImpl : public ItemsT<IDeckLinkAPIInformation> {
 public:
  using ItemsT::ItemsT;
};

class IteratorImpl : public IDeckLinkIterator {
 public:
  // Takes a copy of the card list and the document, so an iterator already in use is not disturbed
  // by a later dlsi_configure.
  explicit IteratorImpl(std::vector<std::shared_ptr<Card>> cards, json doc)
      : cards_(std::move(cards)), doc_(std::move(doc)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IDeckLinkAPIInformation || doc_.value("noInformation", false)) return E_NOINTERFACE;
    const json doc = doc_;
    *out = static_cast<IDeckLinkAPIInformation*>(new InfoImpl([doc](const std::string& code) {
      return code == "vers" && doc.contains("version") ? doc["version"] : json();
    }));
    return S_OK;
  }
  STANDIN_REFS
  HRESULT Next(IDeckLink** deckLink) override {
    {
      Driver& d = driver();
      std::unique_lock lock(d.mutex);
      // While hang is set, Next blocks here, before the end-of-list test, so even a finished
      // iterator hangs. Waiting releases the mutex, which dlsi_set_hang needs to end it.
      d.cv.wait(lock, [&] { return !d.hang; });
    }
    if (next_ >= cards_.size()) return E_FAIL;
    *deckLink = new DeviceImpl(cards_[next_++]);
    return S_OK;
  }

 private:
  std::vector<std::shared_ptr<Card>> cards_;
  json doc_;
  std::size_t next_ = 0;
  Live live_;
};

}  // namespace

extern "C" {

// Exported by name even when the library is built with hidden symbols, so that it can be looked up
// after loading.
__attribute__((visibility("default"))) std::int32_t brvDeckLinkApiLevel() { return kApiLevel; }

__attribute__((visibility("default"))) IDeckLinkIterator* CreateDeckLinkIteratorInstance_0004() {
  Driver& d = driver();
  std::lock_guard lock(d.mutex);
  ensureConfigured(d);
  // Acts like a machine without a usable driver: no iterator is returned at all, as opposed to one
  // that finds no cards.
  if (d.doc.value("missing", false)) return nullptr;
  return new IteratorImpl(d.cards, d.doc);
}

// Replaces the configuration at any time. Null or text that is not JSON gives a driver without
// cards, not an error.
void dlsi_configure(const char* text) {
  Driver& d = driver();
  const json doc = json::parse(text ? text : "{}", nullptr, false);
  std::lock_guard lock(d.mutex);
  configureLocked(d, doc.is_discarded() ? json::object() : doc);
}

int dlsi_live_objects() { return gLive.load(); }

// Makes iterators block in Next, or lets them go again with 0. notify_all is needed because
// several threads may be waiting.
void dlsi_set_hang(int hang) {
  Driver& d = driver();
  {
    std::lock_guard lock(d.mutex);
    d.hang = hang != 0;
  }
  d.cv.notify_all();
}

// Delivers one frame on the calling thread, so the callback has finished when this returns. Null
// or bad JSON gives a default frame; -1 means there is no such card, no enabled input or no
// callback.
int dlsi_deliver(int index, const char* frameJson) {
  auto card = cardAt(index);
  if (!card) return -1;
  const json recipe = json::parse(frameJson ? frameJson : "{}", nullptr, false);
  return deliver(*card, recipe.is_discarded() ? json::object() : recipe) ? 0 : -1;
}

// Tells the application that the signal changed, without touching the card's own mode: that
// changes only when the application enables the input again. The mode must be one of the card's
// input modes.
int dlsi_format_change(int index, const char* modeCode, std::uint32_t events, std::uint32_t flags) {
  auto card = cardAt(index);
  if (!card) return -1;
  IDeckLinkInputCallback* cb = nullptr;
  ModeRecipe mode;
  {
    std::lock_guard lock(card->mutex);
    const ModeRecipe* m = card->findMode(code4(modeCode ? modeCode : ""), false);
    if (!m || !card->callback) return -1;
    mode = *m;
    cb = card->callback;
    cb->AddRef();
  }
  auto* m = new ModeImpl(mode);
  cb->VideoInputFormatChanged(events, m, flags);
  m->Release();
  cb->Release();
  return 0;
}

// Moves playback on one slot at a time, so each slot gets its own completions: from position 4,
// two steps air slot 5 and then slot 6. It fails as soon as playback is found stopped, even
// partway through.
int dlsi_advance(int index, int slots) {
  auto card = cardAt(index);
  if (!card) return -1;
  auto p = playoutOf(*card);
  for (int i = 0; i < slots; ++i) {
    std::int64_t k;
    {
      std::lock_guard lock(p->mutex);
      if (!p->playing) return -1;
      k = p->position + 1;
    }
    advanceTo(*card, *p, k);
  }
  return 0;
}

// Returns a snapshot as JSON text, or "null" for an unknown card. The pointer stays valid until
// the same thread calls this function again.
const char* dlsi_playout(int index) {
  static thread_local std::string text;
  auto card = cardAt(index);
  if (!card) return "null";
  auto p = playoutOf(*card);
  std::lock_guard lock(p->mutex);
  json slots = json::array();
  for (const Scheduled& s : p->queue) slots.push_back(s.slot);
  text = json{{"playing", p->playing}, {"position", p->position}, {"queued", slots}, {"displayed", p->displayed},
              {"completed", p->completed}, {"late", p->late}, {"flushed", p->flushed}, {"repeated", p->repeated},
              {"audioSamples", p->audioSamples}}.dump();
  return text.c_str();
}

// Works like dlsi_playout, with its own text per thread, and reports what the application set on
// the card. Before video has been enabled, mode and pixel are four zero characters.
const char* dlsi_state(int index) {
  static thread_local std::string text;
  auto card = cardAt(index);
  if (!card) return "null";
  std::lock_guard lock(card->mutex);
  json s = {{"videoEnabled", card->videoEnabled},
            {"mode", text4(card->mode)},
            {"pixel", text4(card->pixel)},
            {"inputFlags", card->inputFlags},
            {"audioEnabled", card->audioEnabled},
            {"audioChannels", card->audioChannels},
            {"started", card->started},
            {"connection", card->connection},
            {"callback", card->callback != nullptr},
            {"delivered", card->delivered},
            {"enables", card->enables},
            {"outputEnabled", card->outputEnabled},
            {"scheduled", card->scheduled}};
  text = s.dump();
  return text.c_str();
}

}  // extern "C"
