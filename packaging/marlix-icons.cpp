// marlix-icons FOLDER ID SIZE...: writes the program's picture as the desktop's icon theme wants it,
// FOLDER/SIZExSIZE/apps/ID.png for each size and FOLDER/scalable/apps/ID.svg.

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "platform/AppIcon.h"

// Writes one PNG of the program's picture under FOLDER for each SIZE argument, then one SVG. It
// stops at the first file it cannot write and returns 1. Fewer than two arguments print the usage
// and return 2. Given no sizes, it still writes the SVG.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: marlix-icons FOLDER ID SIZE...\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QString id = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        // A size that is not a decimal number reads as 0, and 0 or a negative size is reported as
        // a failed write. For 48 the path is 48x48/apps/ID.png.
        const int size = QByteArray(argv[i]).toInt();
        const QString path = QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(id);
        if (size <= 0 || !folder.mkpath(QFileInfo(folder.filePath(path)).path()) ||
            !marlix::appIconImage(size).save(folder.filePath(path))) {
            std::fprintf(stderr, "marlix-icons: cannot write %s\n", qPrintable(folder.filePath(path)));
            return 1;
        }
    }
    const QString svgPath = folder.filePath(QStringLiteral("scalable/apps/%1.svg").arg(id));
    QFile svg(svgPath);
    if (!folder.mkpath(QStringLiteral("scalable/apps")) || !svg.open(QIODevice::WriteOnly) ||
        svg.write(marlix::appIconSvg()) < 0) {
        std::fprintf(stderr, "marlix-icons: cannot write %s\n", qPrintable(svgPath));
        return 1;
    }
    return 0;
}
