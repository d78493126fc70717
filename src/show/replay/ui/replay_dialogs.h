// The replay windows: Configure Instant Replay, Export Replay Events, the
// Import Clips chooser, and the pure pieces they compute (the recording
// time estimate, the export file names), kept apart so tests can check
// them without a window.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "show/replay/replay_export.h"

class QWidget;

namespace brv {

class ReplayEngine;
struct ReplayEvent;

// The modal "Configure Instant Replay" dialog over a parent; a toast when
// there is no Replay input.
void openReplaySettings(QWidget* parent);
// The modal "Export Replay Events" window; `lastOnly` preselects the last
// event alone. Nothing without a Replay input.
void openReplayExport(QWidget* parent, bool lastOnly);
// The Import Clips file chooser; the chosen files go to "ReplayImportClip".
void chooseReplayImport(QWidget* parent);

namespace replayui {

// The recording rate of one camera in Mbit/s for a quality at a size and
// the engine's frame rate ("Custom": the given rate).
double cameraRate(const std::string& quality, double customRate, int width, int height,
                  double fps);
// "%1:%2:%3 recording time available for %4 cameras @ %5 Mbps".
QString estimateText(std::int64_t availableBytes, int cameras, double rate);
// The folder the disk estimate asks about: the parent of the folder text.
QString estimateVolumeFolder(const QString& folderText);

// The camera part of an exported file name: the camera name without its
// number, "Camera<n>" when that leaves nothing; for the Clips track the
// clip's base name with the characters files cannot hold replaced.
QString exportCameraName(const QString& cameraName, int angle, const std::string& clip);
// "<folder>/<name> - <id> - <camera> - [HH-mm-ss][HH-mm-ss].<ext>", with
// every ":" turned into "-"; the camera and name parts never leave the
// folder.
QString exportFileName(const QString& folder, const QString& name, const ReplayEvent& event,
                       const QString& camera, int quality);
// The export jobs of events: one per event and recorded angle, or, unless
// `separate`, one job holding every range in order.
std::vector<ReplayExportJob> buildExportJobs(ReplayEngine& replay, const std::vector<int>& ids,
                                             const QString& dir, const QString& name, int quality,
                                             bool separate);

}  // namespace replayui

}  // namespace brv
