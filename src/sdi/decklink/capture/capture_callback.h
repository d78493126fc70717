// The object the driver calls with format changes and frames of one input;
// it forwards to its source until the source detaches it.
#pragma once

#include <atomic>

#include "sdi/decklink/capture/decklink_source.h"

namespace brv::dl {

class DeckLinkSource::Callback : public dlapi::IDeckLinkInputCallback {
 public:
  Callback(DeckLinkSource* owner, bool isKey) : owner_(owner), isKey_(isKey) {}
  dlapi::HRESULT QueryInterface(dlapi::REFIID, void** out) override {
    if (out) *out = nullptr;
    return dlapi::E_NOINTERFACE;
  }
  dlapi::ULONG AddRef() override { return ++refs_; }
  dlapi::ULONG Release() override {
    const dlapi::ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  dlapi::HRESULT VideoInputFormatChanged(dlapi::BMDFormatChangedEvents events, dlapi::IDeckLinkDisplayMode* mode,
                                         dlapi::BMDDetectedVideoInputFormatFlags flags) override;
  dlapi::HRESULT VideoInputFrameArrived(dlapi::IDeckLinkVideoInputFrame* frame,
                                        dlapi::IDeckLinkAudioInputPacket* audio) override;
  // After this no call reaches the source.
  void detach();

 private:
  std::mutex mutex_;  // held while a call runs in the source, and by detach
  DeckLinkSource* owner_;
  bool isKey_;
  std::atomic<dlapi::ULONG> refs_{1};
};

}  // namespace brv::dl
