#pragma once
// Body-text configuration records.

#include <QString>
#include <QStringList>

namespace quorvane {

// Filled in with the body records' fields by the body-text module.
struct BodyStyleConfig {};
struct BodyRangeConfig {};

}  // namespace quorvane
