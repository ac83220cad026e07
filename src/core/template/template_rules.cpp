// Written format requirements laid over the template data map.
#include "core/template/template_rules.h"

#include "core/format/font_size_names.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace quorvane {

namespace {

constexpr auto RE_OPTS = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto RE_LINES = QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::MultilineOption;

QStringList split_lines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

qsizetype first_colon(const QString& text)
{
    const qsizetype a = text.indexOf(QLatin1Char(':'));
    const qsizetype b = text.indexOf(QChar(0xFF1A));
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}

bool bold_yes(const QString& v)
{
    return v == QLatin1String("1") || v == QLatin1String("True") || v == QLatin1String("true") || v == QStringLiteral("是");
}
bool bold_no(const QString& v)
{
    return v == QLatin1String("0") || v == QLatin1String("False") || v == QLatin1String("false") || v == QStringLiteral("否");
}

// Size words of free text, in the order that decides at one position.
const QStringList& SIZE_WORDS()
{
    static const QStringList words = {
        QStringLiteral("初号"), QStringLiteral("小初"), QStringLiteral("一号"), QStringLiteral("小一"),
        QStringLiteral("二号"), QStringLiteral("小二"), QStringLiteral("三号"), QStringLiteral("小三"),
        QStringLiteral("四号"), QStringLiteral("小四"), QStringLiteral("五号"), QStringLiteral("小五"),
        QStringLiteral("六号"), QStringLiteral("小六"), QStringLiteral("七号"), QStringLiteral("八号")};
    return words;
}

const QStringList& FONT_WORDS()
{
    static const QStringList words = {QStringLiteral("宋体"), QStringLiteral("黑体"), QStringLiteral("楷体"),
                                      QStringLiteral("仿宋"), QStringLiteral("微软雅黑")};
    return words;
}

// A size token of a stored font text: digits, optional decimals and "pt",
// standing apart from letters and digits.
const QRegularExpression& SIZE_TOKEN_RE()
{
    static const QRegularExpression re(QStringLiteral("(?<![\\w])\\d+(?:\\.\\d+)?pt(?![\\w])"), RE_OPTS);
    return re;
}

// Items of the page section and their keys.
const QMap<QString, QString>& PAGE_ITEMS()
{
    static const QMap<QString, QString> items = {
        {QStringLiteral("纸张"), QStringLiteral("page.paper")},
        {QStringLiteral("纸张大小"), QStringLiteral("page.paper")},
        {QStringLiteral("上边距"), QStringLiteral("page.margin_top")},
        {QStringLiteral("下边距"), QStringLiteral("page.margin_bottom")},
        {QStringLiteral("左边距"), QStringLiteral("page.margin_left")},
        {QStringLiteral("右边距"), QStringLiteral("page.margin_right")},
    };
    return items;
}

int line_of(const QString& text, qsizetype offset)
{
    return static_cast<int>(QStringView(text).left(offset).count(QLatin1Char('\n')));
}

}  // namespace

const QMap<QString, TemplateRules::Section>& TemplateRules::SECTIONS()
{
    static const QMap<QString, Section> map = {
        {QStringLiteral("一级标题"), {QStringLiteral("heading.1"), Mode::Separate}},
        {QStringLiteral("二级标题"), {QStringLiteral("heading.2"), Mode::Separate}},
        {QStringLiteral("三级标题"), {QStringLiteral("heading.3"), Mode::Separate}},
        {QStringLiteral("四级标题"), {QStringLiteral("heading.4"), Mode::Separate}},
        {QStringLiteral("五级标题"), {QStringLiteral("heading.5"), Mode::Separate}},
        {QStringLiteral("正文"), {QStringLiteral("body"), Mode::Separate}},
        {QStringLiteral("目录"), {QStringLiteral("toc"), Mode::Separate}},
        {QStringLiteral("页眉"), {QStringLiteral("header"), Mode::Combined}},
        {QStringLiteral("页脚"), {QStringLiteral("footer"), Mode::Combined}},
        {QStringLiteral("图题注"), {QStringLiteral("caption.figure"), Mode::Value}},
        {QStringLiteral("表题注"), {QStringLiteral("caption.table"), Mode::Value}},
        {QStringLiteral("公式题注"), {QStringLiteral("caption.formula"), Mode::Value}},
        {QStringLiteral("封面主标题"), {QStringLiteral("cover.title"), Mode::Cover}},
        {QStringLiteral("封面副标题"), {QStringLiteral("cover.subtitle"), Mode::Cover}},
        {QStringLiteral("封面公司名称"), {QStringLiteral("cover.company"), Mode::Cover}},
        {QStringLiteral("封面日期"), {QStringLiteral("cover.date"), Mode::Cover}},
        {QStringLiteral("页面"), {QStringLiteral("page"), Mode::Page}},
        {QStringLiteral("页面设置"), {QStringLiteral("page"), Mode::Page}},
        {QStringLiteral("页边距"), {QStringLiteral("page"), Mode::Page}},
    };
    return map;
}

