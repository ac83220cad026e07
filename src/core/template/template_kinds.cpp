// The kinds a template gives values for and their values read from the map.
#include "core/template/template_kinds.h"

#include <QHash>
#include <QRegularExpression>

namespace quorvane {

namespace tv = template_values;

// Only captions keep the font text under the bare base, so "caption.figure" is itself a font key.
// Cover kinds join with an underscore ("cover.title_font"). The rest, header and footer included,
// use a dot ("heading.1.font").
QString TemplateKind::font_key() const
{
    switch (layout) {
    case Layout::Caption: return base;
    case Layout::Cover: return base + QStringLiteral("_font");
    default: return base + QStringLiteral(".font");
    }
}

// Only the Paragraph layout has a size key of its own ("body.size"). For the others this equals
// font_key(), so setting a bare size under it would replace the whole font text. Check
// size_in_font_text() before treating the value as a plain size, as read_kind_values does.
QString TemplateKind::size_key() const
{
    return layout == Layout::Paragraph ? base + QStringLiteral(".size") : font_key();
}

// Captions take the dotted form here ("caption.figure.bold") although their font key has no
// suffix.
QString TemplateKind::bold_key() const
{
    return layout == Layout::Cover ? base + QStringLiteral("_bold") : base + QStringLiteral(".bold");
}

QString TemplateKind::italic_key() const
{
    return layout == Layout::Cover ? base + QStringLiteral("_italic") : base + QStringLiteral(".italic");
}

QString TemplateKind::color_key() const
{
    return layout == Layout::Cover ? base + QStringLiteral("_color") : base + QStringLiteral(".color");
}

// Does not look at the layout, so it also builds keys for cover kinds, which read_kind_values
// never reads.
QString TemplateKind::field_key(const QString& field) const { return base + QLatin1Char('.') + field; }

// Built once on the first call and kept for the life of the program, which is why by_base and
// heading can hand out pointers and references into it and ValuedParagraph can hold one. The row
// order is also the order in which for_each_valued_paragraph visits the kinds.
const std::vector<TemplateKind>& TemplateKind::ALL()
{
    using L = Layout;
    static const std::vector<TemplateKind> kinds = {
        {QStringLiteral("封面标题"), QStringLiteral("cover.title"), L::Cover},
        {QStringLiteral("封面副标题"), QStringLiteral("cover.subtitle"), L::Cover},
        {QStringLiteral("目录"), QStringLiteral("toc"), L::Paragraph},
        {QStringLiteral("一级标题"), QStringLiteral("heading.1"), L::Paragraph},
        {QStringLiteral("二级标题"), QStringLiteral("heading.2"), L::Paragraph},
        {QStringLiteral("三级标题"), QStringLiteral("heading.3"), L::Paragraph},
        {QStringLiteral("四级标题"), QStringLiteral("heading.4"), L::Paragraph},
        {QStringLiteral("五级标题"), QStringLiteral("heading.5"), L::Paragraph},
        {QStringLiteral("图题注"), QStringLiteral("caption.figure"), L::Caption},
        {QStringLiteral("表题注"), QStringLiteral("caption.table"), L::Caption},
        {QStringLiteral("公式题注"), QStringLiteral("caption.formula"), L::Caption},
        {QStringLiteral("正文"), QStringLiteral("body"), L::Paragraph},
        {QStringLiteral("页眉"), QStringLiteral("header"), L::Running},
        {QStringLiteral("页脚"), QStringLiteral("footer"), L::Running},
    };
    return kinds;
}

// An exact, case-sensitive match on the base; nullptr when no kind has it, so callers with a base
// from outside must test the result.
const TemplateKind* TemplateKind::by_base(const QString& base)
{
    for (const TemplateKind& k : ALL())
        if (k.base == base)
            return &k;
    return nullptr;
}

// Levels outside the range go to the nearest end: 0 gives heading.1 and 7 gives heading.5. The
// result of by_base is dereferenced untested, so the rows heading.1 to heading.5 must stay in
// ALL().
const TemplateKind& TemplateKind::heading(int level)
{
    return *by_base(QStringLiteral("heading.%1").arg(std::clamp(level, 1, 5)));
}

// The whole trimmed text must equal a listed word, so "不加粗" is not taken for "加粗". nullopt is
// distinct from false: read_kind_values looks for a style word in the font text only on nullopt.
std::optional<bool> switch_word(const QString& text)
{
    const QString t = text.trimmed();
    static const QStringList yes = {QStringLiteral("是"), QStringLiteral("1"), QStringLiteral("True"),
                                    QStringLiteral("true"), QStringLiteral("加粗"), QStringLiteral("倾斜"),
                                    QStringLiteral("斜体")};
    static const QStringList no = {QStringLiteral("否"), QStringLiteral("0"), QStringLiteral("False"),
                                   QStringLiteral("false"), QStringLiteral("不加粗"), QStringLiteral("不倾斜")};
    if (yes.contains(t))
        return true;
    if (no.contains(t))
        return false;
    return std::nullopt;
}

// Compares whole words. An unknown text gives the empty string, which KindValues::any() counts as
// no alignment required.
QString alignment_jc(const QString& text)
{
    const QString t = text.trimmed();
    if (t == QStringLiteral("左对齐") || t == QStringLiteral("居左") || t == QStringLiteral("顶格")
        || t == QStringLiteral("左顶格") || t == QStringLiteral("靠左"))
        return QStringLiteral("left");
    if (t == QStringLiteral("居中") || t == QStringLiteral("居中对齐") || t == QStringLiteral("中间"))
        return QStringLiteral("center");
    if (t == QStringLiteral("右对齐") || t == QStringLiteral("居右") || t == QStringLiteral("靠右"))
        return QStringLiteral("right");
    if (t == QStringLiteral("两端对齐"))
        return QStringLiteral("both");
    return {};
}

// Not an exact inverse of alignment_jc: "start" and an absent value become 左对齐, and "distribute"
// becomes 两端对齐, which reads back as "both". A value without a name here is returned unchanged.
QString alignment_name(const QString& jc)
{
    if (jc.isEmpty() || jc == QLatin1String("left") || jc == QLatin1String("start"))
        return QStringLiteral("左对齐");
    if (jc == QLatin1String("center"))
        return QStringLiteral("居中");
    if (jc == QLatin1String("right") || jc == QLatin1String("end"))
        return QStringLiteral("右对齐");
    if (jc == QLatin1String("both") || jc == QLatin1String("distribute"))
        return QStringLiteral("两端对齐");
    return jc;
}

std::optional<TemplateLength> spacing_length(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // 行 is tested before any length unit: "0.5行" gives 0.5 with relative set, while "6磅" falls
    // through and gives 6 points. A text with 行 but no number, or with more than 100 lines, gives
    // nothing.
    if (t.contains(QStringLiteral("行"))) {
        const std::optional<double> n = tv::first_number(t);
        if (!n || *n > 100)
            return std::nullopt;
        return TemplateLength{*n, true};
    }
    // A spacing of 0 needs no unit.
    const std::optional<double> pt = tv::length_pt(t, 12, tv::MAX_SPACING_PT, false);
    if (!pt)
        return std::nullopt;
    return TemplateLength{*pt, false};
}

std::optional<TemplateLength> indent_length(const QString& text)
{
    // A text opening with 二级 or 三级 describes a deeper contents level, so its number must not
    // become the indent of this kind.
    const QString t = text.trimmed();
    if (t.isEmpty() || t.startsWith(QStringLiteral("二级")) || t.startsWith(QStringLiteral("三级")))
        return std::nullopt;
    // The sign is worked out apart from the number, because 悬挂 makes an indent hanging without any
    // minus: "悬挂2字符" gives -2 characters.
    const bool negative = t.startsWith(QLatin1Char('-')) || t.startsWith(QChar(0x2212)) || t.contains(QStringLiteral("悬挂"));
    const QString lower = t.toLower();
    const bool absolute = lower.contains(QStringLiteral("pt")) || t.contains(QStringLiteral("磅"))
                          || lower.contains(QStringLiteral("cm")) || t.contains(QStringLiteral("厘米"))
                          || lower.contains(QStringLiteral("mm")) || t.contains(QStringLiteral("毫米"));
    // A length unit anywhere in the text rules out the reading in characters, so a text naming
    // both 字 and "cm" is read as a length.
    if (!absolute && (t.contains(QStringLiteral("字")) || t.contains(QStringLiteral("格")))) {
        const std::optional<double> n = tv::first_number(t);
        if (!n || *n > 100)
            return std::nullopt;
        return TemplateLength{negative ? -*n : *n, true};
    }
    const std::optional<double> pt = tv::length_pt(t, 12, tv::MAX_INDENT_PT, true);
    if (!pt)
        return std::nullopt;
    return TemplateLength{*pt, false};
}

namespace {

// Chinese fonts by the Latin names Word and other writers also use.
const QHash<QString, QString>& FONT_ALIASES()
{
    // Keys must be lower case, since font_display_name lowers the name before looking it up. The
    // entries with Chinese keys restore the capitals of "_GB2312" however they were typed.
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("simhei"), QStringLiteral("黑体")},
        {QStringLiteral("simsun"), QStringLiteral("宋体")},
        {QStringLiteral("nsimsun"), QStringLiteral("新宋体")},
        {QStringLiteral("kaiti"), QStringLiteral("楷体")},
        {QStringLiteral("kaiti_gb2312"), QStringLiteral("楷体_GB2312")},
        {QStringLiteral("楷体_gb2312"), QStringLiteral("楷体_GB2312")},
        {QStringLiteral("fangsong"), QStringLiteral("仿宋")},
        {QStringLiteral("fangsong_gb2312"), QStringLiteral("仿宋_GB2312")},
        {QStringLiteral("仿宋_gb2312"), QStringLiteral("仿宋_GB2312")},
        {QStringLiteral("microsoft yahei"), QStringLiteral("微软雅黑")},
        {QStringLiteral("lisu"), QStringLiteral("隶书")},
        {QStringLiteral("youyuan"), QStringLiteral("幼圆")},
        {QStringLiteral("stsong"), QStringLiteral("华文宋体")},
        {QStringLiteral("stkaiti"), QStringLiteral("华文楷体")},
        {QStringLiteral("stzhongsong"), QStringLiteral("华文中宋")},
        {QStringLiteral("dengxian"), QStringLiteral("等线")},
    };
    return aliases;
}

}  // namespace

