/*
 * Carries the options, performance and decoder settings to and from JSON through one field list
 * per record. The options record nests the transition panel's settings and two slide defaults,
 * which have lists and overloads of their own. Writing starts from an empty object, so a document
 * read and written again keeps just the keys that the lists name. Nothing here acts on a setting;
 * the values are only moved between record and document.
 */
#include "state/settings_options.h"

#include "state/settings_fields.h"

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;

namespace {

constexpr auto kTransitionDisplayFields = [](auto& r, auto&& f) {
  f("quickPlay", r.quickPlay);
  f("transitions24", r.transitions24);
  f("ftb", r.ftb);
  f("overlay", r.overlay);
  f("tbar", r.tbar);
  f("productionClocks", r.productionClocks);
  f("position", r.position);
  f("visible", r.visible);
};

// Serves both photosSlides and presentationSlides: the same two keys appear under each parent, so
// a new key added here shows up in both.
constexpr auto kSlideFields = [](auto& r, auto&& f) {
  f("effect", r.effect);
  f("effectMs", r.effectMs);
};

constexpr auto kOptionsFields = [](auto& r, auto&& f) {
  f("language", r.language);
  f("startAdvanced", r.startAdvanced);
  f("startFullscreen", r.startFullscreen);
  f("startMaximised", r.startMaximised);
  f("startExternal", r.startExternal);
  f("startSrt", r.startSrt);
  f("rememberWindow", r.rememberWindow);
  f("confirmOutputs", r.confirmOutputs);
  f("confirmInputClose", r.confirmInputClose);
  f("autoPlayWithTransition", r.autoPlayWithTransition);
  f("autoRestartWithTransition", r.autoRestartWithTransition);
  f("autoPauseAfterTransition", r.autoPauseAfterTransition);
  // Written as an object of its own, which keeps its short keys apart from the options: "ftb" in
  // there shows or hides a control, while "ftbDuration" out here is a time in milliseconds.
  f("transitionDisplay", r.transitionDisplay);
  f("quickPlayTransition", r.quickPlayTransition);
  f("quickPlayDuration", r.quickPlayDuration);
  f("ftbDuration", r.ftbDuration);
  f("quickPlayOnPreviewClick", r.quickPlayOnPreviewClick);
  f("viscaOverNdi", r.viscaOverNdi);
  f("triggersOnTbar", r.triggersOnTbar);
  f("controlSurface", r.controlSurface);
  f("controllerPnP", r.controllerPnP);
  f("dataSourcesGlobal", r.dataSourcesGlobal);
  f("multipleInstances", r.multipleInstances);
  f("confirmExit", r.confirmExit);
  f("videoControlsUnderOutput", r.videoControlsUnderOutput);
  f("photosSlides", r.photosSlides);
  f("presentationSlides", r.presentationSlides);
  f("netMonitor", r.netMonitor);
  f("netMonitorMinutes", r.netMonitorMinutes);
  f("netTestServer", r.netTestServer);
};

// Members that change nothing in the program still need their line. Without the one for
// ndiThumbnails, a settings file holding false would lose that key on the next save, and another
// program reading the file would no longer see the choice.
constexpr auto kPerformanceFields = [](auto& r, auto&& f) {
  f("lowLatencyCapture", r.lowLatencyCapture);
  f("highInputPerformance", r.highInputPerformance);
  f("ndiThumbnails", r.ndiThumbnails);
  f("disableUpdates", r.disableUpdates);
  f("gpuAlerts", r.gpuAlerts);
  f("displayMethod", r.displayMethod);
  f("clockAdjustment", r.clockAdjustment);
  f("graphicsAdapter", r.graphicsAdapter);
  f("outputFormat", r.outputFormat);
  f("videoRenderer", r.videoRenderer);
  f("previewSkip", r.previewSkip);
  f("priority", r.priority);
  f("convertYuvRange", r.convertYuvRange);
  f("disableEffectsOnPreviews", r.disableEffectsOnPreviews);
  f("syncRefresh", r.syncRefresh);
  f("lockGt", r.lockGt);
  f("highOutputPerformance", r.highOutputPerformance);
  f("ndiIsolation", r.ndiIsolation);
  f("flipFullscreen", r.flipFullscreen);
  f("flipPreviews", r.flipPreviews);
  f("memoryLock", r.memoryLock);
  f("optimus", r.optimus);
};

constexpr auto kDecoderFields = [](auto& r, auto&& f) {
  f("deintCamera", r.deintCamera);
  f("deintVideo", r.deintVideo);
  // One text with comma-separated patterns, stored as it stands and not split here, whereas
  // "blocked" below is a real list of strings.
  f("ffmpegTypes", r.ffmpegTypes);
  f("mpeg2", r.mpeg2);
  f("zaroDeint", r.zaroDeint);
  f("mpegAudio", r.mpegAudio);
  f("x264", r.x264);
  f("blocked", r.blocked);
  // Saved with the names it describes, so that a later load can tell which form deintCamera and
  // deintVideo are in. Reading only copies the number and converts no name.
  f("deintRev", r.deintRev);
};

}  // namespace

// Each from_json reads over the record it is given instead of resetting it first. Pass a newly
// made record when the defaults should stand behind the document, since a used one brings its
// earlier values along.
void to_json(json& j, const TransitionDisplay& r) { writeFields(j, r, kTransitionDisplayFields); }
void from_json(const json& j, TransitionDisplay& r) { readFields(j, r, kTransitionDisplayFields); }
void to_json(json& j, const SlideDefaults& r) { writeFields(j, r, kSlideFields); }
void from_json(const json& j, SlideDefaults& r) { readFields(j, r, kSlideFields); }
void to_json(json& j, const OptionsSettings& r) { writeFields(j, r, kOptionsFields); }
void from_json(const json& j, OptionsSettings& r) { readFields(j, r, kOptionsFields); }
void to_json(json& j, const PerformanceSettings& r) { writeFields(j, r, kPerformanceFields); }
void from_json(const json& j, PerformanceSettings& r) { readFields(j, r, kPerformanceFields); }
void to_json(json& j, const DecoderSettings& r) { writeFields(j, r, kDecoderFields); }
void from_json(const json& j, DecoderSettings& r) { readFields(j, r, kDecoderFields); }

}  // namespace brv
