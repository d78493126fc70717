// Card and label texts of a fresh device list: which card and channel each
// device is, and a label no other device of the list bears.
#include <QRegularExpression>
#include <map>

#include "sdi/decklink/device_list.h"

namespace brv::dl {

// Numbers the cards of each model first, then builds card texts and labels from the totals, which
// is why the list is walked several times.
void nameCards(std::vector<Device>& list) {
  auto baseOf = [](const Device& d) { return d.model.isEmpty() ? d.name : d.model; };
  std::map<QString, int> cardCount;
  std::vector<int> cardNumber(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Device& d = list[i];
    const QString base = baseOf(d);
    auto found = cardCount.find(base);
    // A later channel joins the card last counted for its model, and channel 0 starts a new one.
    // Channels 0, 1, 0, 1 become cards 1, 1, 2, 2, so a card's channels must follow each other in
    // the list.
    if (d.subDeviceCount > 1 && d.subDeviceIndex > 0 && found != cardCount.end())
      cardNumber[i] = found->second;
    else
      cardNumber[i] = ++cardCount[base];
  }
  std::map<QString, int> nameCount;
  for (const Device& d : list) ++nameCount[d.name];

  static const QRegularExpression driverNumber("\\s*\\(\\d+\\)$");
  std::map<QString, int> nameRunning;
  for (std::size_t i = 0; i < list.size(); ++i) {
    Device& d = list[i];
    const QString base = baseOf(d);
    const bool severalCards = cardCount[base] > 1;
    QString stripped = d.name;
    stripped.remove(driverNumber);
    if (d.subDeviceCount < 2) {
      // The name adds nothing to the model here, so a single card needs no text.
      if (stripped == base)
        d.card = severalCards ? QString("card %1").arg(cardNumber[i]) : QString();
      else
        d.card = severalCards ? QString("%1, card %2").arg(base).arg(cardNumber[i]) : base;
    } else {
      d.card = QString("%1 card%2, channel %3 of %4")
                   .arg(base, severalCards ? QString(" %1").arg(cardNumber[i]) : QString())
                   .arg(d.subDeviceIndex + 1)
                   .arg(d.subDeviceCount);
    }
    d.label = d.name;
    const int running = ++nameRunning[d.name];
    // Shared names are told apart by card if there are several, else by a running number.
    if (nameCount[d.name] > 1)
      d.label = severalCards ? QString("%1 (card %2)").arg(d.name).arg(cardNumber[i])
                             : QString("%1 #%2").arg(d.name).arg(running);
  }
  std::map<QString, int> labelCount;
  for (const Device& d : list) ++labelCount[d.label];
  std::map<QString, int> labelRunning;
  for (Device& d : list)
    if (labelCount[d.label] > 1) {
      // Channels of one card can still share a label. The old text is kept because it is the key
      // of the running count while d.label changes.
      const QString label = d.label;
      d.label = QString("%1 #%2").arg(label).arg(++labelRunning[label]);
    }
}

}  // namespace brv::dl
