// The red border drawn round a picture that is being recorded.
#pragma once

class QPainter;
class QRect;

namespace brv::out {

// A 2 px #FF2A2A frame one pixel inside `area`, without antialiasing.
void paintRecordingBorder(QPainter& painter, const QRect& area);

// Sets the recording hook: "Output" is recorded while the recording runs,
// and any picture a take or an input recording takes.
void installRecordingMarks();

}  // namespace brv::out
