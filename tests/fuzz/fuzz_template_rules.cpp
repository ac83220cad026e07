// libFuzzer target: the bytes are taken as written format rules (a .txt
// template in any encoding the reader accepts: UTF-8 with or without a
// byte-order mark, UTF-16 by its mark, GB18030) and as the JSON map of
// `template apply --map`; what either yields is applied to a real thesis.
// Any crash, hang or leak is a bug.

#include "fuzz_template_apply_support.h"

#include <cstdint>
#include <cstdlib>

using namespace quorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::apply_target();
    const QString path = fuzz::write_input(data, size, QStringLiteral("rules.txt"));
    const TemplateReadResult r = TemplateReader::read_template(path);
    if (!r.ok && r.error.isEmpty())
        std::abort();  // a failure must say why
    if (r.ok)
        fuzz::use_template_data(r.data);

    QString error;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<TemplateData> map = TemplateData::from_json(bytes, &error))
        fuzz::use_template_data(*map);
    else if (error.isEmpty())
        std::abort();
    fuzz::clear_scratch({QStringLiteral("target.docx")});
    return 0;
}