// Only the name before the first semicolon counts. A name without an alias comes back trimmed but
// with its own capitals, so "Times New Roman" is unchanged.
QString font_display_name(const QString& name)
{
    const QString first = name.section(QLatin1Char(';'), 0, 0).trimmed();
    return FONT_ALIASES().value(first.toLower(), first);
}

// For comparing only, not for writing to a document. "KaiTi_GB2312" becomes 楷体_GB2312, then
// 楷体_gb2312, then 楷体, and so equals "KaiTi".
QString font_identity(const QString& name)
{
    QString n = font_display_name(name).toLower();
    // 楷体 and 楷体_GB2312, 仿宋 and 仿宋_GB2312 are the same face to a reader.
    n.remove(QStringLiteral("_gb2312"));
    return n;
}

// Fills the values in stages and returns early for layouts that have no more of them. A value that
// is missing or not understood stays absent without affecting the others.
KindValues read_kind_values(const TemplateData& data, const TemplateKind& kind)
{
    auto value = [&](const QString& key) { return data.value(key).trimmed(); };
    KindValues v;
    const QString font_text = value(kind.font_key());
    const QString font_part = tv::_combined_font_name(font_text);
    v.fonts = tv::split_font_names(font_part);
    if (!v.fonts.east_asia.isEmpty())
        v.fonts.east_asia = font_display_name(v.fonts.east_asia);
    // The font names are cut from a copy, so that digits within a name are not taken for a size;
    // font_text itself is still needed below for the bold and italic words.
    if (kind.size_in_font_text()) {
        // In a font text only a size name or a size with its unit counts.
        const QString rest = QString(font_text).remove(font_part);
        if (!rest.trimmed().isEmpty())
            v.size = tv::font_size_pt(rest);
    } else {
        v.size = tv::font_size_pt(value(kind.size_key()));
    }
    // The explicit key wins. The test below asks whether bold was given, not whether it is true,
    // so "否" under the bold key holds even when the font text says "Bold".
    v.bold = switch_word(value(kind.bold_key()));
    if (!v.bold && tv::says_bold(font_text))
        v.bold = true;
    v.italic = switch_word(value(kind.italic_key()));
    // The lookarounds demand a word of its own: "Arial Italic" matches, "ItalicMT" does not.
    static const QRegularExpression italic_word(QStringLiteral("(?<![A-Za-z])Italic(?![A-Za-z])"));
    if (!v.italic && (italic_word.match(font_text).hasMatch() || font_text.contains(QStringLiteral("倾斜"))))
        v.italic = true;
    v.color = tv::color_hex(value(kind.color_key()));
    if (kind.layout == TemplateKind::Layout::Cover)
        return v;

    auto field = [&](const char* name) { return value(kind.field_key(QString::fromUtf8(name))); };
    QString alignment = field("alignment");
    QString after = field("after");
    // A caption kind's own value comes before the shared one: with caption.figure.alignment empty,
    // caption.alignment "居中" gives "center". The fallback depends on the text being empty, so an
    // own value that cannot be understood still hides the shared one. Only alignment and the space
    // after have a shared key.
    if (kind.layout == TemplateKind::Layout::Caption) {
        if (alignment.isEmpty())
            alignment = value(QStringLiteral("caption.alignment"));
        if (after.isEmpty())
            after = value(QStringLiteral("caption.spacing"));
    }
    v.alignment = alignment_jc(alignment);
    // Headers and footers end here, so spacing or indent keys under their bases have no effect.
    if (kind.layout == TemplateKind::Layout::Running)
        return v;
    v.before = spacing_length(field("before"));
    v.after = spacing_length(after);
    v.line = tv::line_spacing(field("line_spacing"));
    v.indent = indent_length(field("indent"));
    return v;
}

}  // namespace quorvane
