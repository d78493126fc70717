/*
 * Compares the wanted lamp state of each networked tally camera with the last one sent, and sends
 * only on a difference. Each camera has at most one message under way; its completion either
 * records the state and queues another update, or marks the lamp failed and starts the retry
 * timer.
 */
#include "control/ptz/ptz_tally.h"

#include <QPointer>
#include <QtGlobal>

#include "app/queued_call.h"
#include "app/store.h"
#include "control/ptz/panasonic.h"
#include "control/ptz/visca.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::ptz {

Tally::Tally(Store& store, ProgramKeys program) : store_(store), program_(std::move(program)) {
  retryTimer_.setInterval(kRetryMs);
  connect(&retryTimer_, &QTimer::timeout, this, &Tally::retry);
}

void Tally::retry() {
  bool any = false;
  for (auto& [key, lamp] : lamps_) {
    // Clearing the marks lets the update below send again. A lamp that fails once more is marked
    // anew for the next tick; a tick that finds no mark stops the timer.
    any = any || lamp.failed;
    lamp.failed = false;
  }
  if (!any) retryTimer_.stop();
  update();
}

void Tally::update() {
  const std::set<std::string>& program = program_();
  for (const InputState& camera : std::as_const(store_.production.inputs)) {
    if (!camera.ptz || !camera.ptz->tally || !camera.ptz->camera.empty()) continue;
    const Target target = targetOf(camera);
    if (!networked(target.protocol) || target.host.empty()) continue;
    bool on = program.count(camera.key) != 0;
    for (const InputState& other : std::as_const(store_.production.inputs))
      if (!on && other.ptz && other.ptz->camera == camera.key && program.count(other.key)) on = true;
    Lamp& lamp = lamps_[camera.key];
    // An empty shown equals neither on nor off, so a camera's first update sends even the off
    // state.
    if (lamp.shown == on || lamp.sending || lamp.failed) continue;
    send(camera.key, on);
  }
}

void Tally::send(const std::string& key, bool on) {
  const InputState* camera = std::as_const(store_).input(key);
  const Target target = targetOf(*camera);
  const std::string name = on ? "PTZTallyOn" : "PTZTallyOff";
  // Set before sending, because done may run before the send call returns and must be the last to
  // write it.
  lamps_[key].sending = true;
  // The answer can arrive after the tally is destroyed; the guarded pointer is then null and the
  // answer is dropped.
  QPointer<Tally> self(this);
  SendDone done = [self, key, on](bool sent) {
    if (!self) return;
    Lamp& lamp = self->lamps_[key];
    lamp.sending = false;
    if (sent) {
      lamp.shown = on;
      // The program may have changed while the message was on its way.
      queueCall(self, [self] {
        if (self) self->update();
      });
    } else {
      lamp.failed = true;
      if (!self->retryTimer_.isActive()) self->retryTimer_.start();
    }
  };
  try {
    if (target.protocol == Protocol::Panasonic)
      panasonic(target, name, -1, 0.5, done);
    else
      visca(target.host, target.port, target.protocol == Protocol::ViscaIp, name, 0.5, -1, done);
  } catch (const ApiError& e) {
    qWarning("PTZ tally: %s", e.what());
    // Without this, sending would stay true and the camera would get no further message.
    done(false);
  }
}

}  // namespace brv::ptz