const QList<std::pair<QString, QString>>& TemplateRules::FIELDS()
{
    static const QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("颜色"), QStringLiteral("color")},
        {QStringLiteral("对齐"), QStringLiteral("alignment")},
        {QStringLiteral("对齐方式"), QStringLiteral("alignment")},
        {QStringLiteral("行距"), QStringLiteral("line_spacing")},
        {QStringLiteral("首行缩进"), QStringLiteral("indent")},
        {QStringLiteral("缩进"), QStringLiteral("indent")},
        {QStringLiteral("段前距"), QStringLiteral("before")},
        {QStringLiteral("段后距"), QStringLiteral("after")},
        {QStringLiteral("内容"), QStringLiteral("content")},
        {QStringLiteral("页码样式"), QStringLiteral("page_style")},
        {QStringLiteral("页码格式"), QStringLiteral("page_format")},
        {QStringLiteral("与正文距离"), QStringLiteral("distance")},
    };
    return fields;
}

// ---- reading the file ----

bool TemplateRules::_decode_text(const QByteArray& bytes, QString* text, QString* error)
{
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    auto decode = [&](QStringConverter::Encoding encoding, QByteArrayView data, QString* out) {
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        *out = decoder.decode(data);
        return !decoder.hasError();
    };
    QString decoded;
    const QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) {
        if (!decode(QStringConverter::Utf8, view.sliced(3), &decoded))
            return fail(QStringLiteral("规则文件的 UTF-8 编码有误，无法读取"));
    } else if (view.startsWith("\xFF\xFE")) {
        if ((view.size() - 2) % 2 != 0 || !decode(QStringConverter::Utf16LE, view.sliced(2), &decoded))
            return fail(QStringLiteral("规则文件的 UTF-16 编码有误，无法读取"));
    } else if (view.startsWith("\xFE\xFF")) {
        if ((view.size() - 2) % 2 != 0 || !decode(QStringConverter::Utf16BE, view.sliced(2), &decoded))
            return fail(QStringLiteral("规则文件的 UTF-16 编码有误，无法读取"));
    } else {
        if (view.contains('\0'))
            return fail(QStringLiteral("规则文件不是文本文件"));
        if (!decode(QStringConverter::Utf8, view, &decoded)) {
            QStringDecoder gb("GB18030", QStringConverter::Flag::Stateless);
            if (!gb.isValid())
                return fail(QStringLiteral("规则文件的编码无法识别（应为 UTF-8、UTF-16 或 GB18030）"));
            decoded = gb.decode(view);
            if (gb.hasError())
                return fail(QStringLiteral("规则文件的编码无法识别（应为 UTF-8、UTF-16 或 GB18030）"));
        }
    }
    // Text has no control characters besides tab and line ends; bytes that
    // decode into them are not format rules.
    qsizetype controls = 0;
    for (QChar c : decoded) {
        const char16_t u = c.unicode();
        if (u == 0 || (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f') || u == 0xFFFD)
            ++controls;
    }
    if (controls > 0 && controls * 100 >= decoded.size())
        return fail(QStringLiteral("规则文件不是文本文件"));
    if (decoded.contains(QChar(0)))
        return fail(QStringLiteral("规则文件不是文本文件"));
    if (text)
        *text = decoded;
    return true;
}

bool TemplateRules::_read_text_file(const QString& path, QString* text, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("模板读取失败：无法打开规则文件");
        return false;
    }
    if (file.size() > MAX_RULES_FILE_BYTES) {
        if (error)
            *error = QStringLiteral("规则文件过大（超过 1 MB），不像是格式要求");
        return false;
    }
    // Read one byte past the cap: the size reported may not be the size read.
    const QByteArray bytes = file.read(MAX_RULES_FILE_BYTES + 1);
    if (bytes.size() > MAX_RULES_FILE_BYTES) {
        if (error)
            *error = QStringLiteral("规则文件过大（超过 1 MB），不像是格式要求");
        return false;
    }
    return _decode_text(bytes, text, error);
}

