// Exchange of pictures between CUDA device memory and GL textures. The CUDA
// driver is not used on this build: every operation reports failure and the
// OpenGL back end keeps device uploads and capture surfaces off.
#pragma once

namespace brv::cudagl {

bool available();
// The CUDA context shared with the encoders; always absent.
void* sharedContext();

}  // namespace brv::cudagl
