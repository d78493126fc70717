/*
 * Turns stored settings and production state into the widgets, texts, links and yes-or-no answers
 * that the bars show. Nothing is kept between calls: the functions work on their arguments, except
 * that helpHost() reads the settings in the Store and the short overloads add the clock or the
 * application's own data before calling the full ones. A missing host passes through as an empty
 * string and comes out as an empty URL.
 */
#include "ui/main/bar_helpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <QSysInfo>
#include <QWidget>
#include <algorithm>

#include "app/store.h"

namespace brv {

QWidget* darkBar(QWidget* parent, int height) {
  auto* bar = new QWidget(parent);
  bar->setFixedHeight(height);
  bar->setAutoFillBackground(true);
  bar->setObjectName("darkBar");
  // The rule names the bar, as one without a selector would also colour the buttons placed on it.
  bar->setStyleSheet("#darkBar{background:#0A0F14;}");
  return bar;
}

QString numberList(const std::vector<bool>& bits) {
  QStringList numbers;
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) numbers << QString::number(i + 1);
  return numbers.join(", ");
}

QString elapsedText(double startMs, std::int64_t nowMs) {
  // A start later than now counts as 0. 3,725,000 ms is 3725 s and gives 01:02:05; 100 hours give
  // 100:00:00, since two() pads but never cuts.
  const std::int64_t seconds = std::max<std::int64_t>(0, (nowMs - std::int64_t(startMs)) / 1000);
  const auto two = [](std::int64_t v) { return QString("%1").arg(v, 2, 10, QChar('0')); };
  return QString("%1:%2:%3").arg(two(seconds / 3600), two(seconds / 60 % 60), two(seconds % 60));
}

QString elapsedText(double startMs) {
  return elapsedText(startMs, QDateTime::currentMSecsSinceEpoch());
}

QUrl bugReportUrl(const QString& host, const QString& version, const QString& os) {
  if (host.isEmpty()) return {};
  QString fragment = "new";
  const std::pair<const char*, QString> params[] = {{"v", version}, {"os", os}};
  // Values are encoded so that & or = inside one does not read as a separator; an empty value
  // drops its parameter.
  for (const auto& [key, value] : params)
    if (!value.isEmpty())
      fragment += QString("&%1=%2").arg(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
  QUrl url(host + "/brivane/bugs/");
  url.setFragment(fragment, QUrl::TolerantMode);
  return url;
}

QString helpHost(const char* name) {
  const json& blob = Store::get().settings.ext;
  const auto help = blob.find("help");
  if (help == blob.end() || !help->is_object()) return {};
  const auto host = help->find(name);
  return host != help->end() && host->is_string() ? QString::fromStdString(host->get<std::string>())
                                                  : QString();
}

QUrl bugReportUrl() {
  return bugReportUrl(helpHost("webSiteHost"),
                      QCoreApplication::applicationVersion(), QSysInfo::prettyProductName());
}

bool anyOf(const std::vector<bool>& bits) {
  return std::find(bits.begin(), bits.end(), true) != bits.end();
}

std::vector<bool> failedStreams(const ProductionState& production) {
  std::vector<bool> failed;
  for (const std::string& reason : production.outputStatus.streamingError)
    failed.push_back(!reason.empty());
  return failed;
}

bool hasInputOfType(const ProductionState& production, const char* type) {
  for (const InputState& in : std::as_const(production.inputs))
    if (in.type == type) return true;
  return false;
}

// A kind other than "NDI" is judged as OMT.
bool networkOutputSetUp(const AppSettings& settings, const QString& kind) {
  const bool ndi = kind == "NDI";
  const auto& outputs = settings.outputs;
  const std::size_t n = std::min<std::size_t>(8, outputs.slots.size());
  for (std::size_t i = 0; i < n; ++i)
    if (ndi ? outputs.slots[i].ndi : outputs.slots[i].omt) return true;
  return ndi ? outputs.cameraNdi || outputs.audioNdi : outputs.cameraOmt || outputs.audioOmt;
}

}  // namespace brv