// ---- rule lines ----

bool TemplateRules::_is_rule_line(const QString& text)
{
    const qsizetype colon = first_colon(text);
    const QString name = (colon < 0 ? text : text.left(colon)).trimmed();
    return SECTIONS().contains(name);
}

void TemplateRules::_apply_bold(TemplateData& data, const QString& key, const QString& value)
{
    QString stored = data.value(key);
    if (bold_yes(value)) {
        if (!stored.contains(QStringLiteral("Bold")))
            stored = (stored + QStringLiteral(" Bold")).trimmed();
    } else if (bold_no(value)) {
        static const QRegularExpression bold(QStringLiteral("\\s*Bold"));
        stored.replace(bold, QString());
        stored = stored.trimmed();
    } else {
        return;
    }
    data.set(key, stored);
}

void TemplateRules::_apply_combined_font(TemplateData& data, const QString& key, const QMap<QString, QString>& values)
{
    const QString stored = data.value(key);
    const auto size_match = SIZE_TOKEN_RE().match(stored);
    const QString old_size = size_match.hasMatch() ? size_match.captured(0) : QString();
    QString old_font = stored;
    static const QRegularExpression tokens(QStringLiteral("\\s*(?<![\\w])\\d+(?:\\.\\d+)?pt(?![\\w])"), RE_OPTS);
    old_font.replace(tokens, QString());
    old_font = old_font.trimmed();
    const QString font = values.contains(QStringLiteral("字体")) ? values.value(QStringLiteral("字体")) : old_font;
    const QString size = values.contains(QStringLiteral("字号")) ? values.value(QStringLiteral("字号")) : old_size;
    data.set(key, (font + QLatin1Char(' ') + size).trimmed());
    if (values.contains(QStringLiteral("加粗")))
        _apply_bold(data, key, values.value(QStringLiteral("加粗")));
}

void TemplateRules::_apply_rule_values(TemplateData& data, const QString& base, Mode mode,
                                       const QMap<QString, QString>& values)
{
    const QString font = QStringLiteral("字体"), size = QStringLiteral("字号"), bold = QStringLiteral("加粗");
    if (mode == Mode::Page) {
        for (auto it = PAGE_ITEMS().constBegin(); it != PAGE_ITEMS().constEnd(); ++it)
            if (values.contains(it.key()))
                data.set(it.value(), values.value(it.key()));
        return;
    }
    if (mode == Mode::Separate) {
        if (values.contains(font))
            data.set(base + QStringLiteral(".font"), values.value(font));
        if (values.contains(size))
            data.set(base + QStringLiteral(".size"), values.value(size));
        if (values.contains(bold))
            _apply_bold(data, base + QStringLiteral(".font"), values.value(bold));
    } else {
        const QString key = mode == Mode::Cover    ? base + QStringLiteral("_font")
                            : mode == Mode::Value  ? base
                                                   : base + QStringLiteral(".font");
        _apply_combined_font(data, key, values);
    }
    for (const auto& [item, field] : FIELDS()) {
        if (!values.contains(item))
            continue;
        const QString v = values.value(item);
        switch (mode) {
        case Mode::Value:
            if (field == QLatin1String("alignment"))
                data.set(QStringLiteral("caption.alignment"), v);
            else if (field == QLatin1String("after"))
                data.set(QStringLiteral("caption.spacing"), v);
            break;
        case Mode::Cover:
            if (field == QLatin1String("color"))
                data.set(base + QStringLiteral("_color"), v);
            break;
        default:
            data.set(base + QLatin1Char('.') + field, v);
        }
    }
}

