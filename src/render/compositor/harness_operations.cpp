/*
 * Turns the harness's loosely typed calls into calls on the compositor. Each operation is a
 * closure holding its own copy of `find`, which it calls on every run, so the list can be built
 * before a compositor exists and follows a later change of it. Arguments come by position out of a
 * QVariantList, where a missing one reads as an invalid variant and so becomes 0 or an empty
 * string. Only reading a view goes through harnessView first.
 */
#include "render/compositor/harness_operations.h"

#include <QImage>

#include "render/compositor/compositor.h"

namespace brv::render {

// Preview and Output match in exact case only, the multiview names in any case; "preview" is
// therefore looked up as an input. An empty name or "Output" passes every branch and returns the
// view as constructed.
std::optional<ViewKind> harnessView(Compositor& c, const QString& name) {
  ViewKind view;
  if (name == QLatin1String("Preview")) {
    view.kind = ViewKind::kPreview;
  } else if (name.compare(QLatin1String("Multiview"), Qt::CaseInsensitive) == 0 ||
             name.compare(QLatin1String("Multiview1"), Qt::CaseInsensitive) == 0) {
    view.kind = ViewKind::kMultiView;
  } else if (name.compare(QLatin1String("Multiview2"), Qt::CaseInsensitive) == 0) {
    view.kind = ViewKind::kMultiView;
    view.index = 1;
  } else if (!name.isEmpty() && name != QLatin1String("Output")) {
    // An input by key, number or title.
    view.kind = ViewKind::kInput;
    view.key = c.findInputKey(name.toStdString());
    // An empty key means that no input matched, and must not go on as a view of an input without a
    // key.
    if (view.key.empty()) return std::nullopt;
  }
  return view;
}

std::vector<std::pair<std::string, HarnessOperation>> harnessOperations(
    std::function<Compositor*()> find) {
  return {
      {"addFrameHook",
       [find](const QVariantList& a) {
         Compositor* c = find();
         const auto hook = a.value(0).value<HarnessFrameHook>();
         // The wrapper owns a copy of the hook, so it outlives the argument list. A variant of
         // another type yields an empty function, which the test above skips, as calling it would
         // throw.
         if (c && hook) c->addFrameHook([hook](long long n, double fps) { hook(n, fps); });
         return QVariant();
       }},
      {"presentedFrames",
       [find](const QVariantList&) {
         Compositor* c = find();
         return QVariant(qlonglong(c ? c->presentedFrames.load() : 0));
       }},
      {"renderLog",
       [find](const QVariantList& a) {
         Compositor* c = find();
         // The fallback is an empty JSON array, so the caller can parse the answer either way.
         return QVariant(c ? c->renderLogJson(a.value(0).toDouble()) : QStringLiteral("[]"));
       }},
      {"stallRender",
       [find](const QVariantList& a) {
         if (Compositor* c = find()) c->stallMs.store(a.value(0).toInt());
         return QVariant();
       }},
      {"rendererDropped",
       [find](const QVariantList& a) {
         Compositor* c = find();
         return QVariant(
             qlonglong(c ? c->rendererDropped(a.value(0).toString().toStdString()) : 0));
       }},
      {"frameQueueSavable",
       [find](const QVariantList& a) {
         Compositor* c = find();
         return QVariant(
             qlonglong(c ? c->frameQueueSavable(a.value(0).toString().toStdString()) : 0));
       }},
      {"captureNow",
       // Slot id, width, height, format: the program's bytes, empty when
       // no fresh frame came.
       [find](const QVariantList& a) {
         Compositor* c = find();
         if (!c) return QVariant(QByteArray());
         brv::Compositor::Bytes bytes;
         c->captureNow(a.value(0).toString().toStdString(), ViewKind{}, a.value(1).toInt(),
                       a.value(2).toInt(), static_cast<CaptureFormat>(a.value(3).toInt()), bytes);
         // QByteArray copies the bytes here, which it must, because the local buffer ends with
         // this call.
         return QVariant(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                    static_cast<qsizetype>(bytes.size())));
       }},
      {"releaseCapture",
       [find](const QVariantList& a) {
         if (Compositor* c = find()) c->releaseCapture(a.value(0).toString().toStdString());
         return QVariant();
       }},
      {"readView",
       [find](const QVariantList& a) {
         Compositor* c = find();
         // Both failures, no compositor and an unknown view, answer a null QImage rather than an
         // invalid variant, so the result has the same type as a picture.
         if (!c) return QVariant::fromValue(QImage());
         const std::optional<ViewKind> view = harnessView(*c, a.value(0).toString());
         if (!view) return QVariant::fromValue(QImage());
         return QVariant::fromValue(c->readImage(*view));
       }},
  };
}

}  // namespace brv::render
