// The rows a write of a blob's long list changed, kept by the revision the
// write gave the blob.
//
// A blob's revision moves as a whole with every write (production_blobs.h),
// so a reader that remembers the parts of an earlier revision (the way back
// keeps a long list in chunks) would have to compare every element to find
// the few a write changed. A writer that knows which elements of one array
// member it changed writes through writeBlobRows instead: the record says
// that the blob under the new revision holds, in that member, what the
// blob under the revision before held, but in the elements listed. Since
// revisions are never given twice and a copy of the blobs keeps the
// revisions with the values, the record holds for every copy too.
//
// A write that inserts or removes elements in one place says so as a
// splice, with the elements it changed placed after it. Records are kept
// for the latest writes only, and a write that resizes the member
// otherwise, lists too many, or goes through any other write path leaves
// none: a reader that finds no record compares, so nothing read ever
// depends on one being there. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/production_blobs.h"

namespace brv {

// What a write says of the elements of the member it writes.
struct BlobRows {
  // `removed` elements from `at` on replaced by `inserted` new ones, the
  // elements after them moved along.
  struct Splice {
    std::size_t at = 0, removed = 0, inserted = 0;
    bool operator==(const Splice&) const = default;
  };
  // The indexes of the elements it changed, in any order (after the
  // splice, when there is one).
  std::vector<std::size_t> changed;
  // One splice of the elements, if it made one.
  std::optional<Splice> splice;
  // Elements were inserted or removed otherwise, or the member replaced by
  // another value: nothing is said of its elements.
  bool resized = false;
};

// Writes the blob under `key` as `blobs.write(key)` does, through `change`,
// which changes the elements of the array member `member` only where it
// lists them in its BlobRows and its splice, or sets `resized`. Other members it may
// change freely. A change that throws leaves the new revision without a
// record.
void writeBlobRows(ProductionBlobs& blobs, const std::string& key, const std::string& member,
                   const std::function<void(json& blob, BlobRows& rows)>& change);

// The elements of the member `member` of the blob under `key` that may
// differ from those it held under the revision `since`, sorted, each once:
// every write since was a write of those rows with its record still kept.
// Empty when it is `since`'s own blob; nullopt when no record tells (as
// when a write since spliced the elements).
std::optional<std::vector<std::size_t>> blobRowsChangedSince(const ProductionBlobs& blobs,
                                                             std::string_view key,
                                                             std::string_view member,
                                                             std::uint64_t since);
// The same, also when writes since spliced the elements: the splices they
// made composed, placed as in the blob under `since`, sorted and apart
// (neither overlapping nor touching), and the elements that may differ
// besides the ones they inserted, as they are placed now. A splice made
// where an earlier one inserted or removed elements, or touching it, is
// composed with it into one covering both.
struct BlobRowsSince {
  std::vector<std::size_t> changed;
  std::vector<BlobRows::Splice> splices;
};
std::optional<BlobRowsSince> blobRowsSince(const ProductionBlobs& blobs, std::string_view key,
                                           std::string_view member, std::uint64_t since);

}  // namespace brv