void TemplateRules::_apply_rule_lines(TemplateData& data, const QStringList& lines, QStringList* unrecognized)
{
    QSet<QString> known_items = {QStringLiteral("字体"), QStringLiteral("字号"), QStringLiteral("加粗")};
    for (const auto& [item, field] : FIELDS())
        known_items.insert(item);
    for (auto it = PAGE_ITEMS().constBegin(); it != PAGE_ITEMS().constEnd(); ++it)
        known_items.insert(it.key());
    for (const QString& line : lines) {
        const qsizetype colon = first_colon(line);
        if (colon < 0)
            continue;
        const QString name = line.left(colon).trimmed();
        const QString rest = line.mid(colon + 1).trimmed();
        auto section = SECTIONS().constFind(name);
        if (section == SECTIONS().constEnd())
            continue;
        if (rest.isEmpty()) {
            if (unrecognized)
                unrecognized->append(line.trimmed());
            continue;
        }
        QMap<QString, QString> values;
        bool all_understood = true;
        static const QRegularExpression item_sep(QStringLiteral("[;；]"));
        static const QRegularExpression value_sep(QStringLiteral("[=＝:：]"));
        for (const QString& raw : rest.split(item_sep)) {
            if (raw.trimmed().isEmpty())
                continue;
            const qsizetype at = raw.indexOf(value_sep);
            if (at < 0) {
                all_understood = false;
                continue;
            }
            const QString item = raw.left(at).trimmed();
            if (!known_items.contains(item))
                all_understood = false;
            values.insert(item, raw.mid(at + 1).trimmed());
        }
        // "页边距：上2.5cm 下2.5cm 左3cm 右2.5cm" has no separators.
        if (!all_understood && section->mode == Mode::Page && values.isEmpty() && _apply_margin_phrases(data, rest))
            all_understood = true;
        if (!all_understood && unrecognized)
            unrecognized->append(line.trimmed());
        _apply_rule_values(data, section->base, section->mode, values);
    }
}

// ---- markdown table rows ----

