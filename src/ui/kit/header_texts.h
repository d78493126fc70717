// Keeps the texts of a table's column headers whole: a column given a
// width narrower than its header's text (in the header's own font and
// padding) is widened to the width the text needs.
#pragma once

class QHeaderView;

namespace brv {

// Call once the header's columns have their widths and its style sheet is
// set; a stretching column is left to its stretch.
void widenForHeaderTexts(QHeaderView& header);

}  // namespace brv
