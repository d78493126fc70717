// The Video Tools window: one source file into one result, by one of three
// tasks (index a MOV/MP4 recording, write a PNG image sequence, repair an
// AVI recording), run on a worker thread.
#pragma once

#include <QString>

namespace brv {

// Opens the single Video Tools window, or raises it.
void openVideoTools();

namespace videotools {

// The output a task proposes for a source: "/rec/show.MOV", task 0 ->
// "/rec/show - Indexed.mov"; task 1 -> "/rec/show.png"; task 2 ->
// "/rec/show - Repaired.avi".
QString outputPathFor(const QString& source, int task);

}  // namespace videotools
}  // namespace brv
