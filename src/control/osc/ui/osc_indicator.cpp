// The status-bar dot of the OSC server: green while it listens, light green
// for a moment on traffic, red when it cannot listen; hidden while OSC is
// off. A click opens the OSC Monitor.
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "control/osc/osc_server.h"
#include "control/osc/ui/osc_ui.h"

namespace brv {

namespace {

class OscIndicator : public QWidget {
 public:
  explicit OscIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(46, 16);
    setStyleSheet("background:transparent;");
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString::fromUtf8("OSC \u2014 click for the OSC Monitor"));
    OscServer* server = OscServer::instance();
    if (!server) {
      hide();
      return;
    }
    connect(server, &OscServer::activity, this, [this] { flash(); });
    connect(server, &OscServer::statusChanged, this, [this, server] {
      setVisible(server->config.enabled);
      update();
    });
    setVisible(server->config.enabled);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override { openOscMonitor(); }

  void paintEvent(QPaintEvent*) override {
    const OscServer* server = OscServer::instance();
    const bool bound = server && server->socket.state() == QAbstractSocket::BoundState;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(bound ? (lit_ ? "#7CFF7C" : "#189618") : "#D01818"));
    p.drawEllipse(QRectF(3, 4, 8, 8));
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(QColor("#D8DADD"));
    p.drawText(QRect(15, 0, width() - 15, height()), Qt::AlignLeft | Qt::AlignVCenter, "OSC");
  }

 private:
  void flash() {
    if (lit_) return;
    lit_ = true;
    update();
    QTimer::singleShot(120, this, [this] {
      lit_ = false;
      update();
    });
  }

  bool lit_ = false;
};

}  // namespace

QWidget* makeOscIndicator(QWidget* parent) { return new OscIndicator(parent); }

}  // namespace brv
