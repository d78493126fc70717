/*
 * Keeps drawn strokes as points from 0 to 1 and publishes them as a transparent 1920x1080 picture.
 * The API functions find a source through the shared map and call draw, undo or clear; unless draw
 * refuses its message, each ends in render, which redraws the whole stroke list. render also
 * enters the source in the map, so a source can be found from its first render until its
 * destructor removes it.
 */
#include "sources/presentation/telestrator_source.h"
#include "state/json_reader.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/store.h"
#include "state/api_error.h"
#include "state/input_state.h"

namespace brv::presentation {

// The map does not own its pointers; each source's destructor erases its key, so that a lookup
// does not reach a destroyed source.
std::map<std::string, TelestratorSource*>& telestrators() {
  static std::map<std::string, TelestratorSource*> map;
  return map;
}

TelestratorSource::TelestratorSource(const InputState& input) : Source(input) {}

TelestratorSource::~TelestratorSource() { telestrators().erase(key); }

QImage TelestratorSource::picture() const {
  QImage image(1920, 1080, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (const Stroke& s : strokes_) {
    p.setPen(QPen(QBrush(s.colour), s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const auto at = [](const QPointF& f) { return QPointF(f.x() * 1920, f.y() * 1080); };
    // A path without a line segment would draw nothing, so a single point is drawn as a dot with
    // the round pen. draw refuses strokes without points, which keeps front() valid here.
    if (s.points.size() == 1) {
      p.drawPoint(at(s.points.front()));
      continue;
    }
    QPainterPath path(at(s.points.front()));
    for (int i = 1; i < s.points.size(); ++i) path.lineTo(at(s.points[i]));
    p.drawPath(path);
  }
  return image;
}

void TelestratorSource::render() {
  telestrators()[key] = this;
  publishImage(picture());
}

void TelestratorSource::undo() {
  if (!strokes_.empty()) strokes_.pop_back();
  render();
}

void TelestratorSource::clear() {
  strokes_.clear();
  render();
}

void TelestratorSource::draw(const std::string& text) {
  nlohmann::json message = brv::readJson(text);
  // Anything but an object counts as an empty message, which ends at the "No points" error below.
  if (!message.is_object()) message = nlohmann::json::object();
  const auto it = message.find("action");
  const std::string action = it != message.end() && it->is_string() ? it->get<std::string>() : "stroke";
  // Both return before the stroke limit is checked, so they still work on a full list. An unknown
  // action is treated as a stroke.
  if (action == "clear") return clear();
  if (action == "undo") return undo();
  Stroke stroke;
  const auto colour = message.contains("colour") ? message.find("colour") : message.find("color");
  stroke.colour = colour != message.end() && colour->is_string()
                      ? QColor::fromString(QString::fromStdString(colour->get<std::string>()))
                      : QColor("#FF0000");
  if (!stroke.colour.isValid()) stroke.colour = Qt::red;
  const auto width = message.find("width");
  if (width != message.end() && width->is_number()) {
    const double w = width->get<double>();
    // std::clamp would let NaN through, so a width that is not finite becomes 6 instead.
    stroke.width = std::isfinite(w) ? std::clamp(w, kMinStrokeWidth, kMaxStrokeWidth) : 6.0;
  }
  const auto points = message.find("points");
  if (points != message.end() && points->is_array()) {
    // The count includes malformed entries that the loop would skip.
    if (points->size() > kMaxStrokePoints)
      throw ApiError("Too many points: at most 10000 in a stroke");
    for (const nlohmann::json& p : *points) {
      if (!p.is_array() || p.size() < 2) continue;
      // Values outside the picture move to its edge: [1.4, -0.2] becomes (1, 0), which picture()
      // places at 1920, 0. Anything that is not a number counts as 0.
      const auto coordinate = [](const nlohmann::json& v) {
        const double d = v.is_number() ? v.get<double>() : 0.0;
        return std::isfinite(d) ? std::clamp(d, 0.0, 1.0) : 0.0;
      };
      stroke.points << QPointF(coordinate(p[0]), coordinate(p[1]));
    }
  }
  // The checks stand before the push, so a refused message leaves the strokes and the published
  // picture as they were.
  if (stroke.points.isEmpty()) throw ApiError("No points");
  if (strokes_.size() >= kMaxStrokes)
    throw ApiError("Too many strokes: at most 1000, undo or clear first");
  strokes_.push_back(std::move(stroke));
  render();
}

namespace {

// The telestrator a call names; the first running one (smallest key) when
// Input is empty, names no input, or an input that is not a running
// telestrator.
TelestratorSource& target(const CallArgs& args) {
  const std::string reference = args.call.input();
  if (!reference.empty())
    if (const InputState* input = std::as_const(Store::get()).resolve(reference)) {
      const auto it = telestrators().find(input->key);
      if (it != telestrators().end()) return *it->second;
    }
  if (telestrators().empty()) throw ApiError("No Telestrator input");
  return *telestrators().begin()->second;
}

FunctionDef def(const char* name, const char* help, FunctionHandler handler) {
  FunctionDef d;
  d.name = name;
  d.help = help;
  d.parameters = {"Input", "Value"};
  d.owner = "presentation";
  d.handler = std::move(handler);
  return d;
}

}  // namespace

// The handlers hold no source but look one up at each call, so the list does not depend on which
// telestrators exist when it is built.
std::vector<FunctionDef> telestratorFunctions() {
  return {
      def("TelestratorDraw", "Draw a stroke (Value: the telestrator page's JSON message).",
          [](Engine&, const CallArgs& args) { target(args).draw(args.value); }),
      def("TelestratorUndo", "Remove the telestrator's last stroke.",
          [](Engine&, const CallArgs& args) { target(args).undo(); }),
      def("TelestratorClear", "Remove every stroke of the telestrator.",
          [](Engine&, const CallArgs& args) { target(args).clear(); }),
  };
}

}  // namespace brv::presentation
