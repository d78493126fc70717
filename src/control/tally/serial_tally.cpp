/*
 * Turns the program and preview sets into pin states and writes the differences to serial ports.
 * Each pass of `update` builds the wanted pins per port afresh, drops ports no longer wanted,
 * opens missing ones and sends what differs from `sent`, the record of what each port was last
 * told. As nothing else carries over, a change missed while a port is closed or settling is picked
 * up by a later pass.
 */
#include "control/tally/serial_tally.h"

#include <QDeadlineTimer>

#include "app/store.h"

namespace brv {

namespace {

// Pin 13 lit gives "P13=1\n".
QByteArray line(int pin, int value) { return QByteArrayLiteral("P") + QByteArray::number(pin) + '=' + QByteArray::number(value) + '\n'; }

// Darkens the lit pins of a port one line at a time, then flushes.
void darkenPort(SerialTally::TallyPort& p) {
  if (!p.port || !p.port->isOpen()) return;
  for (auto& [pin, value] : p.sent)
    if (value != 0) {
      p.port->write(line(pin, 0));
      // Recorded as dark, so a second call writes no line for this pin.
      value = 0;
    }
  p.port->flush();
}

}  // namespace

SerialTally::SerialTally(Store& store, TallySets tally, TallyLinkFactory links, Clock now)
    : store_(store), tally_(std::move(tally)), links_(std::move(links)), now_(std::move(now)) {
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

SerialTally::~SerialTally() = default;

void SerialTally::start() { timer_.start(); }

// `lastFullMs_` starts at 0, so with a wall clock the first pass is a full one.
void SerialTally::tick() { update(now_() - lastFullMs_ > kFullEveryMs); }

void SerialTally::update(bool full) {
  if (full) lastFullMs_ = now_();
  const auto [program, preview] = tally_();
  const auto& rows = store_.settings.tally.arduino;

  std::map<QByteArray, std::map<int, int>> wanted;
  for (const InputState& input : std::as_const(store_.production.inputs)) {
    if (!input.comPort || input.comPort->empty() || *input.comPort == "None") continue;
    if (!input.tallyNumber || *input.tallyNumber < 1) continue;
    const ArduinoTally* row = nullptr;
    // No break: if several rows carry the same tally number, the last one wins.
    for (const ArduinoTally& r : rows)
      if (r.tally == *input.tallyNumber) row = &r;
    if (!row) continue;
    const bool onAir = program && program->count(input.key);
    // On air wins: an input in both sets lights only its active pin.
    const bool inPreview = !onAir && preview && preview->count(input.key);
    auto& pins = wanted[QByteArray::fromStdString(*input.comPort)];
    auto light = [&pins](int pin, bool lit) {
      if (pin < 1 || pin > kMaxPin) return;
      int& value = pins[pin];  // 0 when new
      // Inputs may share a pin, which is lit if any of them lights it: 0 then 1 gives 1, as does 1
      // then 0. An unlit pin stays in the map as 0, so its dark state is sent too.
      value = std::max(value, lit ? 1 : 0);
    };
    light(row->preview, inPreview);
    light(row->active, onAir);
  }

  for (auto it = ports_.begin(); it != ports_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    darkenPort(it->second);
    // Erasing destroys the link, so the pins have to be darkened first.
    it = ports_.erase(it);
  }

  for (auto& [name, pins] : wanted) {
    TallyPort& p = ports_[name];
    if (!p.port || !p.port->isOpen()) {
      // Only a failed open waits for the retry time; a port that opened and later closed is tried
      // again at once.
      if (p.failed && now_() - p.openedMs < kRetryMs) continue;
      p.port.reset();
      p.port = links_(QString::fromUtf8(name));
      p.openedMs = now_();
      // What the board shows after reopening is unknown; an empty record makes every wanted pin go
      // out.
      p.sent.clear();
      p.failed = !p.port || !p.port->open();
      if (p.failed) {
        const QString error = p.port ? p.port->errorText() : QString();
        // A pasted name can be any length; the log keeps its beginning.
        qWarning("Tally: unable to open %s: %s", QString::fromUtf8(name.left(200)).toLocal8Bit().constData(),
                 error.toLocal8Bit().constData());
        p.port.reset();
        continue;
      }
    }
    if (now_() - p.openedMs < kSettleMs) continue;
    // A lit pin that no input names any more would otherwise stay lit.
    for (const auto& [pin, value] : p.sent)
      if (value != 0 && !pins.count(pin)) pins[pin] = 0;
    QByteArray batch;
    for (const auto& [pin, value] : pins) {
      const auto sent = p.sent.find(pin);
      // With 5=1 and 6=0 sent and both now wanted lit, only "P6=1\n" goes out.
      if (!full && sent != p.sent.end() && sent->second == value) continue;
      batch += line(pin, value);
      p.sent[pin] = value;
    }
    if (!batch.isEmpty()) p.port->write(batch);
  }
}

void SerialTally::darken(int waitMs) {
  // All ports get their lines before any wait, so they transmit side by side and share one
  // deadline.
  for (auto& [name, p] : ports_) darkenPort(p);
  QDeadlineTimer deadline(waitMs);
  for (auto& [name, p] : ports_) {
    if (!p.port || !p.port->isOpen()) continue;
    const qint64 left = deadline.remainingTime();
    if (left <= 0) break;
    p.port->waitForWritten(int(left));
  }
}

}  // namespace brv
