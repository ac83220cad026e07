#pragma once
// Where the program's images live, and loading them without complaint when
// they are missing.

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quorvane {

// The "resources" folder of the program: beside the executable (an installed
// or unpacked program), then the usual install places relative to it, then
// the source tree the program was built from. The first that exists wins;
// when none does, the path beside the executable is returned so that every
// lookup simply finds nothing.
QString find_resource_dir();

// `name` + ".svg", else `name` + ".png" from `dir`, scaled to size x size
// keeping the aspect ratio; an empty pixmap when neither loads.
QPixmap load_resource_pixmap(const QString& dir, const QString& name, int size = 20);

// The file `file_name` in `dir` as an icon; an empty icon when it is missing
// or unreadable.
QIcon load_resource_icon(const QString& dir, const QString& file_name);

}  // namespace quorvane
