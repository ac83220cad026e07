#pragma once
// quorvane-cli template: reading a template into its data map, and
// formatting copies of documents after it.

#include "cli/cli.h"

namespace quorvane::cli {

QString template_help();
// `template read TEMPLATE [--json]` and `template apply TEMPLATE TARGET… […]`.
int run_template(const QStringList& args, Io io);

}  // namespace quorvane::cli
