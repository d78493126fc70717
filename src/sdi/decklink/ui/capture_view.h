// The live half of a DeckLink input's SDI Data tab: timecode, signal,
// captions, other data and the ancillary packets, from the SDI data layer.
#pragma once

#include <string>

class QLabel;
class QPlainTextEdit;
class QTableWidget;

namespace brv::decklink {

struct CaptureView {
  std::string key;
  QLabel* timecode = nullptr;
  QLabel* camRec = nullptr;
  QLabel* timecodeDetails = nullptr;
  QLabel* signal = nullptr;
  QPlainTextEdit* captions = nullptr;
  QPlainTextEdit* otherData = nullptr;
  QTableWidget* packets = nullptr;
};

void refreshCaptureView(const CaptureView& view);

}  // namespace brv::decklink
