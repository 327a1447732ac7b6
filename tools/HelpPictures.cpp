// Draws the pictures of the help pages into the folder given as its one
// argument, as PNG files: the buttons' glyphs and the program's picture.
// Runs at build time, on Qt's offscreen platform.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <cstdio>

#include "platform/qt/Glyphs.h"
#include "windows/AboutPicture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  QGuiApplication application(argc, argv);
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.mkpath(QStringLiteral("."))) return 1;
  struct Picture {
    const char* file;
    QImage image;
  };
  const Picture pictures[] = {
      {"vitrine.png", vitrine::DrawAboutPicture()},
      {"grab.png", vitrine::DrawGlyph(vitrine::Glyph::Grab, 64).toImage()},
      {"clipboard.png", vitrine::DrawGlyph(vitrine::Glyph::ClipBoard, 48).toImage()},
      {"viewer.png", vitrine::DrawGlyph(vitrine::Glyph::Viewer, 48).toImage()},
      {"expand.png", vitrine::DrawGlyph(vitrine::Glyph::Expand, 32).toImage()},
      {"collapse.png", vitrine::DrawGlyph(vitrine::Glyph::Collapse, 32).toImage()},
  };
  for (const Picture& picture : pictures) {
    if (!picture.image.save(folder.filePath(QString::fromLatin1(picture.file)), "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", picture.file);
      return 1;
    }
  }
  return 0;
}
