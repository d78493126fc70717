/*
 * Turns a filled Facts value into the report text, section by section in a fixed order, from
 * graphics to outputs. report() gathers everything in one string list and joins it at the end;
 * section() starts each block, and the small line builders format a single device, input or door.
 * Nothing here queries the machine or changes state, so the same facts give the same text. Where a
 * name from outside goes into a pattern, it goes in last or in one pass with its neighbours, so a
 * "%" inside it is not taken for a placeholder.
 */
#include "ui/tools/diagnostics_report.h"

namespace brv::diagnostics {

namespace {

// The empty string becomes a blank line before the heading, so callers add no spacing of their
// own.
void section(QStringList& lines, const QString& title) {
  lines << QString() << "==== " + title + " ====";
}

// 'f' keeps trailing zeros: 60 with 2 decimals gives "60.00". QString::number ignores the user's
// locale, so the decimal mark is a point everywhere.
QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

QString deviceLine(int index, const Device& d) {
  // One pass over all placeholders, so a "%" in a device name stays text.
  return QString("  %1: %2 (%3 ch)%4")
      .arg(QString::number(index), d.name, QString::number(d.channels),
           d.isDefault ? " [default]" : "");
}

}  // namespace

QString inputLine(int number, const QString& title, const QString& type, bool hasVideo, int width,
                  int height, const QString& state, const QString* error) {
  // Width and height are ignored for an input without video.
  const QString size = hasVideo ? QString("%1x%2").arg(width).arg(height) : QString("audio only");
  // The number goes in first because digits cannot form a placeholder; the four strings then fill
  // %2 to %5 in one pass. The error is appended after formatting, so its text is never scanned. A
  // null pointer means no error, while a pointer to an empty string still writes the ERROR label.
  return QString("%1 %2 [%3] %4 %5").arg(number).arg(title, type, size, state) +
         (error ? QString::fromUtf8(" — ERROR: ") + *error : QString());
}

QString doorLine(const DoorState& door) {
  return QString("%1 %2: %3").arg(door.name, door.port, door.text());
}

QString report(const Facts& f) {
  QStringList lines;
  lines << QString::fromUtf8("Brivane %1 Diagnostics — %2").arg(f.version, f.when);
  lines << QString::fromUtf8("Platform: %1 · %2 · Qt %3 · CPU: %4 (%5 logical processors)")
               .arg(f.product, f.cpuArch, f.qtVersion, f.buildArch,
                    QString::number(f.logicalProcessors));

  section(lines, "Graphics");
  // In the Compositor line the two integers fill %1 and %2 through chained calls, which leaves %3
  // and %4 for the two strings.
  lines << "Selected adapter: " + f.adapter << "GPU Vendor: " + f.vendor
        << "GPU Renderer: " + f.renderer
        << QString::fromUtf8("API: %1 · Shaders: %2").arg(f.api, f.shaders)
        << QString("Max texture size: %1").arg(f.maxTextureSize)
        << QString::fromUtf8("Compositor: %1x%2 · render %3 ms · %4 fps")
               .arg(f.outputWidth)
               .arg(f.outputHeight)
               .arg(fixed(f.renderMs, 1), fixed(f.renderFps, 2));

  section(lines, "Displays");
  // Screens are numbered from 1, unlike the devices below, which start at 0. The scale uses 'g',
  // which drops trailing zeros: 1.0 prints as "1" and 1.25 as "1.25".
  for (size_t i = 0; i < f.screens.size(); ++i) {
    const Screen& s = f.screens[i];
    lines << QString::fromUtf8("%1: %2 %3x%4 at %5,%6 · %7 Hz · scale %8%9")
                 .arg(QString::number(i + 1), s.name, QString::number(s.width),
                      QString::number(s.height), QString::number(s.x), QString::number(s.y),
                      fixed(s.refreshHz, 2), QString::number(s.scale, 'g', 6),
                      s.primary ? " (Primary)" : "");
  }

  section(lines, "Output Format");
  lines << QString::fromUtf8("Output size: %1 · Frame rate: %2 (%3) · Aspect: %4")
               .arg(f.outputSize, f.frameRate, f.formatLabel, f.aspect)
        << QString::fromUtf8("Output format: %1 · Engine fps: %2")
               .arg(f.outputFormat, fixed(f.engineFps, 3));

  section(lines, "Audio");
  // The sample rate and block size are literal text, not facts, so they must be edited here if the
  // mixer's format changes.
  lines << QString::fromUtf8(
               "Mixer engine: 48000 Hz · 480 frame blocks (10 ms) · Master device: %1 · "
               "Headphones: %2")
               .arg(f.masterDevice, f.headphonesDevice);
  // The bound matches the size of Facts::busDevices: 0 gives "A" and 6 gives "G".
  for (int b = 0; b < 7; ++b)
    lines << QString("Bus %1: %2").arg(QChar('A' + b)).arg(f.busDevices[size_t(b)]);

  section(lines, "Devices");
  lines << QString("Video inputs: %1").arg(f.cameras.size());
  for (size_t i = 0; i < f.cameras.size(); ++i)
    lines << QString("  %1: %2%3")
                 .arg(QString::number(i), f.cameras[i].first,
                      f.cameras[i].second ? " [default]" : "");
  lines << QString("Audio inputs: %1").arg(f.captureDevices.size());
  for (size_t i = 0; i < f.captureDevices.size(); ++i)
    lines << deviceLine(int(i), f.captureDevices[i]);
  lines << QString("Audio outputs: %1").arg(f.playbackDevices.size());
  for (size_t i = 0; i < f.playbackDevices.size(); ++i)
    lines << deviceLine(int(i), f.playbackDevices[i]);
  // Joining first lets one isEmpty() test stand for "no devices", which the line below prints as
  // "none".
  const QString midiIn = f.midiInputs.join(", ");
  const QString midiOut = f.midiOutputs.join(", ");
  lines << QString::fromUtf8("MIDI inputs: %1 · MIDI outputs: %2")
               .arg(midiIn.isEmpty() ? "none" : midiIn, midiOut.isEmpty() ? "none" : midiOut);

  section(lines, "FFmpeg");
  // The parentheses around each choice are needed: + binds tighter than ?:, so without them the
  // label would become part of the condition.
  lines << "FFmpeg libraries " + f.ffmpegVersion
        << "Hardware decoders: " + (f.hwDecoders.isEmpty() ? QString("none usable on this machine")
                                                           : f.hwDecoders.join(", "))
        << "Hardware encoders: " + (f.hwEncoders.isEmpty() ? QString("none usable on this machine")
                                                           : f.hwEncoders.join(", "))
        << "Software encoders: " + f.swEncoders.join(", ");

  section(lines, "Network");
  for (const DoorState& door : f.doors) lines << doorLine(door);
  for (const QString& address : f.ipv4Addresses) lines << "  Address: " + address;

  section(lines, "System");
  // The bare "%" signs survive because arg() replaces only a "%" followed by a digit.
  lines << QString::fromUtf8("CPU Brivane: %1 % · CPU total: %2 %")
               .arg(fixed(f.cpuApp, 1), fixed(f.cpuTotal, 1));

  section(lines, "Inputs");
  if (f.inputs.isEmpty()) lines << "No inputs";
  // Appending an empty list adds nothing, so "No inputs" needs no else branch.
  lines << f.inputs;

  section(lines, "Outputs");
  if (f.outputs.empty()) lines << "No active encoders";
  for (const auto& [name, target] : f.outputs) lines << name + QString::fromUtf8(" → ") + target;

  lines << QString() << "Scan completed.";
  return lines.join("\n");
}

}  // namespace brv::diagnostics