void TemplateRules::_apply_markdown_table_rules(TemplateData& data, const QStringList& lines)
{
    static const QRegularExpression remark(QStringLiteral("[（(][^）)]*[）)]"), RE_OPTS);
    static const QRegularExpression both(QStringLiteral("段前/段后各\\s*([^\\s，,]+)"), RE_OPTS);
    static const QRegularExpression line_re(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s*倍行距"), RE_OPTS);
    static const QMap<QString, QStringList> rows = {
        {QStringLiteral("封面标题"), {QStringLiteral("封面主标题")}},
        {QStringLiteral("封面副标题"), {QStringLiteral("封面副标题")}},
        {QStringLiteral("一级标题"), {QStringLiteral("一级标题")}},
        {QStringLiteral("二级标题"), {QStringLiteral("二级标题")}},
        {QStringLiteral("三级标题"), {QStringLiteral("三级标题")}},
        {QStringLiteral("正文"), {QStringLiteral("正文")}},
        {QStringLiteral("图/表题注"), {QStringLiteral("图题注"), QStringLiteral("表题注")}},
        {QStringLiteral("页眉/页脚"), {QStringLiteral("页眉"), QStringLiteral("页脚")}},
    };
    for (const QString& raw : lines) {
        QString line = raw.trimmed();
        if (line.size() < 2 || !line.startsWith(QLatin1Char('|')) || !line.endsWith(QLatin1Char('|')))
            continue;
        while (line.startsWith(QLatin1Char('|')))
            line.remove(0, 1);
        while (line.endsWith(QLatin1Char('|')))
            line.chop(1);
        QStringList cells = line.split(QLatin1Char('|'));
        for (QString& c : cells)
            c = c.trimmed();
        if (cells.size() < 5)
            continue;
        QString name = cells[0];
        name.replace(remark, QString());
        name = name.trimmed();
        auto row = rows.constFind(name);
        if (row == rows.constEnd())
            continue;
        QMap<QString, QString> values;
        values.insert(QStringLiteral("字体"), cells[1]);
        values.insert(QStringLiteral("字号"), cells[2]);
        values.insert(QStringLiteral("对齐方式"), cells[3]);
        if (cells[4].contains(QStringLiteral("✅")))
            values.insert(QStringLiteral("加粗"), QStringLiteral("是"));
        else if (cells[4].contains(QStringLiteral("❌")))
            values.insert(QStringLiteral("加粗"), QStringLiteral("否"));
        if (cells.size() > 5) {
            const QString note = cells[5];
            const auto b = both.match(note);
            if (b.hasMatch()) {
                values.insert(QStringLiteral("段前距"), b.captured(1));
                values.insert(QStringLiteral("段后距"), b.captured(1));
            }
            const auto l = line_re.match(note);
            if (l.hasMatch())
                values.insert(QStringLiteral("行距"), l.captured(1) + QStringLiteral("倍行距"));
        }
        for (const QString& element : *row) {
            QMap<QString, QString> copy = values;
            if (name == QStringLiteral("页眉/页脚") && cells[3].contains(QStringLiteral("居中")))
                copy.insert(QStringLiteral("对齐方式"), QStringLiteral("居中"));
            const Section s = SECTIONS().value(element);
            _apply_rule_values(data, s.base, s.mode, copy);
        }
    }
}

// ---- description phrases ----

QMap<QString, QString> TemplateRules::_style_values(const QString& text)
{
    QMap<QString, QString> out;
    qsizetype best = -1;
    for (const QString& f : FONT_WORDS()) {
        const qsizetype at = text.indexOf(f);
        if (at >= 0 && (best < 0 || at < best)) {
            best = at;
            out.insert(QStringLiteral("字体"), f);
        }
    }
    best = -1;
    QString size;
    for (const QString& s : SIZE_WORDS()) {
        const qsizetype at = text.indexOf(s);
        if (at >= 0 && (best < 0 || at < best)) {
            best = at;
            size = s;
        }
    }
    static const QRegularExpression points(QStringLiteral("\\d+(?:\\.\\d+)?pt"));
    const auto m = points.match(text);
    if (m.hasMatch() && (best < 0 || m.capturedStart() < best))
        size = m.captured(0);
    if (!size.isEmpty())
        out.insert(QStringLiteral("字号"), size);
    if (text.contains(QStringLiteral("居中")))
        out.insert(QStringLiteral("对齐方式"), QStringLiteral("居中"));
    else if (text.contains(QStringLiteral("左对齐")))
        out.insert(QStringLiteral("对齐方式"), QStringLiteral("左对齐"));
    else if (text.contains(QStringLiteral("右对齐")))
        out.insert(QStringLiteral("对齐方式"), QStringLiteral("右对齐"));
    return out;
}

void TemplateRules::_apply_parenthetical_style(TemplateData& data, const QString& base, const QString& text)
{
    const QMap<QString, QString> values = _style_values(text);
    if (!values.isEmpty())
        _apply_combined_font(data, base + QStringLiteral(".font"), values);
    if (text.contains(QStringLiteral("居中")))
        data.set(base + QStringLiteral(".alignment"), QStringLiteral("居中"));
}

bool TemplateRules::_apply_margin_phrases(TemplateData& data, const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral("([上下左右])(?:边距)?\\s*[=＝:：为]?\\s*(\\d+(?:\\.\\d+)?\\s*(?:厘米|cm|毫米|mm|CM|MM))"), RE_OPTS);
    static const QMap<QString, QString> keys = {{QStringLiteral("上"), QStringLiteral("page.margin_top")},
                                                {QStringLiteral("下"), QStringLiteral("page.margin_bottom")},
                                                {QStringLiteral("左"), QStringLiteral("page.margin_left")},
                                                {QStringLiteral("右"), QStringLiteral("page.margin_right")}};
    bool found = false;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        data.set(keys.value(m.captured(1)), m.captured(2).trimmed());
        found = true;
    }
    return found;
}

