// libFuzzer target: the bytes are taken as a .docx and merged as the second
// document after a real thesis, so that the import meets them; the merge
// settings (mode, headers and footers, page numbers, contents) follow from
// the input. A failure must say why, and a merge that succeeds must be a
// document that opens again. Any crash, hang or leak is a bug.

#include "fuzz_support.h"

#include "core/merge/merge_engine.h"
#include "docx/document.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>

using namespace quorvane;

namespace {

// The base document: a thesis of the corpus when it is there, else a blank one.
const QString& base_path()
{
    static const QString path = [] {
        const QString target = fuzz::scratch_path(QStringLiteral("base.docx"));
        const QString thesis = fuzz::shared_file(QStringLiteral("zh/dlnu-thesis-9.docx"));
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

MergeSettings settings_for(const uint8_t* data, size_t size)
{
    MergeSettings s;
    unsigned k = fuzz::pick(data, size, 4 * 4 * 4 * 4 * 2);
    s.merge_mode = MERGE_MODES()[int(k % 4)];
    k /= 4;
    s.header_footer_mode = int(k % 4);
    k /= 4;
    s.page_number_mode = int(k % 4);
    k /= 4;
    s.toc_mode = int(k % 4);
    k /= 4;
    const bool variant = k % 2;
    s.keep_source_format = !variant;
    s.first_page_blank = variant;
    s.different_first_page = variant;
    s.different_odd_even = variant;
    s.toc_position = variant ? 1 : 0;
    s.toc_hide_appendix = variant;
    if (s.header_footer_mode == 1) {
        s.header_texts = {QStringLiteral("第{页码}页 共{总页数}页"), QStringLiteral("首页"), QStringLiteral("偶数页")};
        s.footer_texts = {QStringLiteral("{页码}")};
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString base = base_path();
    const QString input = fuzz::write_input(data, size, QStringLiteral("input.docx"));
    const QString output = fuzz::scratch_path(QStringLiteral("merged.docx"));
    const MergeResult r = merge_documents({base, input}, settings_for(data, size), output);
    if (r.ok()) {
        try {
            docx::Document::open(output);
        } catch (const std::exception&) {
            std::abort();  // the merge wrote a document that cannot be read back
        }
    } else if (r.message.isEmpty()) {
        std::abort();  // a failure must say why
    } else if (QFile::exists(output)) {
        std::abort();  // a failed merge writes nothing
    }
    fuzz::clear_scratch({QStringLiteral("base.docx")});
    return 0;
}
