// The frame delays a GIF file states. Qt's reader shows delays of 0 and
// 10 ms as 100 ms; the image input has its own rule for short delays and
// needs the delays as written.
#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>

namespace brv {

// The delay of each image of the GIF in `data`, in ms, in file order (0
// where no delay is given); empty when `data` is not a well-formed GIF.
QList<std::int32_t> gifFrameDelays(const QByteArray& data);

}  // namespace brv
