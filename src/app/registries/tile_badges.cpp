/*
 * Keeps the badge query and the border painter in separate static slots, so a feature can set
 * either one alone.
 */
#include "app/registries/tile_badges.h"

namespace brv {

std::function<bool(const std::string&, InputTileBadges::Info&)>& InputTileBadges::get() {
  static std::function<bool(const std::string&, Info&)> hook;
  return hook;
}

std::function<void(QPainter&, const QRect&)>& InputTileBadges::recordingBorder() {
  static std::function<void(QPainter&, const QRect&)> hook;
  return hook;
}

}  // namespace brv
