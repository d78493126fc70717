// The modules' blobs of an opened show, cut into the way back's parts on
// the thread that read the show ahead of its install, each with the
// revision it had there (state/production_blobs.h), and shared, never
// changed, from then on: they are the very parts the way back takes the
// opened show in (WaybackPrepared), so the show's blobs are held beside it
// once. A copy of the production for a writer (the Last Preset's whole
// file) takes every blob the production still holds under the twin's
// revision from the twin without comparing it, and one written since that
// still equals its twin from the twin too, instead of copying it on the
// GUI thread: the blob is put together from its parts by the writer. A
// blob that differs from its twin, or has none, is copied as before, so
// what the writer sees is the production as it stood.
#pragma once

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/wayback_show.h"
#include "state/production_state.h"

namespace brv {

using BlobsTwin = std::shared_ptr<const WaybackPrepared>;

// A production copied for a writer beside a twin of its blobs.
class TwinnedCopy {
 public:
  // GUI thread: copies `production` but for the blobs under the twin's
  // revision or found equal to the twin's (null twin: every blob is
  // copied). The production's blobs are
  // moved aside while the rest is copied and put back at once.
  TwinnedCopy(ProductionState& production, BlobsTwin twin);

  // Any thread, once: the production whole, the twin's blobs put together
  // from their parts.
  ProductionState take() &&;
  // The blobs read from the twin.
  std::size_t twinned() const { return twinned_.size(); }

 private:
  // The production but for its blobs, which are moved aside and back.
  static ProductionState copyWithoutBlobs(ProductionState& production);

  ProductionState copy_;  // its ext holds the blobs copied
  BlobsTwin twin_;
  std::vector<std::string> twinned_;  // in the blobs' order, by key
};

// How many blobs TwinnedCopy copied on the GUI thread in this run.
std::size_t blobsCopiedBesideTwins();
// How many blobs TwinnedCopy compared with their twin in this run.
std::size_t blobsComparedWithTwins();

}  // namespace brv
