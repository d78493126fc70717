// Pictures of templates for checks and previews: the contact sheet of every
// template, one template over a dark backdrop, and saving a picture.
#pragma once

#include <QImage>
#include <QString>
#include <string>
#include <vector>

#include "titles/title_state_ops.h"

namespace brv::titles {

// Six 320 x 180 thumbnails a row on a light backdrop, names underneath.
QImage titleContactSheet(const std::vector<TitleTemplateInfo>& templates);
// Of every template.
QImage titleContactSheet();
// The template drawn fully in (a stinger at 0.45) over "#3A4048".
QImage titlePreview(const std::string& templateId, int width, int height);
// Writes the picture atomically in the format of the path's suffix (PNG,
// JPEG or BMP); throws ApiError when the suffix is none of them or the file
// cannot be written.
void saveTitlePicture(const QImage& image, const QString& path);

}  // namespace brv::titles
