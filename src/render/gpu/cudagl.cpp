/*
 * Answers both queries with constants: no CUDA device, no context.
 */
#include "render/gpu/cudagl.h"

namespace brv::cudagl {

bool available() { return false; }

void* sharedContext() { return nullptr; }

}  // namespace brv::cudagl
