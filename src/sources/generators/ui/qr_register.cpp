// The QR Code input type: its source, functions, Add Input page, settings
// tab with the information line, card menu entry and the harness's
// "__QRRender".
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSaveFile>
#include <QVBoxLayout>

#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "sources/generators/gen_pages.h"
#include "sources/generators/generators_module.h"
#include "sources/generators/qr_draw.h"
#include "sources/generators/qr_pages.h"
#include "sources/generators/qr_source.h"
#include "state/api_error.h"
#include "state/input_state.h"
#include "state/test_hooks.h"

namespace brv::gen {

namespace {

// Set by registerQrCode and cleared by unregisterQrCode, so the hook can be removed later without
// a context at hand. It is a plain pointer and owns nothing.
Engine* gEngine = nullptr;
// The id returned by addCallHook; 0 stands for no hook held, which unregisterQrCode tests before
// removing.
FunctionEngine::HookId gRenderHook = 0;

// The time argument has no name because a QR symbol does not move; the signature is the one
// inputPage takes for a preview.
QImage qrPreview(const json& params, QSize size, double) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A QImage made from a size holds uninitialised pixels, so it must be filled before painting
  // over it.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintQr(painter, size.width(), size.height(), params.is_object() ? params : json::object(),
          nullptr);
  return image;
}

}  // namespace

std::string qrTitle(const json& params) {
  std::string t = view(params.is_object() ? params : json::object()).str("text", "");
  if (t.rfind("https://", 0) == 0) t.erase(0, 8);
  if (t.rfind("http://", 0) == 0) t.erase(0, 7);
  // Lengths are in bytes, not characters. A text of 28 bytes stays whole; one of 29 or more is cut
  // to at most 26 bytes plus "..", so the shortened form also stays within 28.
  if (t.size() >= 29) {
    // Cut at a character boundary, never inside a UTF-8 sequence.
    std::size_t cut = 26;
    while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
    t = t.substr(0, cut) + "..";
  }
  return t.empty() ? "QR Code" : "QR " + t;
}

// Returns true when the text can become a symbol, and fills error just before each false return.
// The Add Input page gets it as its check.
bool validateQr(const json& params, QString& error) {
  const json p = params.is_object() ? params : json::object();
  const std::string text = view(p).str("text", "");
  // Tested before encoding so that an empty text gets its own message rather than whatever the
  // encoder reports.
  if (text.empty()) {
    error = "Please enter the text or URL to encode.";
    return false;
  }
  std::string err;
  // A size of at least one module means success; the level goes in because a higher correction
  // level leaves less room for data.
  if (encodeCached(text, effectiveLevel(p), err).size >= 1) return true;
  error = QString::fromStdString(err);
  return false;
}

// Runs once while the settings tab is built and again on each store change, so it reads the input
// afresh by key instead of keeping a pointer to it.
void updateQrInfo(const std::string& key, QLabel* label) {
  const InputState* input = Store::get().input(key);
  // The input can be gone by the time a change arrives; the label then keeps its last text.
  if (!input) return;
  const json p = withDefaults(qrSchema(), paramsOf(*input));
  const std::string text = view(p).str("text", "");
  std::string err;
  const qr::Code code = encodeCached(text, effectiveLevel(p), err);
  if (code.size < 1) {
    // An empty err with no symbol is shown as "No text"; otherwise the encoder's own message
    // appears.
    label->setText(err.empty() ? QString("No text") : QString::fromStdString(err));
    return;
  }
  // One arg() call replaces both %2 markers, so the size is passed once. The letter is picked by
  // position, so the values of code.ecc must run L, M, Q, H from 0. The last figure counts UTF-8
  // bytes: "é" counts as 2.
  label->setText(QString("Version %1 (%2 x %2 modules), level %3, mask %4, %5 mode, %6 bytes")
                     .arg(code.version)
                     .arg(code.size)
                     .arg(QChar("LMQH"[int(code.ecc)]))
                     .arg(code.mask)
                     .arg(QString::fromStdString(code.mode))
                     .arg(text.size()));
}

