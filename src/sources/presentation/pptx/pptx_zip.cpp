/*
 * Indexes a zip archive by lower-case member name when it is opened, then serves members from that
 * index, either into memory or onto disk. Both ways inflate through a callback that charges each
 * chunk to one running total shared by the whole object. Passing a cap stops the member and sets a
 * flag that is not cleared again.
 */
#include "sources/presentation/pptx/pptx_zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/bundle/zip_archive.h"

namespace brv::presentation {

PptxZip::PptxZip(const QString& path, PptxZipLimits limits)
    : zip_(std::make_unique<bundle::ZipReader>()), limits_(limits) {
  if (!zip_->open(path)) return;
  std::uint64_t declared = 0;
  for (std::uint64_t i = 0; i < zip_->entryCount(); ++i) {
    bundle::ZipEntryInfo info;
    if (!zip_->entryInfo(i, info)) continue;
    const QString name = QString::fromStdString(info.name).toLower();
    // The first of several entries whose names differ only in case is kept, as emplace does not
    // overwrite.
    index_.emplace(name, i);
    sizes_[i] = info.size;
    if (info.size > limits_.memberBytes) tooLarge_ = true;
    declared += info.size;
  }
  if (declared > limits_.totalBytes) tooLarge_ = true;
  valid_ = true;
}

PptxZip::~PptxZip() = default;

// Counts repeated reads of the same member again: the total is of bytes inflated, not of distinct
// members.
bool PptxZip::spend(std::uint64_t bytes) const {
  spent_ += bytes;
  if (spent_ > limits_.totalBytes) {
    tooLarge_ = true;
    return false;
  }
  return true;
}

bool PptxZip::hasMemberUnder(const QString& prefix) const {
  const QString lower = prefix.toLower();
  // In a sorted index, names with the prefix start at its lower bound, so one lookup decides.
  const auto it = index_.lower_bound(lower);
  return valid_ && it != index_.end() && it->first.startsWith(lower);
}

std::int64_t PptxZip::size(const QString& member) const {
  const auto it = index_.find(member.toLower());
  if (!valid_ || it == index_.end()) return -1;
  return static_cast<std::int64_t>(sizes_.at(it->second));
}

QByteArray PptxZip::read(const QString& member) const {
  const auto it = index_.find(member.toLower());
  if (!valid_ || it == index_.end()) return {};
  QByteArray out;
  std::uint64_t got = 0;
  const bool ok = zip_->readEntry(it->second, limits_.memberBytes, [&](const char* data, std::size_t n) {
    got += n;
    if (!spend(n)) return false;
    out.append(data, static_cast<qsizetype>(n));
    return true;
  });
  if (!ok) {
    if (got >= limits_.memberBytes) tooLarge_ = true;
    return {};
  }
  return out;
}

QString PptxZip::extract(const QString& member, const QString& folder) const {
  const auto it = index_.find(member.toLower());
  if (!valid_ || it == index_.end()) return {};
  QDir().mkpath(folder);
  // Only the last part of the member name is used, so folders inside the archive are not
  // recreated.
  const QString dest = folder + "/" + member.section('/', -1);
  const QFileInfo existing(dest);
  if (existing.exists() && existing.isFile() &&
      static_cast<std::uint64_t>(existing.size()) == sizes_.at(it->second))
    return dest;
  // Written under a temporary name, so a partial file never stands under the final one.
  QFile part(dest + ".part");
  if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  std::uint64_t got = 0;
  const bool ok = zip_->readEntry(it->second, limits_.memberBytes, [&](const char* data, std::size_t n) {
    got += n;
    if (!spend(n)) return false;
    return part.write(data, static_cast<qint64>(n)) == static_cast<qint64>(n);
  });
  part.close();
  if (!ok && got >= limits_.memberBytes) tooLarge_ = true;
  // QFile::rename does not overwrite, so an older file has to go first.
  QFile::remove(dest);
  if (ok && QFile::rename(dest + ".part", dest)) return dest;
  QFile::remove(dest + ".part");
  return {};
}

}  // namespace brv::presentation
