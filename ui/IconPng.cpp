// Build tool: writes MAINICON as a PNG for the icon theme, enlarged by a
// whole factor pixel for pixel, so the drawn icon stays the one source.
//   icon_png IN.xpm OUT.png FACTOR

#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: icon_png IN.xpm OUT.png FACTOR\n");
        return 2;
    }
    const int factor = std::atoi(argv[3]);
    QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull() || factor < 1) {
        std::fprintf(stderr, "icon_png: cannot read '%s' or bad factor '%s'\n", argv[1], argv[3]);
        return 1;
    }
    image = image.convertToFormat(QImage::Format_ARGB32)
                .scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "icon_png: cannot write '%s'\n", argv[2]);
        return 1;
    }
    return 0;
}
