#pragma once
// The application-wide style sheet: written once for the light theme; the
// dark one is its translation with the dark override sheet appended.

#include <QString>

namespace quorvane {

// The sheet for `theme` ("light" unless "dark"), its images taken from
// `resource_dir` (the program's resources folder when empty). Image paths are
// absolute, with forward slashes, and quoted, so that a folder name with a
// blank or a bracket does not make Qt reject the sheet.
QString get_stylesheet(const QString& resource_dir = QString(), const QString& theme = QStringLiteral("light"));

}  // namespace quorvane
