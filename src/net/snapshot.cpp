/*
 * Serves pictures of the engine's views and carries out telestrator messages. A picture request
 * turns a source name into a view, reads its pixels from the compositor and returns them as an
 * image at a convenient size; encodeJpeg brings a picture to its exact width. A telestrator
 * message either previews the input under a tap in a multiview or is passed on as a
 * TelestratorDraw call. Failures come back as a null image, an empty string or a reply with status
 * 400.
 */
#include "net/snapshot.h"
#include "state/json_reader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/catalog_slots.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "net/api.h"
#include "engine/plan/frame_plan.h"
#include "engine/plan/frame_planner.h"
#include "engine/plan/multiview_pick.h"
#include "engine/switching/switcher.h"
#include "state/ascii.h"

namespace brv::net {

namespace {

constexpr const char* kJson = "application/json";

api::Reply error(const std::string& message) {
  return {400, nlohmann::json{{"error", message}}.dump(), kJson};
}

// Without a registered slot the result is a default ViewKind, whatever the setting says.
ViewKind telestratorView() {
  const std::string& source = Store::get().settings.web.telestratorSource;
  if (const auto& slot = Catalog::outputViewKind()) return slot(source);
  return ViewKind{};
}

// Keeps the multiviews drawn while pages poll them: one unit of demand that
// drops five seconds after the last request.
void holdMultiviews() {
  static QTimer* timer = nullptr;
  if (!timer) {
    timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setInterval(5000);
    QObject::connect(timer, &QTimer::timeout,
                     [] { api::engine().planner().removeMultiviewUser(); });
  }
  // An active timer means that the unit is already held. Adding one on every request would pile up
  // units, of which the single timeout takes back just one.
  if (!timer->isActive()) api::engine().planner().addMultiviewUser();
  timer->start();
}

}  // namespace

namespace api {

// The fixed names are tried in any letter case before the source is resolved as an input, so they
// win over an input reference of the same spelling. The image can be wider or narrower than
// `width`.
QImage snapshot(const std::string& source, int width) {
  const std::string lower = asciiLower(source);
  ViewKind view;
  if (lower == "output" || lower == "active" || lower == "program") {
    view.kind = ViewKind::kOutput;
  } else if (lower == "preview") {
    view.kind = ViewKind::kPreview;
  } else if (lower == "telestrator") {
    view = telestratorView();
  } else if (lower == "multiview" || lower == "multiview1") {
    view.kind = ViewKind::kMultiView;
  } else if (lower == "multiview2") {
    view.kind = ViewKind::kMultiView;
    view.index = 1;
  } else {
    const InputState* input = api::engine().resolve(source, false);
    if (!input) return {};
    view.kind = ViewKind::kInput;
    view.key = input->key;
  }
  if (view.kind == ViewKind::kMultiView) holdMultiviews();

  Compositor* comp = api::engine().compositor();
  if (!comp) return {};
  const int ow = std::max(comp->outputWidth(), 1), oh = std::max(comp->outputHeight(), 1);
  int w = std::clamp(width, 16, 3840);
  int h = std::max(static_cast<int>(std::lround(double(w) * oh / ow)), 1);
  // Twice the size is read where it fits, which leaves more detail for scaling down. With a
  // 1920x1080 output, a width of 640 is read at 1280x720, while 1000 stays at 1000x563 because
  // 2000 exceeds 1920.
  if (2 * w <= ow && 2 * h <= oh) {
    w *= 2;
    h *= 2;
  }
  Compositor::Bytes pixels;
  // Copies the rows into an image that owns its memory, so the result outlives `pixels`.
  const auto image = [](int iw, int ih, const Compositor::Bytes& rgba) {
    QImage out(iw, ih, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < ih; ++y)
      std::copy_n(rgba.data() + std::size_t(iw) * 4 * y, iw * 4, out.scanLine(y));
    return out;
  };
  // A request larger than the output gets a picture of the output's own size; enlarging it is left
  // to the caller.
  if (w > ow || h > oh) {
    if (!comp->readView(view, 0, 0, pixels)) return {};
    const int rw = comp->outputWidth(), rh = comp->outputHeight();
    if (pixels.size() < std::size_t(rw) * rh * 4) return {};
    return image(rw, rh, pixels);
  }
  // Both sides are made even, so 1000x563 becomes 1000x562.
  w -= w & 1;
  h -= h & 1;
  // The width is part of the name, which keeps requests for one source at different widths apart.
  const std::string name = "api:" + lower + ":" + std::to_string(w);
  if (comp->capture(name, view, w, h, CaptureFormat::Rgba, pixels, nullptr) &&
      pixels.size() >= std::size_t(w) * h * 4)
    return image(w, h, pixels);
  // Reached when the capture fails or delivers too few bytes. The size check keeps image() from
  // reading past the end of the buffer.
  if (!comp->readView(view, w, h, pixels) || pixels.size() < std::size_t(w) * h * 4) return {};
  return image(w, h, pixels);
}

// Any action other than "tap", a missing one included, goes on to TelestratorDraw.
Reply telestrator(const std::string& body) {
  const nlohmann::json message = brv::readJson(body);
  if (!message.is_object()) return error("Invalid request");
  // `message` is const, and operator[] on a const JSON object requires the key to exist, so
  // contains() has to come first, here and below.
  const std::string action =
      message.contains("action") && message["action"].is_string() ? message["action"].get<std::string>() : "";
  Engine& engine = api::engine();
  if (action == "tap") {
    const std::string name = asciiLower(message.contains("view") && message["view"].is_string()
                                            ? message["view"].get<std::string>()
                                            : std::string("telestrator"));
    int index = 0;
    if (name == "multiview" || name == "multiview1") {
      index = 0;
    } else if (name == "multiview2") {
      index = 1;
    } else {
      const ViewKind view = telestratorView();
      if (view.kind != ViewKind::kMultiView) return error("The background is not a MultiView");
      // Any index other than 1 counts as the first multiview.
      index = view.index == 1 ? 1 : 0;
    }
    // A coordinate that is missing or not a number is passed on as -1.
    const auto number = [&](const char* key) {
      return message.contains(key) && message[key].is_number() ? message[key].get<double>() : -1.0;
    };
    const MultiviewHit hit = multiviewInputAt(engine.planner(), index, number("x"), number("y"));
    if (hit.result == MultiviewPick::NoPlan) return error("No MultiView");
    if (hit.result == MultiviewPick::Input) {
      const InputState* input = std::as_const(Store::get()).input(hit.key);
      engine.switcher().previewInput(hit.key, kMainMix);
      return {200, nlohmann::json{{"preview", input->number}, {"title", input->title}}.dump(), kJson};
    }
    // A tap that hits no input is still a success, answered with an empty object.
    return {200, "{}", kJson};
  }

  // A number loses its fraction, so 3.7 becomes "3". A value that is neither text nor number
  // leaves the reference empty, which selects the first Telestrator input below.
  std::string reference;
  if (message.contains("input")) {
    const nlohmann::json& in = message["input"];
    if (in.is_string())
      reference = in.get<std::string>();
    else if (in.is_number())
      reference = std::to_string(static_cast<long long>(in.get<double>()));
  }
  const InputState* target = nullptr;
  if (!reference.empty()) {
    // A reference that resolves to nothing ends in an error; it does not fall back to the first
    // Telestrator.
    target = engine.resolve(reference, false);
    if (target && target->type != "Telestrator") return error("Input is not a Telestrator");
  } else {
    for (const InputState& in : std::as_const(Store::get().production.inputs))
      if (in.type == "Telestrator") {
        target = &in;
        break;
      }
  }
  if (!target) return error("No Telestrator input");
  try {
    engine.functions().execute(makeCall("TelestratorDraw", target->key, message.dump()));
  } catch (const std::exception& e) {
    return error(e.what());
  }
  return {200, "{}", kJson};
}

}  // namespace api

std::string encodeJpeg(const QImage& picture, int width, int quality) {
  if (picture.isNull()) return {};
  const int target = std::max(width, 1);
  QImage scaled = picture;
  if (target != picture.width()) {
    // The height keeps the picture's proportions: 1280x720 brought to a width of 640 becomes
    // 640x360, and a very flat picture keeps at least one row.
    const int h = std::max(
        static_cast<int>(std::lround(double(target) * picture.height() / std::max(picture.width(), 1))),
        1);
    scaled = picture.scaled(target, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // JPEG holds no alpha channel, so the picture is reduced to plain RGB before it is written.
  const QImage rgb = scaled.convertToFormat(QImage::Format_RGB888);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  if (!writer.write(rgb)) return {};
  return bytes.toStdString();
}

}  // namespace brv::net
