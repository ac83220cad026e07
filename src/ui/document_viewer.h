#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace quorvane {

// Starts the desktop's opener for a file or folder; false with the reason in
// *error when it cannot be started. xdg-open starts even when nothing on the
// desktop handles the file, and then exits with a failure code; it is
// watched, and `failed` runs from the event loop with the reason in the
// user's words when it exits so. Other openers are started detached.
bool start_opener(const QString& program, const QStringList& arguments, QString* error,
                  std::function<void(const QString& reason)> failed);

}  // namespace quorvane
