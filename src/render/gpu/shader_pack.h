// The serialised shader packages in the application's resources.
#pragma once

#include <QtGui/private/qshader_p.h>

namespace brv {

// ":/shaders/<name>.qsb"; an invalid shader when missing or unreadable.
QShader loadShaderPack(const char* name);

}  // namespace brv
