/*
 * Turns the address typed for a browser input into the URL its page loads, and the input's browser
 * record into a bounded page layout. The address is parsed only to judge its scheme and host; what
 * is returned is the trimmed text itself, a fixed blank page or that text with a scheme in front.
 */
#include "sources/browser/browser_url.h"

#include <QSet>
#include <QUrl>
#include <algorithm>

#include "state/input_state.h"

namespace brv::browser {

namespace {

// Chromium's debug hosts: each crashes, hangs, kills or quits a process.
const QSet<QString>& debugHosts() {
  static const QSet<QString> hosts = {
      "crash",          "kill",          "hang",
      "shorthang",      "gpuclean",      "gpucrash",
      "gpuhang",        "memory-exhaust", "memory-pressure-critical",
      "memory-pressure-moderate", "quit", "restart",
      "browser-dcheck", "inducebrowsercrashforrealz", "badcastcrash",
      "crashdump",      "webuijserror"};
  return hosts;
}

}  // namespace

QString normaliseBrowserUrl(const std::string& text) {
  const QString trimmed = QString::fromStdString(text).trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("about:blank");
  const QUrl url(trimmed, QUrl::TolerantMode);
  if (url.scheme() == QLatin1String("chrome")) {
    const QString host = url.host(QUrl::FullyDecoded);
    if (debugHosts().contains(host) || host.contains(QLatin1String("crash")))
      return QStringLiteral("about:blank");
  }
  if (!trimmed.contains(QLatin1String("://")) && !trimmed.startsWith(QLatin1String("about:")) &&
      !trimmed.startsWith(QLatin1String("data:")) && !trimmed.startsWith(QLatin1String("file:")))
    return QStringLiteral("https://") + trimmed;
  return trimmed;
}

int clampPageWidth(int width) { return std::clamp(width, 16, 7680); }
int clampPageHeight(int height) { return std::clamp(height, 16, 4320); }

PageLayout pageLayoutOf(const InputState& input) {
  PageLayout layout;
  if (const auto& b = input.source.browser) {
    layout.width = b->width;
    layout.height = b->height;
    layout.css = b->css;
  }
  // Clamped after both paths have met: a record of 0 x 9000 gives 16 x 4320, and the defaults pass
  // unchanged.
  layout.width = clampPageWidth(layout.width);
  layout.height = clampPageHeight(layout.height);
  return layout;
}

}  // namespace brv::browser
