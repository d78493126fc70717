/*
 * Sums up a media file from its container and stream headers without decoding it for output, and
 * builds the numbered file name pattern for an image sequence.
 */
#include <QFileInfo>
#include <QStringList>

#include "ui/tools/media/av_files.h"
#include "ui/tools/media/media_jobs.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace brv::media {

ProbeInfo probe(const QString& path) {
  ProbeInfo info;
  InputCloser input;
  if (!openInput(&input.ctx, path, nullptr, false)) {
    info.summary = "Unsupported or missing file";
    return info;
  }
  // Microseconds to milliseconds; an unknown duration is negative and leaves 0.
  if (input.ctx->duration >= 1) info.durationMs = double(input.ctx->duration) / 1000.0;
  QStringList items;
  for (unsigned i = 0; i < input.ctx->nb_streams; ++i) {
    const AVStream* stream = input.ctx->streams[i];
    const AVCodecParameters* par = stream->codecpar;
    const QString codec = QString::fromUtf8(avcodec_get_name(par->codec_id));
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      items << QString("%1 %2 Hz").arg(codec).arg(par->sample_rate);
      // Cover art is stored as a video stream, so the branch below leaves attached pictures out.
      info.hasStreams = true;
    } else if (par->codec_type == AVMEDIA_TYPE_VIDEO &&
               !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      items << codec << QString("%1x%2").arg(par->width).arg(par->height);
      const AVRational rate = stream->avg_frame_rate;
      // An unknown rate has a zero term and is left out; 30000/1001 prints as 29.97 fps.
      if (rate.num != 0 && rate.den != 0) items << QString("%1 fps").arg(av_q2d(rate), 0, 'f', 2);
      info.hasStreams = true;
    }
  }
  info.summary = items.join(", ");
  return info;
}

QString imagePatternFor(const QString& outputPath) {
  const QFileInfo file(outputPath);
  // Just the last extension goes: "/rec/a.b.mp4" gives "/rec/a.b_%05d.png".
  return file.path() + "/" + file.completeBaseName() + "_%05d.png";
}

}  // namespace brv::media
