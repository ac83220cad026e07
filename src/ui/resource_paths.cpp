/*
 * Finds the folder of image files and turns single files from it into pixmaps and icons. The
 * lookup and the loaders are not tied together: the caller passes the folder in as `dir`. Both
 * loaders test that a file exists before reading it, and an empty result is the only sign of
 * failure.
 */
#include "ui/resource_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>

namespace quorvane {

QString find_resource_dir()
{
    QStringList candidates;
    // applicationDirPath() needs an application object; without one the paths beside the
    // executable are left out.
    const QString app_dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!app_dir.isEmpty()) {
        candidates << QDir(app_dir).filePath(QStringLiteral("resources"))
                   << QDir(app_dir).filePath(QStringLiteral("../resources"))
                   << QDir(app_dir).filePath(QStringLiteral("../share/quorvane/resources"))
                   << QDir(app_dir).filePath(QStringLiteral("../Resources/resources"));
    }
#ifdef QUORVANE_RESOURCES_DIR
    candidates << QStringLiteral(QUORVANE_RESOURCES_DIR);
#endif
    for (const QString& c : candidates) {
        if (QFileInfo(c).isDir())
            return QDir::cleanPath(QFileInfo(c).absoluteFilePath());
    }
    // With no candidates at all the result is relative to the working directory.
    return candidates.isEmpty() ? QStringLiteral("resources") : QDir::cleanPath(candidates.first());
}

namespace {

// Reads an image only when the file is there, so that a missing icon never
// produces a warning on the console.
QPixmap read_pixmap(const QString& path)
{
    QPixmap pixmap;
    if (QFileInfo(path).isFile())
        pixmap.load(path);
    return pixmap;
}

}  // namespace

QPixmap load_resource_pixmap(const QString& dir, const QString& name, int size)
{
    for (const char* suffix : {".svg", ".png"}) {
        const QString path = QDir(dir).filePath(name + QLatin1String(suffix));
        if (!QFileInfo(path).isFile())
            continue;
        QPixmap pixmap;
        if (QLatin1String(suffix) == QLatin1String(".svg")) {
            // Render vector images at the target size (and the screen's
            // density) instead of scaling a small default rendering up.
            QImageReader reader(path);
            const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
            const QSize native = reader.size();
            // Counted in device pixels: size 20 at a ratio of 2 gives a 40 x 40 box, in which a 24
            // x 12 drawing becomes 40 x 20.
            QSize target(qRound(size * dpr), qRound(size * dpr));
            if (native.isValid())
                target = native.scaled(target, Qt::KeepAspectRatio);
            reader.setScaledSize(target);
            const QImage image = reader.read();
            // An unreadable .svg does not end the search; the .png gets its turn.
            if (image.isNull())
                continue;
            pixmap = QPixmap::fromImage(image);
            // Marks the extra pixels as density, so the 40 x 20 image is drawn 20 x 10 in layout
            // units.
            pixmap.setDevicePixelRatio(dpr);
            return pixmap;
        }
        pixmap = read_pixmap(path);
        if (!pixmap.isNull())
            return pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return QPixmap();
}

QIcon load_resource_icon(const QString& dir, const QString& file_name)
{
    const QPixmap pixmap = read_pixmap(QDir(dir).filePath(file_name));
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

}  // namespace quorvane
