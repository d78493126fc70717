// The QR Code input's screens: its Add Input page, the settings tab with the
// information line, and its card menu entry.
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/module.h"
#include "sources/generators/qr_draw.h"
#include "sources/generators/qr_pages.h"
#include "sources/generators/ui/gen_pages.h"
#include "sources/generators/ui/generators_ui_module.h"
#include "state/input_state.h"

namespace brv::gen {

namespace {

// Draws into a fresh image of the requested size; params that are not an object are replaced by an
// empty one, so paintQr receives an object in either case.
QImage qrPreview(const json& params, QSize size, double) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintQr(painter, size.width(), size.height(), params.is_object() ? params : json::object(),
          nullptr);
  return image;
}

// "Version 1 (21 x 21 modules), level H, mask 2, Byte mode, 5 bytes", or why
// there is no symbol.
void updateQrInfo(const std::string& key, QLabel* label) {
  // std::as_const makes this a read through a const Store, so no non-const overload of input() can
  // be picked. Null means the input no longer exists, and the label is left alone.
  const InputState* input = std::as_const(Store::get()).input(key);
  if (!input) return;
  // Defaults are filled in first, so params that lack a key are described with the schema's
  // values.
  const json p = withDefaults(qrSchema(), paramsOf(*input));
  const std::string text = view(p).str("text", "");
  std::string err;
  const qr::Code code = encodeCached(text, effectiveLevel(p), err);
  if (code.size < 1) {
    label->setText(err.empty() ? QString("No text") : QString::fromStdString(err));
    return;
  }
  // For a 21-module symbol both %2 markers become 21. text.size() is the number of bytes, which
  // exceeds the number of characters for non-ASCII text.
  label->setText(QString("Version %1 (%2 x %2 modules), level %3, mask %4, %5 mode, %6 bytes")
                     .arg(code.version)
                     .arg(code.size)
                     .arg(QChar("LMQH"[int(code.ecc)]))
                     .arg(code.mask)
                     .arg(QString::fromStdString(code.mode))
                     .arg(text.size()));
}

}  // namespace

// Adds the page, the tab and the menu entry. The context is not used, and no pointer is kept that
// would need clearing later.
void registerQrCodeUi(ModuleContext&) {
  InputPageRegistry::add(
      {"QR Code", "grid",
       [](InputPageRegistry::NewInputs& result) {
         // qrTitle and validateQr come from qr_register.cpp; the preview is this file's own.
         return inputPage("QR code from any text or URL. A centre logo switches to error "
                          "correction level H.",
                          qrSchema(), qrPreview, false, "QRCode", qrTitle, result, validateQr);
       },
       true, QString()});
  InputSettingsTabRegistry::add(
      {"QR Code", [](const InputState& in) { return in.type == "QRCode"; },
       [](const std::string& key) {
         // key is captured by value because the builder runs after this lambda's argument may have
         // gone.
         return settingsTab(key, qrSchema(), [key](QVBoxLayout* layout, QWidget* tab) {
           auto* label = new QLabel;
           label->setStyleSheet("background:transparent;");
           layout->addWidget(label);
           updateQrInfo(key, label);
           // The tab is the context object, so the connection ends with it and the label pointer
           // is not used beyond that.
           QObject::connect(&Store::get(), &Store::changed, tab,
                            [key, label](const StoreChange&) { updateQrInfo(key, label); });
         });
       }});
  InputMenuRegistry::add({"QR Code Settings...",
                          [](const InputState& in) { return in.type == "QRCode"; },
                          [](const std::string& key) {
                            // Tests the opener before calling it; the second argument has to match
                            // the title of the tab registered above.
                            if (const auto& open = UiCatalog::openInputSettings())
                              open(key, "QR Code");
                          },
                          nullptr, false});
}

}  // namespace brv::gen
