// Small widgets the MTS Link windows share.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QString>
#include <string>
#include <vector>

namespace brv::mtslink {

inline constexpr const char* kBrandColour = "#2F7FD8";

inline QLabel* noteLabel(const QString& text) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color:#555;font-size:12px;"));
  return l;
}

inline QLabel* helpMarker(const QString& text) {
  auto* l = new QLabel(QStringLiteral("ⓘ"));
  l->setCursor(Qt::WhatsThisCursor);
  l->setStyleSheet(QStringLiteral("color:%1;font-size:15px;font-weight:700;").arg(kBrandColour));
  l->setToolTip(QStringLiteral("<p style='white-space:normal'>") + text.toHtmlEscaped() + QStringLiteral("</p>"));
  return l;
}

// Plain text items; `current` chosen ignoring case, else the first.
inline QComboBox* textCombo(const std::vector<std::string>& items, const std::string& current) {
  auto* c = new QComboBox;
  for (const auto& i : items) c->addItem(QString::fromStdString(i));
  const int at = c->findText(QString::fromStdString(current), Qt::MatchFixedString);
  if (at >= 0) c->setCurrentIndex(at);
  return c;
}

}  // namespace brv::mtslink
