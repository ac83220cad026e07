// libFuzzer target: the bytes are taken as a document (.docx) and checked
// against a real school template, an annotated copy is written where it
// deviates, and the template is applied to it. Any crash, hang or leak is a
// bug.

#include "fuzz_support.h"

#include "core/template/template_apply.h"
#include "core/template/template_check.h"
#include "core/template/template_data.h"
#include "core/template/template_rules.h"
#include "docx/document.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>

using namespace quorvane;

namespace {

// The map of a template of the corpus that asks for much (headings,
// captions, body, contents, headers and footers), or a map written here.
const TemplateData& template_data()
{
    static const TemplateData data = [] {
        const QString path = fuzz::shared_file(QStringLiteral("templates/hubu-bachelor-template.docx"));
        if (!path.isEmpty()) {
            TemplateReadResult r = TemplateReader::read_template(path);
            if (r.ok && r.effective)
                return r.data;
        }
        TemplateData d;
        TemplateRules::_apply_rule_text(d, QStringLiteral("一级标题：字体=黑体；字号=三号；加粗=是\n"
                                                          "正文：字体=宋体；字号=小四；行距=1.5倍"));
        return d;
    }();
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TemplateData& map = template_data();
    const QString path = fuzz::write_input(data, size, QStringLiteral("document.docx"));
    const TemplateCheckReport report = TemplateChecker::check_file(path, map);
    if (!report.error.isEmpty()) {
        fuzz::clear_scratch();
        return 0;
    }
    if (!report.findings.empty()) {
        const QString annotated = fuzz::scratch_path(QStringLiteral("annotated.docx"));
        QString error;
        if (TemplateChecker::annotate(path, report.findings, annotated, &error)) {
            if (!TemplateChecker::check_file(annotated, map).error.isEmpty())
                std::abort();  // the annotated copy must open again
        } else if (error.isEmpty() || QFile::exists(annotated)) {
            std::abort();
        }
    }
    const QString output = fuzz::scratch_path(QStringLiteral("applied.docx"));
    const TemplateApplyResult applied = TemplateApplier::_create_formatted_document(map, path, output);
    if (applied.ok) {
        if (!TemplateChecker::check_file(output, map).error.isEmpty())
            std::abort();  // what apply wrote must open again
    } else if (applied.message.isEmpty() || QFile::exists(output)) {
        std::abort();
    }
    fuzz::clear_scratch();
    return 0;
}
