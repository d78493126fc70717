#pragma once
// The loudness tool windows: the meter and its self-test. At most one of
// each exists; a second open raises it.
#include <QString>

class QWidget;

namespace brv::loud {
struct SelfTestCase;
}

namespace brv::insight {

void openLoudnessMeter();
void openLoudnessSelfTest();
// The open windows, or null.
QWidget* loudnessMeterWindow();
QWidget* loudnessSelfTestWindow();

// "-23.000 LUFS", or "-inf" for a missing value.
QString fmtCaseValue(const loud::SelfTestCase& c, double value);
// "±0.1", "+0.1", "-0.4 / +0.2", "±0.01".
QString fmtTolerance(const loud::SelfTestCase& c);

// The MEASURED tile: "01:02:05" for 3725.9 s.
QString measuredText(double seconds);
// The INTEGRATED vs TARGET tile: "+0.1", "0.0", "−0.2", "–".
QString vsTargetText(double integrated, double target);

}  // namespace brv::insight
