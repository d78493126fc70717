/*
 * Draws the shared meeting card, passing the current brand for a problem and an empty text
 * otherwise.
 */
#include "meetings/mtslink/card.h"

#include "meetings/kit/status_card.h"
#include "meetings/mtslink/delivery.h"

namespace brv::mtslink {

QImage card(const QString& title, const QString& line, bool problem) {
  return meet::card(title, line, problem ? delivery::brand() : QString());
}

}  // namespace brv::mtslink
