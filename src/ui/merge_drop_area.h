#pragma once
// The drop target of the merge workspace's file card: takes drags that
// carry URLs and hands on the local file paths among them.

#include <QFrame>
#include <QStringList>

class QMimeData;

namespace quorvane {

class MergeDropArea : public QFrame {
    Q_OBJECT
public:
    explicit MergeDropArea(QWidget* parent = nullptr);

    // The non-empty local paths of a drop's URLs (web links give none).
    static QStringList local_paths(const QMimeData* mime);

signals:
    void paths_dropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace quorvane
