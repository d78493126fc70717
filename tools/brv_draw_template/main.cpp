// brv-draw-template: one controller template drawn to a PNG, the picture
// the Shortcut Templates window shows and saves.
//
//   ./build/tools/brv-draw-template --template NAME [--kind KIND] [--width W] OUT.png
//   ./build/tools/brv-draw-template --file SHORTCUTS.json [--kind KIND] [--width W] OUT.png
//
// The kind defaults to the template's own. Prints the picture's size in
// device pixels and, for the first bound control (note 0 when bound), a
// device pixel inside its badge: "badge note:0 18 at 69,569".
#include <QGuiApplication>
#include <QImage>
#include <QStringList>
#include <cstdio>

#include "control/editors/shortcut_files.h"
#include "control/editors/shortcut_templates.h"
#include "control/editors/template_drawing.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  QString name, file, kind, out;
  int width = 882;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == "--template" && i + 1 < args.size())
      name = args[++i];
    else if (args[i] == "--file" && i + 1 < args.size())
      file = args[++i];
    else if (args[i] == "--kind" && i + 1 < args.size())
      kind = args[++i];
    else if (args[i] == "--width" && i + 1 < args.size())
      width = args[++i].toInt();
    else
      out = args[i];
  }
  if ((name.isEmpty() == file.isEmpty()) || out.isEmpty() || width < 1 ||
      width > brv::kTemplateMaxWidth) {
    std::fprintf(stderr,
                 "usage: brv-draw-template (--template NAME | --file SHORTCUTS.json) [--kind KIND] "
                 "[--width 1..%d] OUT.png\n",
                 brv::kTemplateMaxWidth);
    return 2;
  }
  if (!file.isEmpty()) {
    try {
      name = brv::importShortcutFile(file);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "brv-draw-template: Unable to import shortcuts: %s\n", e.what());
      return 1;
    }
  }
  const std::vector<brv::ShortcutTemplate> catalogue = brv::shortcutTemplates();
  const brv::ShortcutTemplate* chosen = nullptr;
  for (const brv::ShortcutTemplate& t : catalogue)
    if (t.name == name) chosen = &t;
  if (!chosen) {
    std::fprintf(stderr, "brv-draw-template: no template \"%s\"; there are:\n", qPrintable(name));
    for (const brv::ShortcutTemplate& t : catalogue)
      std::fprintf(stderr, "  %s\n", qPrintable(t.name));
    return 1;
  }
  std::vector<brv::TemplateBadge> badges;
  const QImage picture =
      brv::drawTemplate(chosen->build(), kind.isEmpty() ? chosen->display : kind, width, &badges);
  if (picture.isNull()) {
    std::fprintf(stderr, "brv-draw-template: Unable to draw template\n");
    return 1;
  }
  if (!picture.save(out, "PNG")) {
    std::fprintf(stderr, "brv-draw-template: cannot write %s\n", qPrintable(out));
    return 1;
  }
  std::printf("size %dx%d\n", picture.width(), picture.height());
  const brv::TemplateBadge* shown = badges.empty() ? nullptr : &badges.front();
  for (const brv::TemplateBadge& b : badges)
    if (b.control == "note:0") shown = &b;
  if (shown)
    std::printf("badge %s %d at %d,%d\n", qPrintable(shown->control), shown->number,
                static_cast<int>(2 * (shown->rect.x() + 1.5)),
                static_cast<int>(2 * (shown->rect.y() + 1.5)));
  return 0;
}
