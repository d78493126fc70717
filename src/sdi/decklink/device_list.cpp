/*
 * Keeps the list of DeckLink devices and answers questions about the driver from it. One
 * background thread makes the driver calls of a scan and swaps the result into a shared registry;
 * the query functions request a scan if needed and wait for it up to a time limit. A driver that
 * hangs therefore blocks that thread but not its callers for good, who go on with the last known
 * list. Records are copied out, so callers keep theirs when a later scan replaces the list.
 */
#include "sdi/decklink/device_list.h"

#include <QDebug>
#include <QRegularExpression>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "sdi/decklink/driver_binding.h"
#include "sdi/decklink/modes.h"

namespace brv::dl {

namespace {

using dlapi::fourcc;

// State shared by the scan thread and the callers, guarded by mutex. A scanStartedMs other than 0
// means a scan is running, generation grows by one with each finished scan, and hung is set when a
// caller's wait ran out during a scan.
struct Registry {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Device>* list = new std::vector<Device>;
  bool available = false;
  QString version;
  bool scanned = false;
  bool scanRequested = false;
  bool hung = false;
  std::int64_t scanStartedMs = 0;
  std::uint64_t generation = 0;
  bool threadStarted = false;
};

// Never destroyed: the detached scan thread waits on its condition variable
// for the life of the process, and destroying a condition variable that a
// thread waits on blocks the exit.
Registry& reg() {
  static Registry* r = new Registry;
  return *r;
}

std::int64_t steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const char* const kSupportSite = "www.blackmagicdesign.com/support";

// takeString is called after a failure too, so a string the driver may have set is still freed.
QString readString(dlapi::IDeckLinkItems* items, dlapi::BMDItemId id) {
  dlapi::DLString s = nullptr;
  if (items->GetString(id, &s) != dlapi::S_OK) {
    takeString(s);
    return {};
  }
  return takeString(s);
}

// Reads a device's properties and takes over the caller's reference to it. A value the driver does
// not report keeps the default from Device. The devices found before it are needed for numbering
// equal names.
Device readDevice(dlapi::IDeckLink* deckLink, const std::vector<Device>& before) {
  Device d;
  dlapi::DLString s = nullptr;
  if (deckLink->GetDisplayName(&s) == dlapi::S_OK) d.name = takeString(s);
  else takeString(s);
  s = nullptr;
  if (deckLink->GetModelName(&s) == dlapi::S_OK) d.model = takeString(s);
  else takeString(s);
  if (d.name.isEmpty()) d.name = d.model;
  std::int64_t persistentId = 0;
  if (auto attrs = query<dlapi::IDeckLinkProfileAttributes>(deckLink, dlapi::IID_IDeckLinkProfileAttributes)) {
    std::int64_t v = 0;
    dlapi::BOOL f = false;
    if (attrs->GetInt(fourcc("vios"), &v) == dlapi::S_OK) {
      d.canCapture = v & 1;
      d.canPlay = v & 2;
    }
    if (attrs->GetFlag(fourcc("infd"), &f) == dlapi::S_OK) d.formatDetection = f;
    if (attrs->GetFlag(fourcc("keyi"), &f) == dlapi::S_OK) d.internalKeying = f;
    if (attrs->GetFlag(fourcc("keye"), &f) == dlapi::S_OK) d.externalKeying = f;
    if (attrs->GetInt(fourcc("mach"), &v) == dlapi::S_OK) d.maxAudioChannels = std::int32_t(v);
    if (attrs->GetInt(fourcc("vicn"), &v) == dlapi::S_OK) d.inputConnections = v;
    if (attrs->GetInt(fourcc("vocn"), &v) == dlapi::S_OK) d.outputConnections = v;
    if (attrs->GetInt(fourcc("peid"), &v) == dlapi::S_OK) persistentId = v;
    std::int64_t index = 0, count = 0;
    if (attrs->GetInt(fourcc("subi"), &index) == dlapi::S_OK && attrs->GetInt(fourcc("nsbd"), &count) == dlapi::S_OK) {
      d.subDeviceIndex = std::int32_t(index);
      d.subDeviceCount = std::int32_t(count);
    }
  }
  // Without a persistent id, equal names are numbered in the order found: the second "X" becomes
  // "name:X#2". Such an id can move to another device when the order changes.
  int n = 1;
  for (const Device& other : before) n += other.name == d.name;
  d.id = persistentId != 0 ? QString("pid:%1").arg(persistentId) : QString("name:%1#%2").arg(d.name).arg(n);
  auto modesOf = [](auto io) {
    std::vector<Mode> modes;
    if (!io) return modes;
    dlapi::IDeckLinkDisplayModeIterator* it = nullptr;
    if (io->GetDisplayModeIterator(&it) == dlapi::S_OK && it) {
      modes = readModes(it);
      it->Release();
    }
    return modes;
  };
  if (d.canCapture) d.inputModes = modesOf(query<dlapi::IDeckLinkInput>(deckLink, dlapi::IID_IDeckLinkInput));
  if (d.canPlay) d.outputModes = modesOf(query<dlapi::IDeckLinkOutput>(deckLink, dlapi::IID_IDeckLinkOutput));
  // The reference handed out by the iterator passes to the record, so scanLoop must not release
  // it.
  d.deckLink = Ref<dlapi::IDeckLink>::adopt(deckLink);
  return d;
}

// Waits for a request, scans with the lock released and stores the result under it. The request
// flag is cleared before the scan, so a request made during one is kept and leads to another.
void scanLoop() {
  Registry& r = reg();
  std::unique_lock lock(r.mutex);
  for (;;) {
    r.cv.wait(lock, [&] { return r.scanRequested; });
    r.scanRequested = false;
    r.scanStartedMs = steadyMs();
    lock.unlock();

    std::vector<Device> fresh;
    QString version;
    dlapi::IDeckLinkIterator* iterator = createIterator();
    if (!iterator) {
      qInfo().noquote() << QString("DeckLink: %1 (%2)").arg("Desktop Video is not installed",
                                                            QString::fromStdString(bindingProblem()));
    } else {
      if (auto info = query<dlapi::IDeckLinkAPIInformation>(iterator, dlapi::IID_IDeckLinkAPIInformation))
        version = readString(info.get(), fourcc("vers"));
      dlapi::IDeckLink* deckLink = nullptr;
      while (iterator->Next(&deckLink) == dlapi::S_OK && deckLink) {
        fresh.push_back(readDevice(deckLink, fresh));
        // Ownership has passed on; the loop condition must not see the old pointer again.
        deckLink = nullptr;
      }
      iterator->Release();
      nameCards(fresh);
      QStringList names;
      for (const Device& d : fresh) names << d.name;
      qInfo().noquote() << QString("DeckLink: Desktop Video %1, %2 device(s): %3")
                               .arg(version)
                               .arg(fresh.size())
                               .arg(names.join(", "));
    }

    lock.lock();
    // A scan that ends after its time limit still counts, and the driver is then regarded as
    // responding again.
    r.hung = false;
    std::vector<Device> old = std::move(*r.list);
    *r.list = std::move(fresh);
    // The iterator has been released by now; the pointer merely tells whether there was one.
    r.available = iterator != nullptr;
    r.version = version;
    r.scanned = true;
    r.scanStartedMs = 0;
    ++r.generation;
    r.cv.notify_all();
    // The old records release their driver objects without the lock.
    lock.unlock();
    old.clear();
    lock.lock();
  }
}

// At exit a scan that still runs would hang the process in the driver's own
// clean-up: the process ends at once, with its log written out.
void exitGuard() {
  Registry& r = reg();
  bool running = false;
  {
    std::lock_guard lock(r.mutex);
    running = r.scanStartedMs != 0;
  }
  if (running) {
    std::fflush(nullptr);
    _exit(0);
  }
}

// Called with the registry lock held, which makes the flag enough to start one thread and register
// one exit handler.
void startScanThread(Registry& r) {
  if (r.threadStarted) return;
  r.threadStarted = true;
  std::atexit(&exitGuard);
  std::thread(&scanLoop).detach();
}

// With the registry lock held.
void ensureScanned(std::unique_lock<std::mutex>& lock, bool force) {
  Registry& r = reg();
  if (!force && r.scanned) return;
  startScanThread(r);
  // Remembered before waiting, so the end of a scan shows as a changed number. A scan already
  // under way satisfies the wait as well; the one requested here then follows it.
  const std::uint64_t generation = r.generation;
  r.scanRequested = true;
  r.cv.notify_all();
  // After a hang, callers leave at once instead of each waiting out the limit. The request stays
  // set for when the thread comes back.
  if (r.hung) return;
  if (r.scanStartedMs != 0 && steadyMs() - r.scanStartedMs > kScanTimeoutMs - 1) return;
  const bool done = r.cv.wait_for(lock, std::chrono::milliseconds(kScanTimeoutMs),
                                  [&] { return r.generation != generation; });
  // Running out of time counts as a hang if a scan is in progress at that moment.
  if (!done && r.scanStartedMs != 0) r.hung = true;
}

bool respondingLocked(const Registry& r) {
  if (r.hung) return false;
  return !(r.scanStartedMs != 0 && steadyMs() - r.scanStartedMs >= kScanTimeoutMs);
}

// "12.4.1" gives 12; a text without a leading number gives 0.
int majorOf(const QString& version) {
  bool ok = false;
  const int major = version.section('.', 0, 0).toInt(&ok);
  return ok ? major : 0;
}

}  // namespace

// Frees the driver's string after copying it, so the caller must not use the pointer again. Null
// gives an empty text.
QString takeString(dlapi::DLString s) {
  if (!s) return {};
  QString text = QString::fromUtf8(s);
  std::free(s);
  return text;
}

bool driverAvailable() {
  Registry& r = reg();
  std::unique_lock lock(r.mutex);
  ensureScanned(lock, false);
  return r.available;
}

// Starts the first scan without waiting for it, so later callers may find it finished. Does
// nothing if a scan is done, requested or running.
void prescan() {
  Registry& r = reg();
  std::lock_guard lock(r.mutex);
  if (r.scanned || r.scanRequested || r.scanStartedMs != 0) return;
  startScanThread(r);
  r.scanRequested = true;
  r.cv.notify_all();
}

// Returns the first problem that applies, or an empty text. A hang is tested first, because a
// first scan that never ended leaves available false and would read as a missing installation.
QString driverProblem() {
  Registry& r = reg();
  std::unique_lock lock(r.mutex);
  ensureScanned(lock, false);
  if (r.hung || (r.scanStartedMs != 0 && steadyMs() - r.scanStartedMs >= kScanTimeoutMs))
    return "The Blackmagic Desktop Video driver is not responding. Restart the computer (restarting Brivane does "
           "not help).";
  if (!r.available)
    return QString("Blackmagic Desktop Video is not installed. Install it from %1 (DeckLink, UltraStudio, "
                   "Intensity) and restart Brivane.")
        .arg(kSupportSite);
  // An unknown version passes, but one that cannot be parsed counts as 0 and is reported as too
  // old.
  if (!r.version.isEmpty() && majorOf(r.version) < 12)
    return QString("Blackmagic Desktop Video %1 is too old: Brivane needs version 12 or newer. Update it from %2 "
                   "and restart the computer.")
        .arg(r.version, kSupportSite);
  if (r.list->empty())
    return QString("Blackmagic Desktop Video %1 is installed, but it reports no devices. Check that the card "
                   "appears in Desktop Video Setup and restart the computer.")
        .arg(r.version);
  return {};
}

// Neither starts a scan nor waits for one, so it answers at once and is true before the first
// scan.
bool driverResponding() {
  Registry& r = reg();
  std::lock_guard lock(r.mutex);
  return respondingLocked(r);
}

QString driverVersion() {
  Registry& r = reg();
  std::unique_lock lock(r.mutex);
  ensureScanned(lock, false);
  return r.version;
}

std::vector<Device> devices(bool rescan) {
  Registry& r = reg();
  std::unique_lock lock(r.mutex);
  ensureScanned(lock, rescan);
  return *r.list;
}

// Looks for the exact id, then the name, then the name without a trailing number; the first hit
// wins. "name:X 3#2" is searched as "X 3" and at last as "X", so a saved setting can still find a
// device whose id or number has changed.
std::optional<Device> findDevice(const QString& key) {
  Registry& r = reg();
  std::unique_lock lock(r.mutex);
  ensureScanned(lock, false);
  const std::vector<Device>& list = *r.list;
  for (const Device& d : list)
    if (d.id == key) return d;
  QString wanted = key.startsWith("name:") ? key.mid(5).section('#', 0, 0) : key;
  for (const Device& d : list)
    if (d.name == wanted) return d;
  static const QRegularExpression trailingNumber("\\s+\\d+$");
  QString bare = wanted;
  bare.remove(trailingNumber);
  if (bare != wanted)
    for (const Device& d : list)
      if (d.name == bare) return d;
  return std::nullopt;
}

namespace {
const std::pair<std::int64_t, const char*> kConnections[] = {{1, "SDI"},       {2, "HDMI"},       {4, "Optical SDI"},
                                                             {8, "Component"}, {16, "Composite"}, {32, "S-Video"}};
}

QStringList connectionNames(std::int64_t bits) {
  QStringList names;
  for (const auto& [bit, name] : kConnections)
    if (bits & bit) names << name;
  return names;
}

// The name must match exactly, including case; 0 stands for no known connector.
std::int64_t connectionOf(const QString& name) {
  for (const auto& [bit, text] : kConnections)
    if (name == QLatin1String(text)) return bit;
  return 0;
}

// Turns a code back into its four characters, highest byte first: 0x32767579 gives "2vuy". Bytes
// outside printable ASCII become '?'.
QString fourcc(std::int64_t code) {
  QString out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const int b = int((std::uint64_t(code) >> shift) & 0xff);
    out += (b >= 32 && b <= 126) ? QChar(b) : QChar('?');
  }
  return out;
}

}  // namespace brv::dl