void TemplateRules::_apply_description_rules(TemplateData& data, const QString& raw, QSet<int>* matched_lines)
{
    QString text = raw;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.remove(QStringLiteral("**"));
    auto find = [&](const QString& pattern) {
        const QRegularExpression re(pattern, RE_LINES);
        const QRegularExpressionMatch m = re.match(text);
        if (m.hasMatch() && matched_lines)
            matched_lines->insert(line_of(text, m.capturedStart()));
        return m;
    };
    const QString colon = QStringLiteral("[:：]");

    // 1. Header distance.
    if (auto m = find(QStringLiteral("-\\s*页眉") + colon + QStringLiteral("\\s*([^，,\\n]*)")); m.hasMatch())
        data.set(QStringLiteral("header.distance"), m.captured(1).trimmed());
    // 2. Cover positions.
    const std::tuple<const char*, const char*, const char*> areas[] = {
        {"顶部", "LOGO/名称", "cover.logo_position"},
        {"中间", "论文标题", "cover.title_position"},
        {"下方", "副标题", "cover.subtitle_position"},
        {"底部", "提交日期", "cover.date_position"}};
    for (const auto& [area, content, key] : areas) {
        const QString pattern = QStringLiteral("^[^\\n]*?") + QRegularExpression::escape(QString::fromUtf8(area))
                                + QStringLiteral("[^\\n]*?") + colon + QStringLiteral("[^\\n]*?")
                                + QRegularExpression::escape(QString::fromUtf8(content))
                                + QStringLiteral("[^\\n]*?[（(]([^）)\\n]*)[）)]");
        if (auto m = find(pattern); m.hasMatch() && m.captured(1).contains(QStringLiteral("居中")))
            data.set(QString::fromUtf8(key), QString::fromUtf8(area) + QStringLiteral("居中"));
    }
    // 3. Cover date font.
    if (auto m = find(QStringLiteral("底部[^\\n]*?") + colon + QStringLiteral("[^\\n]*?提交日期[（(]([^）)\\n]*)[）)]"));
        m.hasMatch())
        _apply_combined_font(data, QStringLiteral("cover.date_font"), _style_values(m.captured(1)));
    // 4. First-level contents entries.
    if (auto m = find(QStringLiteral("一级目录[^\\n]*?") + colon + QStringLiteral("[^\\n]*?[（(]([^）)\\n]*)[）)]"));
        m.hasMatch())
        _apply_rule_values(data, QStringLiteral("toc"), Mode::Separate, _style_values(m.captured(1)));
    // 5. Second-level contents indent.
    if (auto m = find(QStringLiteral("二级目录[^\\n]*?") + colon + QStringLiteral("[^\\n]*?缩进\\s*([^，,）)\\n]*)"));
        m.hasMatch())
        if (!m.captured(1).trimmed().isEmpty())
            data.set(QStringLiteral("toc.indent"), QStringLiteral("二级：") + m.captured(1).trimmed());
    // 6. Page numbers of the contents.
    if (text.contains(QStringLiteral("页码右对齐")) && text.contains(QStringLiteral("使用点线连接标题与页码")))
        data.set(QStringLiteral("toc.page_style"), QStringLiteral("右对齐，点线连接"));
    // 7. Body.
    if (auto m = find(QStringLiteral("正文每段首行缩进\\s*([^\\s，,]+)[^\\n]*?段前/段后\\s*([^\\s，,]+)[^\\n]*?(\\d+(?:\\.\\d+)?)\\s*倍行距"));
        m.hasMatch()) {
        data.set(QStringLiteral("body.indent"), m.captured(1));
        data.set(QStringLiteral("body.before"), m.captured(2));
        data.set(QStringLiteral("body.after"), m.captured(2));
        data.set(QStringLiteral("body.line_spacing"), m.captured(3) + QStringLiteral("倍行距"));
    }
    // 8. Header content.
    if (auto m = find(QStringLiteral("页眉\\s*") + colon + QStringLiteral("[^\\n]*?为\\s*([^（(\\n]*)[（(]([^）)\\n]*)[）)]"));
        m.hasMatch()) {
        data.set(QStringLiteral("header.content"), m.captured(1).trimmed());
        _apply_parenthetical_style(data, QStringLiteral("header"), m.captured(2));
    }
    // 9. Body page numbers.
    if (auto m = find(QStringLiteral("正文及以后\\s*") + colon + QStringLiteral("[^\\n]*?阿拉伯数字")); m.hasMatch()) {
        data.set(QStringLiteral("footer.content"), QStringLiteral("页码"));
        data.set(QStringLiteral("footer.page_style"), QStringLiteral("页码"));
        data.set(QStringLiteral("footer.page_format"), QStringLiteral("阿拉伯数字"));
    }
    // 10. Front-matter page numbers.
    if (auto m = find(QStringLiteral("封面、声明、摘要、目录\\s*") + colon + QStringLiteral("\\s*(使用[^\\n]*?)[，,]\\s*居中"));
        m.hasMatch()) {
        const QString rule = m.captured(1).trimmed() + QStringLiteral("，居中");
        for (const char* key : {"footer.cover_page_rule", "footer.declaration_page_rule", "footer.abstract_page_rule",
                                "footer.toc_page_rule"})
            data.set(QString::fromUtf8(key), rule);
    }
    // 11. Body page rule.
    if (auto m = find(QStringLiteral("正文及以后\\s*") + colon
                      + QStringLiteral("\\s*(使用[^\\n]*?)[，,]\\s*居中(?:[，,]\\s*(从正文第\\s*1\\s*页开始))?"));
        m.hasMatch()) {
        QStringList parts = {m.captured(1).trimmed(), QStringLiteral("居中")};
        if (!m.captured(2).isEmpty())
            parts << m.captured(2).remove(QRegularExpression(QStringLiteral("\\s")));
        data.set(QStringLiteral("footer.body_page_rule"), parts.join(QStringLiteral("，")));
    }
    // Page margins and paper in prose: "页边距：上2.5cm …", "上边距2.5厘米", "纸张：A4".
    if (auto m = find(QStringLiteral("(?:页边距|[上下左右]边距)[^\\n]*")); m.hasMatch()) {
        const QRegularExpression lines(QStringLiteral("^[^\\n]*(?:页边距|[上下左右]边距)[^\\n]*$"), RE_LINES);
        for (auto it = lines.globalMatch(text); it.hasNext();) {
            const auto line = it.next();
            if (_is_rule_line(line.captured(0)))
                continue;  // rule lines were read above
            if (_apply_margin_phrases(data, line.captured(0)) && matched_lines)
                matched_lines->insert(line_of(text, line.capturedStart()));
        }
    }
    if (auto m = find(QStringLiteral("(?:纸张|纸型|幅面)[^\\n]*?(A4|A3|A5|B5|Letter|16开)")); m.hasMatch())
        data.set(QStringLiteral("page.paper"), m.captured(1));
    // 12. Caption numbering.
    QStringList numbering;
    for (const char* label : {"图题注", "表题注", "公式题注"}) {
        if (auto m = find(QString::fromUtf8(label) + colon + QStringLiteral("[^\\n]*?格式为[“\"]([^”\"\\n]*)[”\"]"));
            m.hasMatch())
            numbering << m.captured(1).trimmed();
    }
    if (!numbering.isEmpty())
        data.set(QStringLiteral("caption.numbering"), numbering.join(QStringLiteral(" / ")));
}

void TemplateRules::_apply_rule_text(TemplateData& data, const QString& text, QStringList* unrecognized,
                                     bool report_free_lines)
{
    const QStringList lines = split_lines(text);
    _apply_rule_lines(data, lines, unrecognized);
    _apply_markdown_table_rules(data, lines);
    QSet<int> matched;
    _apply_description_rules(data, text, &matched);
    if (!unrecognized || !report_free_lines)
        return;
    // Other lines of the form "名称：值" that no form understood.
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || matched.contains(i) || line.startsWith(QLatin1Char('|')) || line.startsWith(QLatin1Char('#'))
            || _is_rule_line(line))
            continue;
        const qsizetype colon = first_colon(line);
        if (colon <= 0 || colon > 12 || line.mid(colon + 1).trimmed().isEmpty())
            continue;
        unrecognized->append(line);
    }
}

}  // namespace quorvane
