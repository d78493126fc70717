// The seven GL programs: GLSL 330 text from the shader packages, compiled
// and linked, with uniform tables taken from the packages' reflection.
#include <QByteArray>

#include "render/gpu/gl_gpu.h"
#include "render/gpu/shader_pack.h"

namespace brv {

namespace {

// Each fragment shader is paired with its own compiled copy of the one quad vertex shader to make
// a program in `programs_`. `buildPrograms` drives the helpers: shader text goes through
// `compile`, and once a program links, `uniformTable` matches the package's reflection to the
// locations the driver gave. A failing step leaves its reason in `error` and ends the build. The
// device's context must be current throughout.
QByteArray glsl330(const QShader& shader) {
  return shader.shader(QShaderKey(QShader::GlslShader, QShaderVersion(330))).shader();
}

QByteArray infoLog(QOpenGLFunctions_3_3_Core* gl, GLuint object, bool program) {
  // A longer log is cut to fit; `length` excludes the terminator, so truncating leaves just the
  // text.
  QByteArray log(4096, '\0');
  GLsizei length = 0;
  if (program)
    gl->glGetProgramInfoLog(object, log.size(), &length, log.data());
  else
    gl->glGetShaderInfoLog(object, log.size(), &length, log.data());
  log.truncate(length);
  return log;
}

// Returns 0 with the driver's log in `error` on failure, the shader already deleted; otherwise the
// caller owns the shader.
GLuint compile(QOpenGLFunctions_3_3_Core* gl, GLenum stage, const QByteArray& source,
               std::string* error) {
  const GLuint shader = gl->glCreateShader(stage);
  const char* text = source.constData();
  const GLint length = source.size();
  gl->glShaderSource(shader, 1, &text, &length);
  gl->glCompileShader(shader);
  GLint ok = GL_FALSE;
  gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    *error = "GL shader: " + infoLog(gl, shader, false).toStdString();
    gl->glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Every member of the stage's uniform blocks that the linked program kept.
std::vector<GlGpu::Uniform> uniformTable(QOpenGLFunctions_3_3_Core* gl, GLuint program,
                                         const QShaderDescription& desc, int* blockSize) {
  std::vector<GlGpu::Uniform> table;
  for (const QShaderDescription::UniformBlock& block : desc.uniformBlocks()) {
    // Without a uniform block the caller's value stays, so `fsSize` remains 0.
    if (blockSize) *blockSize = block.size;
    for (const QShaderDescription::BlockVariable& member : block.members) {
      // Members are looked up as plain struct uniforms, "structName.member", yet keep their byte
      // offsets in the block, so values can be read straight from the block's bytes.
      QByteArray name = block.structName + "." + member.name;
      GLint location = gl->glGetUniformLocation(program, name.constData());
      // Drivers may list an array only under its first element, "name[0]".
      if (location < 0 && !member.arrayDims.isEmpty())
        location = gl->glGetUniformLocation(program, (name + "[0]").constData());
      if (location < 0) continue;
      GlGpu::Uniform u;
      u.location = location;
      u.type = member.type;
      u.offset = member.offset;
      u.count = member.arrayDims.isEmpty() ? 1 : member.arrayDims.first();
      table.push_back(u);
    }
  }
  return table;
}

}  // namespace

bool GlGpu::buildPrograms(std::string* error) {
  const QShader vertex = loadShaderPack("quad.vert");
  if (!vertex.isValid()) {
    *error = "Missing shader quad.vert";
    return false;
  }
  // All packages are loaded before any GL object is made, so a missing one leaves nothing to
  // delete.
  QShader fragments[kProgCount];
  for (int i = 0; i < kProgCount; ++i) {
    const char* name = fragmentShaderName(static_cast<Prog>(i));
    fragments[i] = loadShaderPack(name);
    if (!fragments[i].isValid()) {
      *error = std::string("Missing shader ") + name;
      return false;
    }
  }
  for (int i = 0; i < kProgCount; ++i) {
    const GLuint vs = compile(gl_, GL_VERTEX_SHADER, glsl330(vertex), error);
    if (!vs) return false;
    const GLuint fs = compile(gl_, GL_FRAGMENT_SHADER, glsl330(fragments[i]), error);
    if (!fs) {
      gl_->glDeleteShader(vs);
      return false;
    }
    Program& p = programs_[i];
    p.id = gl_->glCreateProgram();
    gl_->glAttachShader(p.id, vs);
    gl_->glAttachShader(p.id, fs);
    // Attribute locations take effect only at linking, so this must come first.
    gl_->glBindAttribLocation(p.id, 0, "a_pos");
    gl_->glLinkProgram(p.id);
    // Still attached, the shaders are only marked here and go when the program does.
    gl_->glDeleteShader(vs);
    gl_->glDeleteShader(fs);
    GLint ok = GL_FALSE;
    gl_->glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
      *error = "GL program: " + infoLog(gl_, p.id, true).toStdString();
      return false;
    }
    p.vs = uniformTable(gl_, p.id, vertex.description(), nullptr);
    p.fs = uniformTable(gl_, p.id, fragments[i].description(), &p.fsSize);
    // `glUniform1i` writes to the program in use.
    gl_->glUseProgram(p.id);
    for (const auto& sampler : fragments[i].description().combinedImageSamplers()) {
      const GLint location = gl_->glGetUniformLocation(p.id, sampler.name.constData());
      // Sampler bindings start at 2 and texture units at 0: binding 2 reads unit 0, binding 3 unit
      // 1. Samplers the linker dropped have no location.
      if (location >= 0) gl_->glUniform1i(location, sampler.binding - 2);
    }
  }
  gl_->glUseProgram(0);
  return true;
}

}  // namespace brv
