/*
 * Fills the widgets of a CaptureView from one JSON snapshot of the input's SDI state, fetched once
 * at the start of each refresh. The small readers turn absent or wrongly typed fields into false,
 * 0 or empty text, so a partly filled state still gives a complete display. Text is gathered in
 * one line list that is cleared between panels. The logs and the packet table are written only
 * where their text changed, which keeps frequent refreshes from disturbing the user.
 */
#include "sdi/decklink/ui/capture_view.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTableWidget>

#include "sdi/decklink/ui/device_details.h"
#include "sdi/data/input_state.h"

namespace brv::decklink {

namespace {

using nlohmann::json;

// Only a JSON boolean true counts; a number or string reads as false. The contains test has to
// come first, because operator[] on a const json must not be used with a missing key.
bool flag(const json& o, const char* key) {
  return o.is_object() && o.contains(key) && o[key].is_boolean() && o[key].get<bool>();
}

// A missing value and a real 0 look the same to the caller.
double number(const json& o, const char* key) {
  return o.is_object() && o.contains(key) && o[key].is_number() ? o[key].get<double>() : 0;
}

QString g(double v) { return QString::number(v, 'g'); }

// setPlainText resets the cursor, selection and scroll position, so unchanged text is left alone
// and the user can read or copy between refreshes.
void setLog(QPlainTextEdit& log, const QString& text) {
  if (log.toPlainText() != text) log.setPlainText(text);
}

}  // namespace

// Every widget pointer in v is used without a test, so all of them must be set before the first
// call. It touches widgets and so belongs on the GUI thread.
void refreshCaptureView(const CaptureView& v) {
  const json state = sdidata::inputState(v.key);
  const bool capturing = flag(state, "capturing");
  const QString timecode = jsonText(state, "timecode");
  // Without a timecode, the text tells a running capture that carries none from an input that is
  // not capturing, which gets a dash.
  v.timecode->setText(!timecode.isEmpty() ? timecode : capturing ? QString("no timecode") : QString::fromUtf8("\u2014"));

  v.camRec->setVisible(!timecode.isEmpty());
  v.camRec->setText("CAM REC");
  const bool recording = flag(state, "camRecording");
  v.camRec->setToolTip(recording ? "The camera records" : "The camera does not record");
  v.camRec->setStyleSheet(QString("QLabel{border-radius:4px;padding:3px 8px;font-weight:700;%1}")
                              .arg(recording ? "background:#E0141E;color:white;" : "background:#5A6068;color:#D0D4D8;"));

  QStringList lines;
  if (state.contains("timecodes") && state["timecodes"].is_array())
    for (const json& t : state["timecodes"]) {
      QString flags;
      if (flag(t, "dropFrame")) flags += " drop";
      if (flag(t, "fieldMark")) flags += " field";
      if (flag(t, "colorFrame")) flags += " colour-frame";
      // REC hides the trigger flag when both are set.
      if (flag(t, "recording")) flags += " REC";
      else if (flag(t, "recordingTrigger")) flags += " rec-trigger";
      // The kind is padded to 16 characters so that the timecodes line up in a fixed-width font.
      // Each flag brings its own leading space, hence no gap before %4.
      lines << QString("%1  %2   user bits %3%4")
                   .arg(jsonText(t, "kind").leftJustified(16, ' '))
                   .arg(jsonText(t, "timecode"))
                   .arg(jsonText(t, "userBits"))
                   .arg(flags);
    }
  v.timecodeDetails->setText(lines.isEmpty() ? "No timecode in the signal (cameras: switch on timecode output to SDI)"
                                             : lines.join("\n"));

  lines.clear();
  if (!capturing) lines << "Not capturing.";
  const json format = state.contains("format") ? state["format"] : json();
  if (format.is_object() && !format.empty()) {
    lines << QString::fromUtf8("%1 \u2014 %2, %3%4%5")
                 .arg(jsonText(format, "mode"), jsonText(format, "scan"), jsonText(format, "sampling"),
                      format.contains("bitDepth") ? ", " + jsonText(format, "bitDepth") : QString(),
                      flag(state, "psf") ? QString(", PsF") : QString());
    QStringList details;
    // The frame's own colour space is listed only when it differs from the one in the format, so
    // matching values appear once.
    const QString colour = jsonText(format, "colorspace"), frameColour = jsonText(state, "colorspace");
    if (!colour.isEmpty()) details << colour;
    if (!frameColour.isEmpty() && frameColour != colour) details << "frame: " + frameColour;
    for (const char* key : {"dynamicRange", "link"})
      if (!jsonText(format, key).isEmpty()) details << jsonText(format, key);
    if (!details.isEmpty()) lines << details.join(", ");
    lines << "Ancillary packets: " + jsonText(format, "packets");
  }
  if (state.contains("payloadId") && state["payloadId"].is_object()) lines << jsonText(state["payloadId"], "text");
  if (state.contains("hdr") && state["hdr"].is_object() && !state["hdr"].empty()) {
    const json& h = state["hdr"];
    // Each arg call fills the lowest marker still left, so the calls must stay in the order of the
    // numbers in the text. %10 to %13 are read as two-digit markers, not as %1 and a digit.
    lines << QString::fromUtf8("HDR: %1, mastering %2\u2013%3 cd/m\u00b2, MaxCLL %4, MaxFALL %5, primaries R %6/%7 G "
                               "%8/%9 B %10/%11 W %12/%13")
                 .arg(jsonText(h, "transfer"))
                 .arg(g(number(h, "minMasteringLuminance")))
                 .arg(g(number(h, "maxMasteringLuminance")))
                 .arg(g(number(h, "maxCLL")))
                 .arg(g(number(h, "maxFALL")))
                 .arg(g(number(h, "redX")))
                 .arg(g(number(h, "redY")))
                 .arg(g(number(h, "greenX")))
                 .arg(g(number(h, "greenY")))
                 .arg(g(number(h, "blueX")))
                 .arg(g(number(h, "blueY")))
                 .arg(g(number(h, "whiteX")))
                 .arg(g(number(h, "whiteY")));
  }
  v.signal->setText(lines.join("\n"));

  const json captions = state.contains("captions") && state["captions"].is_object() ? state["captions"] : json::object();
  // Line breaks inside a caption become this visible mark, so each channel stays on one line of
  // the log.
  const QString ret = QString::fromUtf8(" \u23CE ");
  lines.clear();
  for (const char* name : {"CC1", "CC2", "CC3", "CC4", "S1", "S2", "S3", "S4", "S5", "S6"}) {
    const QString text = jsonText(captions, name);
    if (!text.isEmpty())
      lines << QString("%1 (%2): %3")
                   .arg(name, QString(name).startsWith("CC") ? "CEA-608" : "CEA-708", QString(text).replace("\n", ret));
  }
  if (const QString teletext = jsonText(captions, "teletext"); !teletext.isEmpty())
    lines << QString("Teletext p.%1: %2").arg(qint64(number(captions, "teletextPage"))).arg(QString(teletext).replace("\n", ret));
  // Separates channels that are present but show no text from a signal without captions. It
  // matters only when no channel gave a line above.
  const bool active = captions.contains("active") && !captions["active"].is_null() && !captions["active"].empty();
  setLog(*v.captions, lines.isEmpty() ? (active ? "(caption channels present, nothing on screen)" : "No captions in the signal")
                                      : lines.join("\n"));

  lines.clear();
  for (const char* key : {"afd", "tally"})
    if (state.contains(key) && state[key].is_object()) lines << jsonText(state[key], "text");
  // The age is turned from milliseconds into seconds with one decimal: 2500 shows as "2.5 s ago".
  for (const char* key : {"scte104", "cameraControl"})
    if (state.contains(key) && state[key].is_array())
      for (const json& m : state[key])
        lines << QString("%1 s ago  %2").arg(number(m, "ageMs") / 1000.0, 0, 'f', 1).arg(jsonText(m, "text"));
  setLog(*v.otherData, lines.isEmpty() ? QString("Nothing yet") : lines.join("\n"));

  const json anc = state.contains("anc") && state["anc"].is_array() ? state["anc"] : json::array();
  // Changing the row count drops surplus rows and keeps the others with their items. New rows
  // start without items, which is why the loop below creates them on demand.
  v.packets->setRowCount(int(anc.size()));
  for (int row = 0; row < int(anc.size()); ++row) {
    const json& p = anc[std::size_t(row)];
    QStringList lineNumbers;
    if (p.contains("lines") && p["lines"].is_array())
      for (const json& l : p["lines"])
        if (l.is_number()) lineNumbers << QString::number(l.get<std::int64_t>());
    // The order here is the column order of the table, which needs eight columns. The two
    // identifiers are shown as two-digit upper-case hex: 97 and 1 become "61 01".
    const QString cells[8] = {
        QString("%1 %2").arg(qint64(number(p, "did")), 2, 16, QChar('0')).arg(qint64(number(p, "sdid")), 2, 16, QChar('0')).toUpper(),
        jsonText(p, "name"),
        jsonText(p, "standard"),
        lineNumbers.join(", "),
        QString::number(number(p, "perSecond"), 'f', 1),
        QString::number(qint64(number(p, "count"))),
        jsonText(p, "text"),
        jsonText(p, "bytes")};
    for (int column = 0; column < 8; ++column) {
      QTableWidgetItem* item = v.packets->item(row, column);
      if (!item) {
        item = new QTableWidgetItem;
        v.packets->setItem(row, column, item);
      }
      if (item->text() != cells[column]) {
        item->setText(cells[column]);
        // Only the last two columns, the text and the bytes, repeat their content as a tooltip;
        // the others get an empty one.
        item->setToolTip(column >= 6 ? cells[column] : QString());
      }
    }
  }
}

}  // namespace brv::decklink
