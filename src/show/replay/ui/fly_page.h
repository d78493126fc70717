// The Fly-throughs page of Configure Instant Replay: the worker's state
// with Start and Install, the fly presets table and the cameras table with
// a Calibrate button per camera. Works on a FlySettings the host owns:
// calibrations go into it when the calibration dialog saves, the tables
// when the host calls the page's apply function.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace brv {

struct FlyCamera;
struct FlySettings;

QWidget* buildFlyPage(FlySettings* settings, QWidget* parent, std::function<void()>* apply);

namespace replayui {

// "%1 px · %2° wide", or "Not calibrated" (also for no record).
QString calibrationSummary(const FlyCamera* record);
// The horizontal field of view of a record in degrees (0 without a width).
double horizontalFov(const FlyCamera& record);
// Camera numbers 1 to 16 written in a Cameras cell, in order.
std::vector<int> parseFlyCameras(const QString& text);

}  // namespace replayui

}  // namespace brv
