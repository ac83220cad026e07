#pragma once
// The template targets' common end: a map read from hostile input is
// written out as JSON and read back (what `template read --json` and
// `template apply --map` hand each other), then applied to a real thesis and
// the thesis checked against it.

#include "fuzz_support.h"

#include "core/template/template_apply.h"
#include "core/template/template_check.h"
#include "core/template/template_data.h"
#include "docx/document.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>

namespace quorvane::fuzz {

// A small thesis of the corpus, or a blank document.
inline const QString& apply_target()
{
    static const QString path = [] {
        const QString target = scratch_path(QStringLiteral("target.docx"));
        const QString thesis = shared_file(QStringLiteral("zh/dlnu-thesis-8.docx"));
        if (!thesis.isEmpty()) {
            if (!QFile::copy(thesis, target))
                std::abort();
        } else {
            docx::Document::create_blank()->save(target);
        }
        return target;
    }();
    return path;
}

inline void use_template_data(const TemplateData& data)
{
    QString error;
    const std::optional<TemplateData> again = TemplateData::from_json(data.to_json(), &error);
    if (!again)
        std::abort();  // the JSON form of a map must read back
    // The same keys and values (JSON objects keep no order).
    auto sorted = [](const TemplateData& d) {
        auto items = d.items();
        std::sort(items.begin(), items.end());
        return items;
    };
    if (sorted(*again) != sorted(data))
        std::abort();
    if (!TemplateReader::_has_effective_template_config(data))
        return;
    // A map read from rules and one read as JSON are applied in turn: the
    // output of the one before must not stand for a file this one wrote.
    const QString output = scratch_path(QStringLiteral("applied.docx"));
    QFile::remove(output);
    const TemplateApplyResult applied = TemplateApplier::_create_formatted_document(data, apply_target(), output);
    if (applied.ok) {
        const TemplateCheckReport report = TemplateChecker::check_file(output, data);
        if (!report.error.isEmpty()) {
            qWarning("the applied document does not open again: %s", qPrintable(report.error));
            std::abort();  // what apply wrote must open again
        }
    } else if (applied.message.isEmpty() || QFile::exists(output)) {
        std::abort();  // a failure says why and writes nothing
    } else if (qEnvironmentVariableIsSet("QUORVANE_FUZZ_VERBOSE")) {
        qWarning("apply failed: %s", qPrintable(applied.message));
    }
}

}  // namespace quorvane::fuzz
