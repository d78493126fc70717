// The QR Code input type: its source, named functions and the harness's
// "__QRRender".
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "sources/generators/generators_module.h"
#include "sources/generators/qr_draw.h"
#include "sources/generators/qr_pages.h"
#include "sources/generators/qr_source.h"
#include "state/api_error.h"
#include "state/input_state.h"
#include "state/test_hooks.h"

namespace brv::gen {

namespace {

// Set by registerQrCode and cleared by unregisterQrCode; a hook id of 0 means that none is
// registered.
Engine* gQrEngine = nullptr;
FunctionEngine::HookId gRenderHook = 0;

}  // namespace

std::string qrTitle(const json& params) {
  std::string t = view(params.is_object() ? params : json::object()).str("text", "");
  if (t.rfind("https://", 0) == 0) t.erase(0, 8);
  if (t.rfind("http://", 0) == 0) t.erase(0, 7);
  if (t.size() >= 29) {
    // Cut at a character boundary, never inside a UTF-8 sequence.
    std::size_t cut = 26;
    while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
    t = t.substr(0, cut) + "..";
  }
  return t.empty() ? "QR Code" : "QR " + t;
}

// Encodes the text for real, through the cache and at the level the painter uses, so what passes
// here can be drawn. `error` is written only on failure.
bool validateQr(const json& params, QString& error) {
  const json p = params.is_object() ? params : json::object();
  const std::string text = view(p).str("text", "");
  if (text.empty()) {
    error = "Please enter the text or URL to encode.";
    return false;
  }
  std::string err;
  if (encodeCached(text, effectiveLevel(p), err).size >= 1) return true;
  error = QString::fromStdString(err);
  return false;
}

namespace {

// Gives the handlers an input whose type is QRCode; another type ends the call with an ApiError
// before their code runs.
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
  // `body` is captured by value, because the handler is called long after qrFunction has returned.
  def.handler = [body](Engine& engine, const CallArgs& args) {
    body(requireQr(engine, args), args.value);
  };
  return def;
}

// The text is tried at the input's effective level before anything is stored, so one that is too
// long leaves the input as it was. An empty value is accepted and makes the picture blank.
void setText(InputState& input, const std::string& value) {
  if (!validUtf8(value)) throw ApiError("The text is not valid UTF-8");
  if (!value.empty()) {
    std::string err;
    if (encodeCached(value, effectiveLevel(paramsOf(input)), err).size < 1) throw ApiError(err);
  }
  patchParams(input.key, {{"text", value}}, true);
}

// Only the first letter counts, after trimming and upper-casing: " q" and "quartile" both store "Q
// (25%)". While a logo is set the stored level has no effect, as effectiveLevel returns H.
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
  const InputState* input = std::as_const(Store::get()).input(call.input());
  if (!input) throw ApiError("Input not found");
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    paintQr(painter, 1920, 1080, paramsOf(*input), nullptr);
  }
  const QString path = QString::fromStdString(call.value());
  // QSaveFile replaces the target only in commit(), so a failed write leaves an existing file as
  // it was. The image format is taken from the path's suffix.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      !image.save(&file, QFileInfo(path).suffix().toLatin1().constData()) || !file.commit())
    throw ApiError("Could not save the picture");
  return true;
}

}  // namespace

void registerQrCode(ModuleContext& context) {
  gQrEngine = &context.engine;
  context.sourceTypes.add({"QRCode", std::nullopt, [](const InputState& in) {
                             return std::make_unique<QrSource>(in);
                           }});
  context.addFunctions(
      "Generators",
      {qrFunction("QRCodeSetText", "QR Code text / URL: Value = text.", setText),
       qrFunction("QRCodeSetCaption", "QR Code caption: Value = text (empty hides it).",
                  [](InputState& in, const std::string& v) {
                    // No length check here: the caption is drawn as text and does not enter the
                    // symbol.
                    if (!validUtf8(v)) throw ApiError("The caption is not valid UTF-8");
                    patchParams(in.key, {{"caption", v}}, true);
                  }),
       qrFunction("QRCodeSetLevel", "QR Code error correction: Value = L, M, Q or H.",
                  setLevel)});
  // The id is kept because unregisterQrCode needs it to remove the hook.
  gRenderHook = context.engine.functions().addCallHook(renderHook);
}

// Does nothing without a prior registration, and a second call finds both values cleared. The hook
// has to go before the engine pointer is dropped.
void unregisterQrCode() {
  if (gQrEngine && gRenderHook) gQrEngine->functions().removeCallHook(gRenderHook);
  gRenderHook = 0;
  gQrEngine = nullptr;
}

}  // namespace brv::gen
