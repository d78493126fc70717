// The Scoreboard OCR window: the readers as tabs, the current reader's
// settings, its picture with the regions (PictureView), the region table and
// the selected region's settings and pictures. It keeps no reader data:
// every change goes through the reader operations, every display is rebuilt
// from the stored readers and the runtime's live state. At most one exists.
#pragma once

#include <string>

#include <QString>

class QWidget;

namespace brv::ocr {

// Opens the window on the reader (empty: keep its reader, or the first),
// or raises it.
void openOcrWindow(const std::string& readerId);
// The open window, or null (tests).
QWidget* ocrWindow();

// "—" for a negative confidence, else the nearest whole percent.
QString confidenceText(double confidence);
QString fieldLabel(const std::string& field);

}  // namespace brv::ocr
