// libFuzzer target: the bytes are taken as a template document (.docx),
// sampled and its text read as rules; the map it yields is applied to a real
// thesis. Any crash, hang or leak is a bug.

#include "fuzz_template_apply_support.h"

#include <cstdint>
#include <cstdlib>

using namespace quorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::apply_target();
    const QString path = fuzz::write_input(data, size, QStringLiteral("template.docx"));
    const TemplateReadResult r = TemplateReader::read_template(path);
    if (!r.ok && r.error.isEmpty())
        std::abort();  // a failure must say why
    if (r.ok)
        fuzz::use_template_data(r.data);
    fuzz::clear_scratch({QStringLiteral("target.docx")});
    return 0;
}