namespace {

// Stops the QR functions from patching their params onto an input of another type: the handler
// built by qrFunction calls this before the function's body runs.
InputState& requireQr(Engine& engine, const CallArgs& args) {
  InputState& input = engine.functions().requireInput(args);
  if (input.type != "QRCode") throw ApiError("Input is not a QR Code");
  return input;
}

FunctionDef qrFunction(const char* name, const char* help,
                       std::function<void(InputState&, const std::string&)> body) {
  FunctionDef def;
  def.name = name;
  def.help = help;
  def.parameters = {"Input", "Value"};
  def.owner = "generators";
  // body is captured by value because the handler outlives this call. The body sees a checked
  // input and the raw value, and reports failure by throwing ApiError.
  def.handler = [body](Engine& engine, const CallArgs& args) {
    body(requireQr(engine, args), args.value);
  };
  return def;
}

// Both checks come before the patch, so a refused text leaves the input as it was. An empty value
// skips the encoder and clears the text.
void setText(InputState& input, const std::string& value) {
  if (!validUtf8(value)) throw ApiError("The text is not valid UTF-8");
  if (!value.empty()) {
    std::string err;
    // Tried at the input's current level, so a long text may be refused at H that would fit at L.
    if (encodeCached(value, effectiveLevel(paramsOf(input)), err).size < 1) throw ApiError(err);
  }
  patchParams(input.key, {{"text", value}}, true);
}

// Just the first letter decides, after trimming and upper-casing: " h", "H" and "high" all select
// the option that starts with H. What gets stored is the full option text from QR_LEVELS, not the
// letter.
void setLevel(InputState& input, const std::string& value) {
  const QString v = QString::fromStdString(value).trimmed().toUpper();
  QString found;
  for (const QString& option : QR_LEVELS)
    if (!v.isEmpty() && option.startsWith(v[0])) found = option;
  if (found.isEmpty()) throw ApiError("Unknown level: " + value + " (L, M, Q or H)");
  patchParams(input.key, {{"ecc", found.toStdString()}}, true);
}

// "__QRRender": the input's picture at 1920 x 1080 on white, saved to the
// Value's path; only while the test harness runs.
bool renderHook(const std::string& name, const FunctionCall& call) {
  if (name != "__QRRender" || !TestHooks::harnessActive()) return false;
  const InputState* input = Store::get().input(call.input());
  if (!input) throw ApiError("Input not found");
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the image is saved.
    QPainter painter(&image);
    paintQr(painter, 1920, 1080, paramsOf(*input), nullptr);
  }
  const QString path = QString::fromStdString(call.value());
  QSaveFile file(path);
  // The steps run left to right and stop at the first failure. QSaveFile writes to a temporary
  // file and replaces the target at commit(), so a failed save leaves an existing picture alone.
  // The path's suffix chooses the image format.
  if (!file.open(QIODevice::WriteOnly) ||
      !image.save(&file, QFileInfo(path).suffix().toLatin1().constData()) || !file.commit())
    throw ApiError("Could not save the picture");
  return true;
}

}  // namespace

void registerQrCode(ModuleContext& context) {
  gEngine = &context.engine;
  context.sourceTypes.add({"QRCode", std::nullopt, [](const InputState& in) {
                             return std::make_unique<QrSource>(in);
                           }});
  InputPageRegistry::add(
      {"QR Code", "grid",
       [](InputPageRegistry::NewInputs& result) {
         return inputPage("QR code from any text or URL. A centre logo switches to error "
                          "correction level H.",
                          qrSchema(), qrPreview, false, "QRCode", qrTitle, result, validateQr);
       },
       true, QString()});
  InputSettingsTabRegistry::add(
      {"QR Code", [](const InputState& in) { return in.type == "QRCode"; },
       [](const std::string& key) {
         return settingsTab(key, qrSchema(), [key](QVBoxLayout* layout, QWidget* tab) {
           auto* label = new QLabel;
           label->setStyleSheet("background:transparent;");
           layout->addWidget(label);
           // Fills the label at once, since the connection below reacts just to later changes.
           updateQrInfo(key, label);
           // With tab as the context object, Qt drops this connection when the tab is destroyed,
           // so the lambda does not go on using the label pointer afterwards.
           QObject::connect(&Store::get(), &Store::changed, tab,
                            [key, label](const StoreChange&) { updateQrInfo(key, label); });
         });
       }});
  InputMenuRegistry::add({"QR Code Settings...",
                          [](const InputState& in) { return in.type == "QRCode"; },
                          [](const std::string& key) {
                            // The opener may be unset, in which case the entry does nothing. The
                            // name passed must equal the tab title registered above.
                            if (const auto& open = UiCatalog::openInputSettings())
                              open(key, "QR Code");
                          },
                          nullptr, false});
  context.addFunctions(
      "Generators",
      {qrFunction("QRCodeSetText", "QR Code text / URL: Value = text.", setText),
       qrFunction("QRCodeSetCaption", "QR Code caption: Value = text (empty hides it).",
                  [](InputState& in, const std::string& v) {
                    // The caption is not run through the encoder here, so its encoding is the one
                    // thing checked; an empty value passes.
                    if (!validUtf8(v)) throw ApiError("The caption is not valid UTF-8");
                    patchParams(in.key, {{"caption", v}}, true);
                  }),
       qrFunction("QRCodeSetLevel", "QR Code error correction: Value = L, M, Q or H.",
                  setLevel)});
  gRenderHook = context.engine.functions().addCallHook(renderHook);
}

// Must run while the engine still exists, because it calls into it. Both variables are reset, so a
// second call, or one without a registration, does nothing.
void unregisterQrCode() {
  if (gEngine && gRenderHook) gEngine->functions().removeCallHook(gRenderHook);
  gRenderHook = 0;
  gEngine = nullptr;
}

}  // namespace brv::gen
