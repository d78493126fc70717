// A read-only view of a PowerPoint package (a zip archive): members read
// whole or written out to a folder, each inflated member capped and the
// archive's inflated bytes capped in all, so a zip bomb stops at the cap.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>

namespace brv::bundle {
class ZipReader;
}

namespace brv::presentation {

struct PptxZipLimits {
  std::uint64_t memberBytes = 512ull << 20;
  std::uint64_t totalBytes = 2ull << 30;
};

class PptxZip {
 public:
  explicit PptxZip(const QString& path, PptxZipLimits limits = {});
  ~PptxZip();
  PptxZip(const PptxZip&) = delete;
  PptxZip& operator=(const PptxZip&) = delete;

  // The archive opened and its directory was read.
  bool valid() const { return valid_; }
  // A member declared or inflated past a cap (the presentation is too large
  // to open). Set by the constructor for declared sizes, by reads after.
  bool tooLarge() const { return tooLarge_; }

  // The member's bytes; empty when it is missing, empty, fails or passes a
  // cap. Names compare without regard to ASCII letter case.
  QByteArray read(const QString& member) const;
  // Writes the member into the folder under its own file name and returns
  // that path; a file of the member's size already there is reused. Empty on
  // failure (no ".part" file is left behind).
  QString extract(const QString& member, const QString& folder) const;
  // Whether a member's name begins with `prefix` (a folder such as
  // "ppt/charts/"), compared without regard to ASCII letter case.
  bool hasMemberUnder(const QString& prefix) const;
  // The member's declared inflated size, or -1 when there is none.
  std::int64_t size(const QString& member) const;

 private:
  bool spend(std::uint64_t bytes) const;

  std::unique_ptr<bundle::ZipReader> zip_;
  std::map<QString, std::uint64_t> index_;  // lower-case name to entry
  std::map<std::uint64_t, std::uint64_t> sizes_;
  PptxZipLimits limits_;
  bool valid_ = false;
  mutable bool tooLarge_ = false;
  mutable std::uint64_t spent_ = 0;
};

}  // namespace brv::presentation
