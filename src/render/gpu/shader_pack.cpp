/*
 * Reads a whole resource file into memory and deserialises the bytes into a QShader.
 */
#include "render/gpu/shader_pack.h"

#include <QFile>

namespace brv {

QShader loadShaderPack(const char* name) {
  QFile f(QStringLiteral(":/shaders/%1.qsb").arg(QLatin1String(name)));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QShader::fromSerialized(f.readAll());
}

}  // namespace brv
