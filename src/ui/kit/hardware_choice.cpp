/*
 * Sets the box's three visible properties from the encoder name and the stored choice, writing
 * nothing back.
 */
#include "ui/kit/hardware_choice.h"

#include <QCheckBox>
#include <QSignalBlocker>

namespace brv {

namespace {

QString codecLabel(const std::string& codec) {
  if (codec == "hevc") return QStringLiteral("HEVC");
  if (codec == "av1") return QStringLiteral("AV1");
  if (codec == "h264") return QStringLiteral("H.264");
  return QString::fromStdString(codec);
}

}  // namespace

void showHardwareChoice(QCheckBox* box, const std::string& codec, const std::string& encoder,
                        bool stored) {
  const QSignalBlocker blocker(box);
  box->setEnabled(!encoder.empty());
  // Without an encoder the box is off even when `stored` is true, so its checked state can stand
  // for the stored choice only while the box is enabled.
  box->setChecked(!encoder.empty() && stored);
  box->setToolTip(
      encoder.empty()
          ? QStringLiteral("This machine has no hardware %1 encoder: the software encoder "
                           "is used. The choice is kept for a machine that has one.")
                .arg(codecLabel(codec))
          : QStringLiteral("Hardware encoder: %1").arg(QString::fromStdString(encoder)));
}

}  // namespace brv
