// Starting, stopping and re-syncing the SRT outputs of the output slots.
#include <QString>
#include <cstdlib>

#include "app/store.h"
#include "outputs/enc/encoder_choice.h"
#include "outputs/manager/outputs.h"
#include "outputs/srt/srt_library.h"
#include "outputs/srt/srt_output_plan.h"
#include "state/api_error.h"

namespace brv {

// An environment request for "libsrt" wins only if that library loads; otherwise FFmpeg's protocol
// is preferred and the library is the fallback. The words returned are the ones srtOutputPlan and
// startSrt compare against, and an empty text means SRT cannot be used.
std::string Outputs::srtMethod() {
  const char* forced = std::getenv("BRV_SRT_METHOD");
  const bool preferOwn = forced && std::string(forced) == "libsrt";
  if (preferOwn && srt::available(nullptr)) return "libsrt";
  if (enc::hasProtocol("srt", true)) return "ffmpeg";
  if (srt::available(nullptr)) return "libsrt";
  return {};
}

// With an index, starts that one slot even if it is not enabled, and a refused plan is thrown to
// the caller. Without one, starts every enabled slot, and a refused plan is logged so that the
// remaining slots still start.
void Outputs::startSrt(std::optional<int> index) {
  const std::string method = srtMethod();
  if (method.empty())
    throw ApiError(
        "SRT is not supported by the installed FFmpeg. Install an FFmpeg build with libsrt (or the libsrt library) to "
        "use SRT outputs.");
  const auto& settings = Store::get().settings;
  const auto& slots = settings.outputs.slots;
  int started = 0;
  for (int i = 0; i < kSrtOutputs && i < static_cast<int>(slots.size()); ++i) {
    const OutputSlot& slot = slots[static_cast<size_t>(i)];
    if (index ? *index != i : !(slot.srt || slot.srtSettings.enabled)) continue;
    // A running output is left alone, so new settings take effect only after a stop, which is why
    // syncSrt stops first.
    if (active("srt", i)) continue;
    const std::string n = std::to_string(i + 1);
    out::SrtOutputPlan plan;
    try {
      plan = out::srtOutputPlan(slot, i, method, settings.display);
    } catch (const ApiError& e) {
      if (index) throw;
      addLog("SRT Output " + n + ": " + e.what());
      continue;
    }
    auto entry = createSession("srt", i, "SRT Output " + n, plan.video, plan.audio, plan.tap,
                               viewKind("Output " + n, 0), {plan.sink});
    entry->source = slot.source;
    entry->viewName = "Output " + n;
    entry->audio = plan.tap;
    entry->resolution = std::to_string(plan.video.width) + "x" + std::to_string(plan.video.height);
    entry->codec = plan.codecText + " " + std::to_string(plan.videoKbps) + " kbps";
    entry->target = plan.sink.target;
    addLog("SRT Output " + n + ": " + plan.sink.target + (method == "libsrt" ? " via libsrt" : ""));
    if (QString::fromStdString(slot.srtSettings.type).toLower() == "listener" && slot.srtSettings.passphrase.empty()) {
      // Static, so the warning appears once per process, whichever slot triggers it first.
      static bool warned = false;
      if (!warned) {
        warned = true;
        addLog("SRT Output " + n + ": listening without a pass phrase: anyone who reaches the port can receive it");
      }
    }
    started += 1;
  }
  refreshFlags();
  // Nothing started is no error when outputs were already running, hence the second look at the
  // active ones.
  if (!index && started == 0 && !active("srt", -1))
    throw ApiError("No SRT output is enabled (Settings ▸ Outputs / NDI / OMT / SRT)");
}

void Outputs::stopSrt(std::optional<int> index) {
  for (const auto& e : entriesOf("srt"))
    if (!index || e->index == *index) stopEntry(e);
  refreshFlags();
}

// Restarts the slots whose signature differs from the one stored at the previous call. The first
// call only records signatures, so it starts and stops nothing.
void Outputs::syncSrt() {
  const auto& slots = Store::get().settings.outputs.slots;
  for (int i = 0; i < kSrtOutputs; ++i) {
    // A slot missing from a shortened list becomes null, whose signature is empty, so its output
    // is stopped and not started again.
    const OutputSlot* slot = i < static_cast<int>(slots.size()) ? &slots[static_cast<size_t>(i)] : nullptr;
    const std::string sig = out::srtSignature(slot);
    auto& stored = srtSignatures_[static_cast<size_t>(i)];
    if (sig == stored) continue;
    // Stored before the restart is tried: a start that fails is reported once and not repeated at
    // every sync until the settings change again.
    stored = sig;
    if (!srtSynced_) continue;
    try {
      if (active("srt", i)) stopSrt(i);
      // Passing the index makes startSrt throw a refusal, which the handler below turns into a log
      // line and a toast; the loop then goes on with the next slot.
      if (!sig.empty()) startSrt(i);
    } catch (const std::exception& e) {
      const std::string text = "SRT Output " + std::to_string(i + 1) + ": " + e.what();
      addLog(text);
      if (hooks.toast) hooks.toast(QString::fromStdString(text), 6000);
    }
  }
  srtSynced_ = true;
}

}  // namespace brv
