#include "render/compositor/harness_operations.h"

#include <QImage>

#include "render/compositor/compositor.h"

namespace brv::render {

std::vector<std::pair<std::string, HarnessOperation>> harnessOperations(
    std::function<Compositor*()> find) {
  return {
      {"addFrameHook",
       [find](const QVariantList& a) {
         Compositor* c = find();
         const auto hook = a.value(0).value<HarnessFrameHook>();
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
      {"readView",
       [find](const QVariantList& a) {
         Compositor* c = find();
         const QString name = a.value(0).toString();
         ViewKind view;
         if (name == QLatin1String("Preview"))
           view.kind = ViewKind::kPreview;
         else if (name != QLatin1String("Output"))
           return QVariant::fromValue(QImage());
         return QVariant::fromValue(c ? c->readImage(view) : QImage());
       }},
  };
}

}  // namespace brv::render
