/*
 * Turns file drags into a list of local paths. Entering and moving test just for the presence of
 * URLs, while the paths are filtered at the drop, so a drag of web links is accepted but ends
 * without a signal.
 */
#include "ui/merge_drop_area.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace quorvane {

MergeDropArea::MergeDropArea(QWidget* parent) : QFrame(parent)
{
    // Qt delivers no drag or drop events to a widget until this is set.
    setAcceptDrops(true);
}

QStringList MergeDropArea::local_paths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        // toLocalFile() gives an empty string for a URL that is not a file, so dropping one
        // document and one web link yields one path.
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

void MergeDropArea::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MergeDropArea::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MergeDropArea::dropEvent(QDropEvent* event)
{
    const QStringList paths = local_paths(event->mimeData());
    event->acceptProposedAction();
    if (!paths.isEmpty())
        emit paths_dropped(paths);
}

}  // namespace quorvane
