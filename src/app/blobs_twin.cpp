/*
 * Copies a production state but leaves out the blobs its twin already holds, noting their keys in
 * twinned_. take, called on an rvalue, then puts those blobs together from the twin's parts and
 * moves the finished copy out. Two process-wide atomic counters tally the blobs copied and the
 * blobs compared.
 */
#include "app/blobs_twin.h"

#include <atomic>
#include <utility>

namespace brv {

namespace {

std::atomic<std::size_t>& copied() {
  static std::atomic<std::size_t> count{0};
  return count;
}

std::atomic<std::size_t>& compared() {
  static std::atomic<std::size_t> count{0};
  return count;
}

}  // namespace

ProductionState TwinnedCopy::copyWithoutBlobs(ProductionState& production) {
  // The blobs are moved aside so that copying the state does not duplicate them, and moved back on
  // both paths: a copy that throws must not leave the production without them.
  ProductionBlobs blobs = std::move(production.ext);
  ProductionState copy;
  try {
    copy = production;
  } catch (...) {
    production.ext = std::move(blobs);
    throw;
  }
  production.ext = std::move(blobs);
  return copy;
}

TwinnedCopy::TwinnedCopy(ProductionState& production, BlobsTwin twin)
    : copy_(copyWithoutBlobs(production)), twin_(std::move(twin)) {
  if (!production.ext.is_object() || !twin_) {
    copy_.ext = production.ext;
    copied() += production.ext.is_object() ? production.ext.size() : 1;
    twin_.reset();
    return;
  }
  for (const auto& [key, blob] : production.ext.items()) {
    const auto same = twin_->blobs.find(key);
    if (same == twin_->blobs.end()) {
      copy_.ext.set(key, blob);
      ++copied();
      continue;
    }
    // Equal revisions hold equal blobs; one written since is compared.
    const bool unwritten = same->second.revision == production.ext.revision(key);
    if (!unwritten) ++compared();
    if (unwritten || waybackBlobHolds(blob, *same->second.parts)) {
      twinned_.push_back(key);
    } else {
      copy_.ext.set(key, blob);
      ++copied();
    }
  }
  // With no key noted, take never reads the twin, so its parts need not be kept alive.
  if (twinned_.empty()) twin_.reset();
}

ProductionState TwinnedCopy::take() && {
  for (const std::string& key : twinned_)
    copy_.ext.set(key, waybackBlobOf(*twin_->blobs.at(key).parts));
  twinned_.clear();
  twin_.reset();
  return std::move(copy_);
}

std::size_t blobsCopiedBesideTwins() { return copied(); }

std::size_t blobsComparedWithTwins() { return compared(); }

}  // namespace brv
