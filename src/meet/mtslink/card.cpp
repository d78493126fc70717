/*
 * Draws a status card through the shared kit, passing the brand only for problems.
 */
#include "meet/mtslink/card.h"

#include "meet/kit/status_card.h"
#include "meet/mtslink/delivery.h"

namespace brv::mtslink {

QImage card(const QString& title, const QString& line, bool problem) {
  return meet::card(title, line, problem ? delivery::brand() : QString());
}

}  // namespace brv::mtslink
