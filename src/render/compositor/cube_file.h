// ".cube" 3D colour tables read into the texture layout of the Lut program:
// N slices of N x N side by side, the entry (r, g, b) at column b x N + r,
// row g.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace brv::render {

struct CubeTable {
  std::int64_t size = 0;           // N; 0 when the file gave no usable table
  std::vector<std::uint8_t> rgba;  // N x N texels wide, N high, rows of N x N x 4 bytes
  bool badSize = false;            // a LUT_3D_SIZE line gave a size that cannot be drawn
};

// Reads the file; `maxTextureSize` bounds N x N, the texture's width.
CubeTable readCubeFile(const QString& path, int maxTextureSize);

// A file's modification time in nanoseconds, 0 when it cannot be read: a
// table is read again when it changes.
std::int64_t modificationStamp(const std::string& path);

}  // namespace brv::render
