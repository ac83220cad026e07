// Written format requirements laid over the template data map.
#include "core/template/template_rules.h"

#include "core/format/font_size_names.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <vector>

namespace quorvane {

namespace {

// With Unicode properties on, \w, \s and \d cover more than ASCII, and Chinese characters count as
// word characters. Guards such as (?<![\w]) therefore also refuse a Chinese character: "宋体 12pt"
// holds a size token, "宋体12pt" does not.
constexpr auto RE_OPTS = QRegularExpression::UseUnicodePropertiesOption;
// Adds line-wise ^ and $ for the expressions that search a whole text rather than one line.
constexpr auto RE_LINES = QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::MultilineOption;

// The pair \r\n is folded before the single \r, or each such line end would count twice.
// _apply_description_rules folds its text the same way, so the line numbers it records are valid
// indexes into this list.
QStringList split_lines(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

// Position of the ASCII or full-width colon, whichever comes first, and -1 when the text has
// neither.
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

// The match is exact, without trimming. A value that neither this nor bold_no accepts counts as no
// statement about weight, and the callers then leave the stored value alone.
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

// A new font name laid over a stored font text: a Chinese name alone
// replaces the Chinese name and keeps the Latin one after the slash ("宋体 /
// Times New Roman" with 黑体 gives "黑体 / Times New Roman"), and the other
// way round; the weight word stays.
QString merged_font(const QString& stored, const QString& given)
{
    const QString g = given.trimmed();
    // A text with a slash already names both fonts, so nothing of the stored pair is merged into
    // it.
    if (g.isEmpty() || g.contains(QLatin1Char('/')))
        return g;
    QString old = stored;
    static const QRegularExpression weight(QStringLiteral("\\s*\\b(?:Bold|Italic)\\b"));
    QStringList words;
    // Weight words are put aside before the split, or they would stay stuck to the Latin name. "宋体
    // / Times New Roman Bold" with 黑体 splits into 宋体 and Times New Roman and comes back as "黑体 /
    // Times New Roman Bold".
    for (auto it = weight.globalMatch(old); it.hasNext();)
        words << it.next().captured(0).trimmed();
    old.replace(weight, QString());
    const QStringList parts = old.split(QLatin1Char('/'));
    // Only a stored text with exactly one slash has a second name to keep; otherwise the new name
    // stands alone.
    if (parts.size() != 2)
        return g;
    // One character outside ASCII is enough to make the given name the Chinese one; a pure ASCII
    // name takes the Latin place after the slash.
    bool ascii = true;
    for (QChar c : g)
        ascii = ascii && c.unicode() < 0x80;
    const QString east = ascii ? parts[0].trimmed() : g;
    const QString latin = ascii ? g : parts[1].trimmed();
    // An empty half takes the slash with it, so the result does not begin or end with a separator.
    QString out = east.isEmpty() ? latin : (latin.isEmpty() ? east : east + QStringLiteral(" / ") + latin);
    for (const QString& w : words)
        out += QLatin1Char(' ') + w;
    return out;
}

// A list number in front of a rule ("1.", "1、", "（1）", "①", "一、").
const QRegularExpression& LIST_NUMBER_RE()
{
    // Chinese numerals count as a number only with 、 after them; that keeps the 一 of 一级标题, while
    // "一、正文" loses its number. The expression is anchored and not line-wise, so removing it from a
    // line takes one number at most.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:\\d+\\s*[.．、)）]|[（(]\\s*\\d+\\s*[)）]|[\\x{2460}-\\x{2473}]|[一二三四五六七八九十]+\\s*、)\\s*"),
        RE_OPTS);
    return re;
}

// Counts the line ends before the offset, which gives the zero-based line index used for
// matched_lines.
int line_of(const QString& text, qsizetype offset)
{
    return static_cast<int>(QStringView(text).left(offset).count(QLatin1Char('\n')));
}

}  // namespace

// Maps a section name to the base of its keys and to the mode that shapes them. Separate keeps
// font and size under two keys, Combined puts both in ".font", Value puts both in the base key
// itself, and Cover uses "_font". Several names may share a base: 页码 and 页脚 both write footer. A
// name added here is also picked up by _is_rule_line and by the expression in requirements_of. For
// bases other than page the mode has to agree with _mode_of and the table in _labels.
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
        {QStringLiteral("章标题"), {QStringLiteral("heading.1"), Mode::Separate}},
        {QStringLiteral("节标题"), {QStringLiteral("heading.2"), Mode::Separate}},
        {QStringLiteral("正文内容"), {QStringLiteral("body"), Mode::Separate}},
        {QStringLiteral("图题"), {QStringLiteral("caption.figure"), Mode::Value}},
        {QStringLiteral("图名"), {QStringLiteral("caption.figure"), Mode::Value}},
        {QStringLiteral("图标题"), {QStringLiteral("caption.figure"), Mode::Value}},
        {QStringLiteral("表题"), {QStringLiteral("caption.table"), Mode::Value}},
        {QStringLiteral("表名"), {QStringLiteral("caption.table"), Mode::Value}},
        {QStringLiteral("表标题"), {QStringLiteral("caption.table"), Mode::Value}},
        {QStringLiteral("页码"), {QStringLiteral("footer"), Mode::Combined}},
        {QStringLiteral("页面"), {QStringLiteral("page"), Mode::Page}},
        {QStringLiteral("页面设置"), {QStringLiteral("page"), Mode::Page}},
        {QStringLiteral("页边距"), {QStringLiteral("page"), Mode::Page}},
    };
    return map;
}

// A list and not a map, because its order decides when two names of one field are given together.
// _apply_rule_values walks it from the front and sets each, so 对齐方式 overrides 对齐, and 缩进 overrides
// 首行缩进.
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
    // Returns false itself, so each refusal can be written as one return statement; the message is
    // dropped when the caller passes no error pointer.
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    auto decode = [&](QStringConverter::Encoding encoding, QByteArrayView data, QString* out) {
        // A stateless decoder reports a character cut off at the end as an error instead of
        // waiting for more bytes. The result is stored in a QString before hasError is asked,
        // because the decoding runs during that conversion.
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        *out = decoder.decode(data);
        return !decoder.hasError();
    };
    QString decoded;
    const QByteArrayView view(bytes);
    // A byte order mark settles the encoding: when the bytes after it do not decode, the file is
    // refused and no other encoding is tried. The mark itself is cut off, so it does not become
    // the first character of the first line.
    if (view.startsWith("\xEF\xBB\xBF")) {
        if (!decode(QStringConverter::Utf8, view.sliced(3), &decoded))
            return fail(QStringLiteral("规则文件的 UTF-8 编码有误，无法读取"));
    } else if (view.startsWith("\xFF\xFE")) {
        // UTF-16 comes in units of two bytes, so an odd count after the mark means a damaged file.
        if ((view.size() - 2) % 2 != 0 || !decode(QStringConverter::Utf16LE, view.sliced(2), &decoded))
            return fail(QStringLiteral("规则文件的 UTF-16 编码有误，无法读取"));
    } else if (view.startsWith("\xFE\xFF")) {
        if ((view.size() - 2) % 2 != 0 || !decode(QStringConverter::Utf16BE, view.sliced(2), &decoded))
            return fail(QStringLiteral("规则文件的 UTF-16 编码有误，无法读取"));
    } else {
        // NUL is valid in UTF-8 and would pass the next step. It marks binary data, or UTF-16
        // without a byte order mark, and neither can be read here.
        if (view.contains('\0'))
            return fail(QStringLiteral("规则文件不是文本文件"));
        // UTF-8 goes first because its rules are strict: Chinese text in GB18030 seldom happens to
        // be valid UTF-8, whereas GB18030 would accept much UTF-8 text and turn it into wrong
        // characters.
        if (!decode(QStringConverter::Utf8, view, &decoded)) {
            QStringDecoder gb("GB18030", QStringConverter::Flag::Stateless);
            // GB18030 is asked for by name, and whether Qt has a decoder for it depends on how Qt
            // was built. Without one the file is reported as unrecognized.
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
    // The limit is one control or replacement character in a hundred: one in 100 characters
    // refuses the file, one in 101 lets it pass. The test for more than zero keeps an empty file
    // from being refused, since 0 >= 0 would hold.
    if (controls > 0 && controls * 100 >= decoded.size())
        return fail(QStringLiteral("规则文件不是文本文件"));
    // A NUL is refused whatever its share. It can still turn up here from UTF-16 input, which the
    // byte test above does not look at.
    if (decoded.contains(QChar(0)))
        return fail(QStringLiteral("规则文件不是文本文件"));
    // Written only after every check, so a refused file leaves the caller's text as it was.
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
    // Checked before reading, so that a huge file is turned away without loading it into memory.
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
    // Tells whether a line belongs to _apply_rule_lines, by its name alone. "2、一级标题（章）：黑体" is cut
    // at the colon, loses its number and then the note in brackets, and leaves 一级标题, which is a
    // section name. A line without a colon is tested as a whole.
    const qsizetype colon = first_colon(text);
    QString name = (colon < 0 ? text : text.left(colon)).trimmed();
    name.remove(LIST_NUMBER_RE());
    // Only a closing note of up to 20 characters is dropped, the same length that requirements_of
    // allows between a name and its colon.
    static const QRegularExpression note(QStringLiteral("\\s*[（(][^）)]{0,20}[）)]$"));
    name.remove(note);
    return SECTIONS().contains(name.trimmed());
}

// Keeps the weight as the word Bold inside the font text. Yes turns "黑体 16pt" into "黑体 16pt Bold"
// and adds nothing when the word is there already; no takes the word out; any other value returns
// without writing.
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

// Works on a key that holds font and size in one text. The size is cut out, the font merged and
// the size put back at the end, and a part that the values do not name keeps its stored form. "宋体
// / Times New Roman 9pt" with font 黑体 and size 小五 becomes "黑体 / Times New Roman 小五".
void TemplateRules::_apply_combined_font(TemplateData& data, const QString& key, const QMap<QString, QString>& values)
{
    const QString stored = data.value(key);
    const auto size_match = SIZE_TOKEN_RE().match(stored);
    const QString old_size = size_match.hasMatch() ? size_match.captured(0) : QString();
    QString old_font = stored;
    // The same token as SIZE_TOKEN_RE, but with the spaces before it, so that no double space
    // stays behind in the font name.
    static const QRegularExpression tokens(QStringLiteral("\\s*(?<![\\w])\\d+(?:\\.\\d+)?pt(?![\\w])"), RE_OPTS);
    old_font.replace(tokens, QString());
    old_font = old_font.trimmed();
    const QString font = values.contains(QStringLiteral("字体")) ? merged_font(old_font, values.value(QStringLiteral("字体")))
                                                                 : old_font;
    const QString size = values.contains(QStringLiteral("字号")) ? values.value(QStringLiteral("字号")) : old_size;
    data.set(key, (font + QLatin1Char(' ') + size).trimmed());
    // Has to follow the set above, because _apply_bold reads the stored text back and changes
    // that.
    if (values.contains(QStringLiteral("加粗")))
        _apply_bold(data, key, values.value(QStringLiteral("加粗")));
}

void TemplateRules::_apply_rule_values(TemplateData& data, const QString& base, Mode mode,
                                       const QMap<QString, QString>& values)
{
    const QString font = QStringLiteral("字体"), size = QStringLiteral("字号"), bold = QStringLiteral("加粗");
    // Page values go to fixed keys and have no font, weight or spacing, so nothing after this
    // block applies to them.
    if (mode == Mode::Page) {
        // Goes through the items in key order. If a line gives both 纸张 and 纸张大小, the longer name
        // comes later and its value stays.
        for (auto it = PAGE_ITEMS().constBegin(); it != PAGE_ITEMS().constEnd(); ++it)
            if (values.contains(it.key()))
                data.set(it.value(), values.value(it.key()));
        return;
    }
    if (mode == Mode::Separate) {
        if (values.contains(font))
            data.set(base + QStringLiteral(".font"), merged_font(data.value(base + QStringLiteral(".font")), values.value(font)));
        if (values.contains(size))
            data.set(base + QStringLiteral(".size"), values.value(size));
        // The weight comes after the font, since it is written into the font text that was just
        // stored. The size has a key of its own in this mode and is not touched by it.
        if (values.contains(bold))
            _apply_bold(data, base + QStringLiteral(".font"), values.value(bold));
    } else {
        // Gives "cover.title_font" for a cover part, "caption.figure" for a caption and
        // "header.font" for a header or footer. _settle_weights lists the same shapes, so a change
        // here has to be made there too.
        const QString key = mode == Mode::Cover    ? base + QStringLiteral("_font")
                            : mode == Mode::Value  ? base
                                                   : base + QStringLiteral(".font");
        // Runs even when the values name neither font nor size. The stored text is then written
        // again with its point size moved to the end: "黑体 16pt Bold" becomes "黑体 Bold 16pt".
        _apply_combined_font(data, key, values);
    }
    // Weight and slant also stand apart, so that "not bold" is a requirement too.
    const QString flag_base = mode == Mode::Cover ? base + QLatin1Char('_') : base + QLatin1Char('.');
    // Besides the yes and no words this accepts the words of a sentence: 加粗 sets the flag to 是,
    // and 不加粗 to 否 because it begins with 不. Other values set no flag. Slant is recorded only as
    // this flag and is not written into the font text.
    for (const auto& [item, word] : {std::pair{bold, QStringLiteral("bold")}, std::pair{QStringLiteral("倾斜"), QStringLiteral("italic")}})
        if (values.contains(item)) {
            const QString v = values.value(item);
            if (bold_yes(v) || v == QStringLiteral("加粗") || v == QStringLiteral("倾斜"))
                data.set(flag_base + word, QStringLiteral("是"));
            else if (bold_no(v) || v.startsWith(QStringLiteral("不")))
                data.set(flag_base + word, QStringLiteral("否"));
        }
    for (const auto& [item, field] : FIELDS()) {
        if (!values.contains(item))
            continue;
        const QString v = values.value(item);
        // The mode also limits which fields exist. Captions take six of them, cover parts only the
        // color, and the other modes write each field under its base. A field the mode does not
        // know is dropped without a report.
        switch (mode) {
        case Mode::Value:
            // The shared caption values, and the kind's own.
            if (field == QLatin1String("alignment"))
                data.set(QStringLiteral("caption.alignment"), v);
            else if (field == QLatin1String("after"))
                data.set(QStringLiteral("caption.spacing"), v);
            // Besides the kind's own key, alignment and space after were also written to keys that
            // all captions share. The caption section applied last therefore decides those shared
            // values.
            if (field == QLatin1String("alignment") || field == QLatin1String("before") || field == QLatin1String("after")
                || field == QLatin1String("line_spacing") || field == QLatin1String("indent") || field == QLatin1String("color"))
                data.set(base + QLatin1Char('.') + field, v);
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

// ---- requirements written without item names ----

namespace {

// Digits written as size names: 5号 is 五号, 小4号 is 小四.
QString size_names_of_digits(const QString& text)
{
    // The digit is used as index, so 〇 fills place 0 and 4 finds 四.
    static const QString digits = QStringLiteral("〇一二三四五六七八");
    static const QRegularExpression small(QStringLiteral("小\\s*([1-6])\\s*号?"), RE_OPTS);
    static const QRegularExpression plain(QStringLiteral("(?<![\\d.])([1-8])\\s*号"), RE_OPTS);
    QString t = text;
    // The form with 小 goes first and swallows its 号, so 小4号 becomes 小四. If the plain form ran
    // first, it would turn the same text into 小四号. The guard in the plain form keeps the 2 of
    // "12号" and the 5 of "1.5号" from being read as a size name.
    for (const QRegularExpression* re : {&small, &plain}) {
        QString out;
        qsizetype last = 0;
        for (auto it = re->globalMatch(t); it.hasNext();) {
            const auto m = it.next();
            out += t.mid(last, m.capturedStart() - last);
            const QChar d = digits.at(m.captured(1).toInt());
            out += re == &small ? QStringLiteral("小") + d : QString(d) + QStringLiteral("号");
            last = m.capturedEnd();
        }
        out += t.mid(last);
        // Replaced only after the loop, since the offsets of the matches belong to the old text.
        // The second expression then works on the result of the first.
        t = out;
    }
    return t;
}

// Changes digits and the full-width full stop one for one. Other full-width signs, such as the
// colon and the comma, stay, because the expressions that follow accept them as they are.
QString full_width_to_ascii(const QString& text)
{
    QString t = text;
    for (QChar& c : t) {
        const char16_t u = c.unicode();
        if (u >= 0xFF10 && u <= 0xFF19)
            c = QChar(u - 0xFF10 + u'0');
        else if (u == 0xFF0E)
            c = QLatin1Char('.');
    }
    return t;
}

// Understands 一, 两, 二 and plain digits. Anything else gives 0.
int count_word(const QString& n)
{
    if (n == QStringLiteral("一") || n == QStringLiteral("1"))
        return 1;
    if (n == QStringLiteral("两") || n == QStringLiteral("二") || n == QStringLiteral("2"))
        return 2;
    bool ok = false;
    const int v = n.toInt(&ok);
    return ok ? v : 0;
}

// Fonts written in requirements, longest first; 新罗马 is Times New Roman.
const QList<std::pair<QString, QString>>& NATURAL_FONTS()
{
    // The order matters because _natural_values cuts each match out of the text before it tries
    // the next name. With 仿宋 ahead of 仿宋_GB2312 the short name would win and leave "_GB2312"
    // behind as something not understood. For the same reason Times comes after Times New Roman.
    static const QList<std::pair<QString, QString>> fonts = [] {
        QList<std::pair<QString, QString>> f;
        for (const char* name : {"方正小标宋简体", "方正小标宋", "仿宋_GB2312", "楷体_GB2312", "华文中宋", "华文新魏",
                                 "华文楷体", "华文宋体", "华文仿宋", "华文细黑", "微软雅黑", "新宋体", "宋体", "黑体",
                                 "楷体", "仿宋", "隶书", "幼圆", "Times New Roman", "Arial", "Calibri", "Cambria",
                                 "Courier New"})
            f.append({QString::fromUtf8(name), QString::fromUtf8(name)});
        f.append({QStringLiteral("新罗马"), QStringLiteral("Times New Roman")});
        f.append({QStringLiteral("Times"), QStringLiteral("Times New Roman")});
        return f;
    }();
    return fonts;
}

}  // namespace

QMap<QString, QString> TemplateRules::_natural_values(const QString& raw, QStringList* not_understood)
{
    // Reads free text by elimination. Each expression cuts what it matched out of t, so a later
    // one cannot read the same words again, and the order of the steps is their precedence.
    // put_first keeps the first value found for an item. Whatever is left at the end, apart from
    // filler words, is handed back as not understood.
    QMap<QString, QString> out;
    // Full-width digits have to be converted first, because the expressions for size names look
    // for ASCII digits only.
    QString t = size_names_of_digits(full_width_to_ascii(raw));
    // Examples in brackets ("（如，2.1 本文研究内容）") are not requirements.
    static const QRegularExpression example(QStringLiteral("[（(]\\s*(?:如|例|例如|不是|即)[^）)]*[）)]"), RE_OPTS);
    // A comma takes the place of the example, so that the words on its two sides do not join into
    // a new phrase. Brackets that do not begin with one of these words stay and are read, as in
    // "正文（宋体，小四）".
    t.replace(example, QStringLiteral("，"));
    // Cuts every match of the expression out of t, puts a comma in each gap and calls on_match for
    // each one in text order. t is replaced only after the loop, because the matches refer to
    // positions in the old text.
    auto take = [&](const QRegularExpression& re, auto&& on_match) {
        QString rest;
        qsizetype last = 0;
        for (auto it = re.globalMatch(t); it.hasNext();) {
            const auto m = it.next();
            rest += t.mid(last, m.capturedStart() - last) + QStringLiteral("，");
            last = m.capturedEnd();
            on_match(m);
        }
        rest += t.mid(last);
        t = rest;
    };
    auto put_first = [&](const QString& key, const QString& value) {
        if (!out.contains(key))
            out.insert(key, value);
    };
    // N brings one capture group and IS none. The handlers below rely on this when they read group
    // 1 as the number and group 2 as the unit.
    const QString N = QStringLiteral("(\\d+(?:\\.\\d+)?)");
    const QString IS = QStringLiteral("\\s*(?:为|是|：|:|=|用)?\\s*");

    // Line spacing.
    static const QRegularExpression exact1(QStringLiteral("(?:行距|行间距)") + IS + QStringLiteral("(?:固定值|固定)\\s*") + N
                                               + QStringLiteral("\\s*(?:磅|pt|PT)"), RE_OPTS);
    static const QRegularExpression least(QStringLiteral("(?:行距|行间距)?") + IS + QStringLiteral("(?:最小值|至少)\\s*") + N
                                              + QStringLiteral("\\s*(?:磅|pt|PT)"), RE_OPTS);
    static const QRegularExpression exact2(QStringLiteral("(?:(?:行距|行间距)") + IS + QStringLiteral("|固定值\\s*|固定行距\\s*)") + N
                                               + QStringLiteral("\\s*(?:磅|pt|PT)"), RE_OPTS);
    static const QRegularExpression multiple1(QStringLiteral("(单倍|双倍|一倍|\\d+(?:\\.\\d+)?\\s*倍)\\s*(?:行距|行间距)"), RE_OPTS);
    static const QRegularExpression multiple2(QStringLiteral("(?:行距|行间距)") + IS + QStringLiteral("(单倍|双倍|\\d+(?:\\.\\d+)?\\s*倍)"), RE_OPTS);
    // Goes before exact2, which would find only 固定值20磅 in "行距固定值20磅" and leave 行距 behind as not
    // understood.
    take(exact1, [&](const auto& m) { put_first(QStringLiteral("行距"), QStringLiteral("固定值") + m.captured(1) + QStringLiteral("磅")); });
    // 行距 is optional in this expression, so a bare "至少12磅" is read as a least line spacing.
    take(least, [&](const auto& m) { put_first(QStringLiteral("行距"), QStringLiteral("最小值") + m.captured(1) + QStringLiteral("磅")); });
    // A number in points right after 行距, without a word for the kind, counts as an exact value:
    // "行距20磅" gives 固定值20磅.
    take(exact2, [&](const auto& m) { put_first(QStringLiteral("行距"), QStringLiteral("固定值") + m.captured(1) + QStringLiteral("磅")); });
    for (const QRegularExpression* re : {&multiple1, &multiple2})
        take(*re, [&](const auto& m) {
            // Brings the spellings to one form. 单倍行距 and 一倍行距 give 1倍行距, 双倍行距 gives 2倍行距, and
            // "行距为1.5 倍" gives 1.5倍行距.
            QString v = m.captured(1).remove(QLatin1Char(' '));
            if (v == QStringLiteral("单倍") || v == QStringLiteral("一倍"))
                v = QStringLiteral("1倍");
            else if (v == QStringLiteral("双倍"))
                v = QStringLiteral("2倍");
            put_first(QStringLiteral("行距"), v + QStringLiteral("行距"));
        });

    // Space before and after.
    const QString UNIT = QStringLiteral("\\s*(行|磅|pt|PT)");
    static const QRegularExpression both(QStringLiteral("段前\\s*(?:、|/|和|及|与)?\\s*段后\\s*(?:间距|距)?\\s*(?:各|均)?") + IS + N + UNIT, RE_OPTS);
    static const QRegularExpression before(QStringLiteral("段前\\s*(?:间距|距)?") + IS + N + UNIT, RE_OPTS);
    static const QRegularExpression after(QStringLiteral("段后\\s*(?:间距|距)?") + IS + N + UNIT, RE_OPTS);
    static const QRegularExpression automatic(QStringLiteral("段前\\s*(?:、|/|和)?\\s*段后\\s*(?:间距)?\\s*(?:为)?\\s*自动"), RE_OPTS);
    // Keeps 行 and writes every other unit the expressions allow as 磅, so "6pt" and "6磅" are stored
    // alike.
    auto spacing = [](const auto& m) {
        const QString unit = m.captured(2).toLower();
        return m.captured(1) + (unit == QStringLiteral("行") ? QStringLiteral("行") : QStringLiteral("磅"));
    };
    // The joint form has to come first. In "段前、段后0.5行" the number stands only after 段后, so the
    // single forms would set the space after and miss the space before.
    take(both, [&](const auto& m) {
        put_first(QStringLiteral("段前距"), spacing(m));
        put_first(QStringLiteral("段后距"), spacing(m));
    });
    take(before, [&](const auto& m) { put_first(QStringLiteral("段前距"), spacing(m)); });
    take(after, [&](const auto& m) { put_first(QStringLiteral("段后距"), spacing(m)); });
    // An automatic value is stored nowhere; the words are only taken out, so that they do not
    // count as not understood.
    take(automatic, [](const auto&) {});

    // Indents.
    static const QRegularExpression hanging(QStringLiteral("悬挂缩进") + IS + N + QStringLiteral("\\s*(?:个)?\\s*(?:字符|字)"), RE_OPTS);
    static const QRegularExpression first_chars(
        QStringLiteral("(?:首行|段首)?缩进") + IS + QStringLiteral("(\\d+(?:\\.\\d+)?|两|二|一)\\s*(?:个)?\\s*(?:中文|汉字|全角)?\\s*(?:字符|字|格)"), RE_OPTS);
    static const QRegularExpression first_points(QStringLiteral("首行缩进") + IS + N + QStringLiteral("\\s*(磅|pt|厘米|cm)"), RE_OPTS);
    // "空两格" is an indent, "序号后空一格写标题" the gap after a number.
    static const QRegularExpression blank(
        QStringLiteral("(?<![间后])(?:段首|首行|段前)?空\\s*(\\d|两|二|一)\\s*(?:个)?\\s*(?:中文|汉字|全角)?\\s*(?:字符|字|格)(?!\\s*(?:写|书写|再写|宽))"),
        RE_OPTS);
    // Goes before first_chars, which would read the 缩进2字符 inside 悬挂缩进2字符 as a normal indent. A
    // hanging indent is stored with a minus sign, here -2字符.
    take(hanging, [&](const auto& m) { put_first(QStringLiteral("首行缩进"), QStringLiteral("-") + m.captured(1) + QStringLiteral("字符")); });
    // Keeps the unit as written, so "首行缩进0.74厘米" is stored as 0.74厘米.
    take(first_points, [&](const auto& m) { put_first(QStringLiteral("首行缩进"), m.captured(1) + m.captured(2)); });
    for (const QRegularExpression* re : {&first_chars, &blank})
        take(*re, [&](const auto& m) {
            // A number in digits converts directly; 两 converts to 0 and is then looked up by
            // count_word, so "缩进两个字符" and "缩进2字符" both give 2字符. A written 0 also takes the second
            // way and stays 0.
            put_first(QStringLiteral("首行缩进"), QString::number(m.captured(1).toDouble() > 0 ? m.captured(1).toDouble() : count_word(m.captured(1))) + QStringLiteral("字符"));
        });

    // Weight, slant, alignment.
    static const QRegularExpression not_bold(QStringLiteral("不加粗|不加黑|非粗体|不用粗体"), RE_OPTS);
    static const QRegularExpression bold(QStringLiteral("加粗|加黑|粗体"), RE_OPTS);
    static const QRegularExpression italic(QStringLiteral("倾斜|斜体"), RE_OPTS);
    // The negative form is taken out first, because 不加粗 contains 加粗. Since the first value stays,
    // a 加粗 elsewhere in the same text no longer changes the 否.
    take(not_bold, [&](const auto&) { put_first(QStringLiteral("加粗"), QStringLiteral("否")); });
    take(bold, [&](const auto&) { put_first(QStringLiteral("加粗"), QStringLiteral("是")); });
    take(italic, [&](const auto&) { put_first(QStringLiteral("倾斜"), QStringLiteral("是")); });
    static const QRegularExpression justify(QStringLiteral("两端对齐"), RE_OPTS);
    static const QRegularExpression center(QStringLiteral("居中(?:对齐|排列|书写|排)?"), RE_OPTS);
    static const QRegularExpression flush(QStringLiteral("(?:左)?顶格(?:书写|排列|写)?"), RE_OPTS);
    static const QRegularExpression left(QStringLiteral("左对齐|居左|靠左|顶左"), RE_OPTS);
    static const QRegularExpression right(QStringLiteral("右对齐|居右|靠右|顶右"), RE_OPTS);
    // The order of these calls decides, not the order in the text: if both 两端对齐 and 居中 occur, the
    // first of these steps wins.
    take(justify, [&](const auto&) { put_first(QStringLiteral("对齐方式"), QStringLiteral("两端对齐")); });
    take(center, [&](const auto&) { put_first(QStringLiteral("对齐方式"), QStringLiteral("居中")); });
    take(flush, [&](const auto&) {
        // Flush left: no first-line indent either.
        put_first(QStringLiteral("对齐方式"), QStringLiteral("左对齐"));
        // Indents were read further up, so an indent stated in the text itself keeps its value and
        // this 0 only fills the gap.
        put_first(QStringLiteral("首行缩进"), QStringLiteral("0字符"));
    });
    take(left, [&](const auto&) { put_first(QStringLiteral("对齐方式"), QStringLiteral("左对齐")); });
    take(right, [&](const auto&) { put_first(QStringLiteral("对齐方式"), QStringLiteral("右对齐")); });

    // Fonts: the first Chinese and the first Latin one.
    QString east, latin;
    // One expression per font name, compiled once.
    static const std::vector<QRegularExpression> font_res = [] {
        // Letter guards are used instead of \b, because with Unicode properties a Chinese
        // character is a word character too: there is no word boundary between 用 and Arial in
        // "用Arial字体". The entries stay in the order of NATURAL_FONTS, as the loop below uses one
        // index for both.
        std::vector<QRegularExpression> out;
        for (const auto& font : NATURAL_FONTS())
            out.emplace_back(QStringLiteral("(?<![A-Za-z])") + QRegularExpression::escape(font.first)
                                 + QStringLiteral("(?![A-Za-z])(?:\\s*字体|\\s*体)?"),
                             RE_OPTS);
        return out;
    }();
    for (qsizetype f = 0; f < NATURAL_FONTS().size(); ++f) {
        const QString& name = NATURAL_FONTS()[f].second;
        const QRegularExpression& re = font_res[size_t(f)];
        qsizetype first = -1;
        // Every mention is taken out, also when the slot is filled already, so that a further font
        // name is not reported as not understood.
        take(re, [&](const auto& m) {
            if (first < 0)
                first = m.capturedStart();
        });
        if (first < 0)
            continue;
        // The mapped name picks the slot, not the word in the text: 新罗马 is written in Chinese but
        // stands for Times New Roman and fills the Latin slot.
        bool ascii = true;
        for (QChar c : name)
            ascii = ascii && c.unicode() < 0x80;
        QString& slot = ascii ? latin : east;
        if (slot.isEmpty())
            slot = name;
    }
    if (!east.isEmpty() || !latin.isEmpty())
        out.insert(QStringLiteral("字体"), east.isEmpty() ? latin : (latin.isEmpty() ? east : east + QStringLiteral(" / ") + latin));

    // Sizes: the first size name (小四 before 四号 at one place), else a size in points.
    QString size_name;
    static const QRegularExpression size_word(
        QStringLiteral("(小初|小一|小二|小三|小四|小五|小六|初号|一号|二号|三号|四号|五号|六号|七号|八号)号?(?:字体|字)?"), RE_OPTS);
    // Each size name is cut out together with a 号 or 字 after it, and the first one in the text is
    // kept. In "小四号" the match starts at 小, so 四号 is not found in it.
    take(size_word, [&](const auto& m) {
        if (size_name.isEmpty())
            size_name = m.captured(1);
    });
    static const QRegularExpression points(QStringLiteral("(?:字号)?") + IS + N + QStringLiteral("\\s*(?:磅|pt|PT)(?:字)?"), RE_OPTS);
    // Comes last on purpose: the numbers in points that belong to line spacing, paragraph spacing
    // or indents are gone by now, so one that is left is a font size. A size name wins, so
    // "小四（12磅）" gives 小四.
    take(points, [&](const auto& m) {
        if (size_name.isEmpty())
            size_name = m.captured(1) + QStringLiteral("pt");
    });
    if (!size_name.isEmpty())
        out.insert(QStringLiteral("字号"), size_name);

    // The check for leftovers is only made for callers that ask for it; _apply_prose does not,
    // since running text is full of other words.
    if (!not_understood)
        return out;
    // What is left besides filler words and punctuation was not understood.
    static const QRegularExpression filler(
        QStringLiteral("占\\s*\\d+(?:\\.\\d+)?\\s*行|(?:不)?接排|单独(?:一行|成行|占行)|另起一?页|与(?:正文|内容|上文|下文)空一行|空一行|"
                       "字体|字号|中文|英文|西文|汉字|数字|字母|采用|使用|设置为|设为|设置|均为|都为|均|都|为|用|是|号|字|排|"
                       "[，,、；;。.：:=＝\\s（）()“”\"'／/\\-—～~]"),
        RE_OPTS);
    // Filler turns into spaces and the rest is split at them. From "黑体，三号，加框" the font and the
    // size are already gone, so only 加框 is reported.
    QString rest = t;
    rest.replace(filler, QStringLiteral(" "));
    for (const QString& piece : rest.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        not_understood->append(piece);
    return out;
}

// Finds the names of document parts in running text, from left to right. At each position the
// first name in table order wins, and the scan then jumps over the whole word, so the 节标题 inside
// 小节标题 is not found a second time. A name with an empty base is still returned: it ends the text
// of the label before it, and _apply_prose drops what follows it.
QList<TemplateRules::Label> TemplateRules::_labels(const QString& text)
{
    struct Name {
        const char* word;
        const char* base;
        Mode mode;
    };
    // Longer names first, so that 一级节标题 is not read as 节标题.
    static const Name names[] = {
        {"一级节标题", "heading.2", Mode::Separate}, {"二级节标题", "heading.3", Mode::Separate},
        {"三级节标题", "heading.4", Mode::Separate}, {"一级标题", "heading.1", Mode::Separate},
        {"二级标题", "heading.2", Mode::Separate},   {"三级标题", "heading.3", Mode::Separate},
        {"四级标题", "heading.4", Mode::Separate},   {"五级标题", "heading.5", Mode::Separate},
        {"章标题", "heading.1", Mode::Separate},     {"章名", "heading.1", Mode::Separate},
        {"小节标题", "heading.3", Mode::Separate},   {"节标题", "heading.2", Mode::Separate},
        {"图题注", "caption.figure", Mode::Value},   {"图标题", "caption.figure", Mode::Value},
        {"图题", "caption.figure", Mode::Value},     {"图名", "caption.figure", Mode::Value},
        {"图序", "caption.figure", Mode::Value},     {"图号", "caption.figure", Mode::Value},
        {"表题注", "caption.table", Mode::Value},    {"表标题", "caption.table", Mode::Value},
        {"表题", "caption.table", Mode::Value},      {"表名", "caption.table", Mode::Value},
        {"表序", "caption.table", Mode::Value},      {"表号", "caption.table", Mode::Value},
        {"正文", "body", Mode::Separate},            {"版芯", "body", Mode::Separate},
        {"页眉", "header", Mode::Combined},
        {"页脚", "footer", Mode::Combined},          {"页码", "footer", Mode::Combined},
        // Other parts of a thesis: what is written after them is about them.
        {"参考文献", "", Mode::Separate},            {"摘要", "", Mode::Separate},
        {"关键词", "", Mode::Separate},              {"致谢", "", Mode::Separate},
        {"附录", "", Mode::Separate},                {"封面", "", Mode::Separate},
        {"表格", "", Mode::Separate},                {"表中", "", Mode::Separate},
        {"图中", "", Mode::Separate},                {"公式", "", Mode::Separate},
        {"注释", "", Mode::Separate},                {"脚注", "", Mode::Separate},
        {"目录", "", Mode::Separate},                {"题目", "", Mode::Separate},
        {"Abstract", "", Mode::Separate},            {"ABSTRACT", "", Mode::Separate},
    };
    static const QString before_place = QStringLiteral("从自在至到入与按");
    static const QStringList after_place = {QStringLiteral("开始"), QStringLiteral("结束"), QStringLiteral("中"),
                                            QStringLiteral("之"), QStringLiteral("前"), QStringLiteral("后"),
                                            QStringLiteral("以"), QStringLiteral("部分开始"), QStringLiteral("的"),
                                            QStringLiteral("页"), QStringLiteral("空")};
    static const QStringList other_owner = {QStringLiteral("摘要"), QStringLiteral("附录"), QStringLiteral("致谢")};
    // The names as text, made once: a long paragraph is looked at from each
    // of its characters.
    static const std::vector<QString> words = [] {
        // Built in the order of names, because the index of a word here is also the index of its
        // entry there.
        std::vector<QString> out;
        for (const Name& n : names)
            out.push_back(QString::fromUtf8(n.word));
        return out;
    }();
    QList<Label> out;
    for (qsizetype i = 0; i < text.size();) {
        const Name* found = nullptr;
        const QStringView rest = QStringView(text).mid(i);
        for (size_t k = 0; k < words.size(); ++k) {
            if (rest.startsWith(words[k])) {
                found = &names[k];
                break;
            }
        }
        if (!found) {
            ++i;
            continue;
        }
        const QString& word = words[size_t(found - names)];
        const QStringView after = QStringView(text).mid(i + word.size());
        // A name that only marks a place gives no label: 正文 in "从正文开始" or "正文中" says where
        // something is, not how it looks. Such a name is not a border either, so the text of the
        // label before it runs on across it.
        bool place = i > 0 && before_place.contains(text.at(i - 1));
        for (const QString& a : after_place)
            place = place || after.startsWith(a);
        // In "摘要正文" the second word belongs to the first. Without this test a look meant for the
        // abstract would be applied to the body.
        for (const QString& owner : other_owner)
            place = place || (i >= owner.size() && QStringView(text).mid(i - owner.size(), owner.size()) == owner);
        if (!place)
            out.append({i, word.size(), QString::fromUtf8(found->base), found->mode});
        i += word.size();
    }
    return out;
}

// Gives the mode for a base that comes without a label, as the anchor of _apply_prose does. The
// page section is not covered: its base would come out as Separate.
TemplateRules::Mode TemplateRules::_mode_of(const QString& base)
{
    if (base.startsWith(QLatin1String("caption.")))
        return Mode::Value;
    if (base == QLatin1String("header") || base == QLatin1String("footer"))
        return Mode::Combined;
    if (base.startsWith(QLatin1String("cover.")))
        return Mode::Cover;
    return Mode::Separate;
}

// Lets the first statement win across all calls that share one claimed set. A claim joins base and
// item, such as "heading.1|字号", so a later text cannot change that size but can still add an
// alignment. Without a set every value is applied.
void TemplateRules::_apply_first_values(TemplateData& data, const QString& base, Mode mode,
                                        const QMap<QString, QString>& values, QSet<QString>* claimed)
{
    QMap<QString, QString> fresh;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QString claim = base + QLatin1Char('|') + it.key();
        if (claimed && claimed->contains(claim))
            continue;
        if (claimed)
            claimed->insert(claim);
        fresh.insert(it.key(), it.value());
    }
    // Nothing new means no call: for the combined modes _apply_rule_values would write the font
    // text again even with no values.
    if (!fresh.isEmpty()) {
        if (qEnvironmentVariableIsSet("QV_DEBUG_RULES"))
            qWarning("%s <- %s", qPrintable(base), qPrintable(QStringList(fresh.keys()).join(",") + " = " + QStringList(fresh.values()).join(",")));
        _apply_rule_values(data, base, mode, fresh);
    }
}

// Splits the text at its labels and reads each stretch by itself. What stands before the first
// label goes to anchor_base, the rest to the label in front of it. "一级标题黑体三号，正文宋体小四" has labels at
// 0 and 9, so heading.1 gets "黑体三号，" and body gets "宋体小四".
void TemplateRules::_apply_prose(TemplateData& data, const QString& text, const QString& anchor_base,
                                 QSet<QString>* claimed)
{
    const QList<Label> labels = _labels(text);
    auto apply = [&](const QString& base, Mode mode, qsizetype from, qsizetype to) {
        // An empty base marks a part whose look is not kept, or a text without an anchor. An empty
        // stretch arises when two labels touch, or when the text begins with one.
        if (base.isEmpty() || to <= from)
            return;
        const QMap<QString, QString> values = _natural_values(text.mid(from, to - from));
        // A requirement names a font, a size or a line spacing; a bare 居中
        // in a sentence says little.
        if (!values.contains(QStringLiteral("字体")) && !values.contains(QStringLiteral("字号"))
            && !values.contains(QStringLiteral("行距")))
            return;
        // Claims are made only here, after the test above, so a sentence that is passed over does
        // not block a real requirement further on.
        _apply_first_values(data, base, mode, values, claimed);
    };
    const qsizetype first = labels.isEmpty() ? text.size() : labels.front().at;
    apply(anchor_base, _mode_of(anchor_base), 0, first);
    for (qsizetype k = 0; k < labels.size(); ++k) {
        const Label& l = labels[k];
        const qsizetype end = k + 1 < labels.size() ? labels[k + 1].at : text.size();
        apply(l.base, l.mode, l.at + l.length, end);
    }
}

QString TemplateRules::_merged_font(const QString& stored, const QString& given) { return merged_font(stored, given); }

// Brings the word Bold in a font text into line with the separate weight flag: 是 adds a missing
// word, 否 removes one. An entry without a flag or without a font text stays as it is. It works on
// what both keys hold at the time, so rules applied later need another call.
void TemplateRules::_settle_weights(TemplateData& data)
{
    // The letter guards leave names alone in which Bold is part of a longer word, such as
    // SemiBold.
    static const QRegularExpression bold_word(QStringLiteral("\\s*(?<![A-Za-z])Bold(?![A-Za-z])"));
    // The keys follow the three shapes that _apply_rule_values writes: ".font" with ".bold", the
    // bare caption key with ".bold", and "_font" with "_bold" on the cover.
    const QList<std::pair<QString, QString>> pairs = [] {
        QList<std::pair<QString, QString>> p;
        for (const QString& base : {QStringLiteral("heading.1"), QStringLiteral("heading.2"), QStringLiteral("heading.3"),
                                    QStringLiteral("heading.4"), QStringLiteral("heading.5"), QStringLiteral("body"),
                                    QStringLiteral("toc"), QStringLiteral("header"), QStringLiteral("footer")})
            p.append({base + QStringLiteral(".font"), base + QStringLiteral(".bold")});
        for (const QString& base : {QStringLiteral("caption.figure"), QStringLiteral("caption.table"),
                                    QStringLiteral("caption.formula")})
            p.append({base, base + QStringLiteral(".bold")});
        for (const QString& base : {QStringLiteral("cover.title"), QStringLiteral("cover.subtitle")})
            p.append({base + QStringLiteral("_font"), base + QStringLiteral("_bold")});
        return p;
    }();
    for (const auto& [font_key, bold_key] : pairs) {
        const QString flag = data.value(bold_key).trimmed();
        if (flag.isEmpty() || !data.contains(font_key))
            continue;
        QString text = data.value(font_key);
        const bool has = bold_word.match(text).hasMatch();
        if (flag == QStringLiteral("是") && !has) {
            // "Bold" goes after the font name, before a size.
            static const QRegularExpression size(QStringLiteral("\\s*(?<![\\w.])\\d+(?:\\.\\d+)?pt$"), RE_OPTS);
            const auto m = size.match(text);
            // "黑体 16pt" splits at the space before 16pt and becomes "黑体 Bold 16pt". A text that
            // does not end in a point size gets the word at its end.
            const qsizetype at = m.hasMatch() ? m.capturedStart() : text.size();
            text = (text.left(at).trimmed() + QStringLiteral(" Bold ") + text.mid(at).trimmed()).trimmed();
        } else if (flag == QStringLiteral("否") && has) {
            text.replace(bold_word, QString());
            text = text.trimmed();
        } else {
            continue;
        }
        data.set(font_key, text);
    }
}

namespace {

// The requirements of a line: each a section name (a note in brackets may
// follow it) with what stands after its colon, up to the next section name
// and colon. None unless the line begins with one.
QList<std::pair<QString, QString>> requirements_of(const QString& line)
{
    // Cuts a line into pairs of name and text. "1. 一级标题：黑体，三号；正文：宋体" loses its number and gives
    // 一级标题 with "黑体，三号" and 正文 with 宋体.
    QString t = line;
    t.remove(LIST_NUMBER_RE());
    static const QRegularExpression head = [] {
        QStringList names = TemplateRules::SECTIONS().keys();
        std::sort(names.begin(), names.end(), [](const QString& x, const QString& y) { return x.size() > y.size(); });
        for (QString& n : names)
            n = QRegularExpression::escape(n);
        // A name counts only at the start or after a separator or space, and only with a colon
        // behind it. A 正文 in the middle of a sentence therefore does not cut the requirement
        // before it in two.
        return QRegularExpression(QStringLiteral("(?:^|(?<=[；;，,。\\s]))(") + names.join(QLatin1Char('|'))
                                      + QStringLiteral(")\\s*(?:[（(][^）)]{0,20}[）)])?\\s*[:：]"),
                                  RE_OPTS);
    }();
    QList<std::pair<QString, QString>> out;
    QList<QRegularExpressionMatch> heads;
    for (auto it = head.globalMatch(t); it.hasNext();)
        heads << it.next();
    // Text in front of the first name means the line is prose: "说明，正文：宋体" gives no requirement
    // here.
    if (heads.isEmpty() || !t.left(heads.front().capturedStart()).trimmed().isEmpty())
        return out;
    for (qsizetype k = 0; k < heads.size(); ++k) {
        const qsizetype end = k + 1 < heads.size() ? heads[k + 1].capturedStart() : t.size();
        QString rest = t.mid(heads[k].capturedEnd(), end - heads[k].capturedEnd()).trimmed();
        // The separator before the next name would otherwise stay at the end of this text, as the
        // ； does after 三号.
        while (!rest.isEmpty() && QStringLiteral("；;，,。").contains(rest.back()))
            rest.chop(1);
        out.append({heads[k].captured(1), rest.trimmed()});
    }
    return out;
}

}  // namespace

void TemplateRules::_apply_rule_lines(TemplateData& data, const QStringList& lines, QStringList* unrecognized)
{
    // The item names that may stand before a colon or equals sign within a requirement. Anything
    // else in that place is not taken as an item, and the piece goes on to the free reading.
    QSet<QString> known_items = {QStringLiteral("字体"), QStringLiteral("字号"), QStringLiteral("加粗")};
    for (const auto& [item, field] : FIELDS())
        known_items.insert(item);
    for (auto it = PAGE_ITEMS().constBegin(); it != PAGE_ITEMS().constEnd(); ++it)
        known_items.insert(it.key());
    static const QRegularExpression item_sep(QStringLiteral("[;；]"));
    static const QRegularExpression value_sep(QStringLiteral("[=＝:：]"));
    for (const QString& line : lines) {
        const QList<std::pair<QString, QString>> requirements = requirements_of(line);
        bool all_understood = !requirements.isEmpty();
        for (const auto& [name, rest] : requirements) {
            const Section section = SECTIONS().value(name);
            if (rest.isEmpty()) {
                all_understood = false;
                continue;
            }
            QMap<QString, QString> values;
            bool understood = true;
            // Each piece between semicolons is read by itself, so both styles may mix:
            // "正文：字体=宋体；小四" takes the font from the named item and the size from the free reading.
            for (const QString& raw : rest.split(item_sep)) {
                if (raw.trimmed().isEmpty())
                    continue;
                const qsizetype at = raw.indexOf(value_sep);
                const QString item = at < 0 ? QString() : raw.left(at).trimmed();
                if (at >= 0 && known_items.contains(item)) {
                    // A named item overwrites what is there already, whereas the free reading
                    // below only fills gaps. 字号=三号 therefore wins over a size in free words, on
                    // whichever side of it that stands.
                    values.insert(item, raw.mid(at + 1).trimmed());
                    continue;
                }
                // Margins are written straight to data here, not through values, and a page piece
                // does not reach _natural_values, where a number could be taken for something
                // else.
                if (section.mode == Mode::Page) {
                    // "页边距：上2.5cm 下2.5cm 左3cm 右2.5cm" has no separators.
                    if (!_apply_margin_phrases(data, raw))
                        understood = false;
                    continue;
                }
                // Requirements as a reader writes them: "黑体，三号，居中".
                QStringList left;
                const QMap<QString, QString> natural = _natural_values(raw, &left);
                // Words left over make the line not understood, but the values that were found are
                // still kept and applied.
                if (natural.isEmpty() || !left.isEmpty())
                    understood = false;
                for (auto it = natural.constBegin(); it != natural.constEnd(); ++it)
                    if (!values.contains(it.key()))
                        values.insert(it.key(), it.value());
            }
            all_understood = all_understood && understood;
            if (qEnvironmentVariableIsSet("QV_DEBUG_RULES"))
                qWarning("line %s <- %s", qPrintable(section.base), qPrintable(line));
            // No claims are kept for rule lines: a later line about the same section overwrites
            // the values of an earlier one.
            _apply_rule_values(data, section.base, section.mode, values);
        }
        // The whole line is reported, and only once, however many of its requirements failed.
        // Lines with no section name at the front are not reported here; _apply_rule_text looks at
        // those.
        if (!requirements.isEmpty() && !all_understood && unrecognized)
            unrecognized->append(line.trimmed());
    }
}

// ---- markdown table rows ----

void TemplateRules::_apply_markdown_table_rules(TemplateData& data, const QStringList& lines)
{
    static const QRegularExpression remark(QStringLiteral("[（(][^）)]*[）)]"), RE_OPTS);
    static const QRegularExpression both(QStringLiteral("段前/段后各\\s*([^\\s，,]+)"), RE_OPTS);
    static const QRegularExpression line_re(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s*倍行距"), RE_OPTS);
    // Names as they stand in the first column, with the sections each row fills. A row such as
    // 图/表题注 fills two.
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
    // Reads columns by position: name, font, size, alignment, weight mark and an optional note. "|
    // 一级标题 | 黑体 | 三号 | 居中 | ✅ | 段前/段后各0.5行 |" sets the font, size, alignment and weight of
    // heading.1, and 0.5行 before and after. The header and dash rows drop out because their first
    // cell is not in rows.
    for (const QString& raw : lines) {
        QString line = raw.trimmed();
        // The length test is for a lone bar, which both starts and ends with one.
        if (line.size() < 2 || !line.startsWith(QLatin1Char('|')) || !line.endsWith(QLatin1Char('|')))
            continue;
        while (line.startsWith(QLatin1Char('|')))
            line.remove(0, 1);
        while (line.endsWith(QLatin1Char('|')))
            line.chop(1);
        // Empty cells between bars are kept, so the columns after them do not move.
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
        // A cell with neither mark says nothing about weight, so no value is entered and the
        // stored weight stays.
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
            // Each section gets its own copy, so the change for headers and footers stays out of
            // the shared values.
            QMap<QString, QString> copy = values;
            // The alignment cell of this row may say more than one word, for instance one for each
            // part; only 居中 is kept of it.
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
    // A plainer reader than _natural_values, for the short text within brackets: it cuts nothing
    // out, reports nothing left over, and lets the earliest mention of a font and of a size win.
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
        // The earliest position decides, which also handles overlaps: in 小四号, 小四 is found at 0 and
        // 四号 at 1, so 小四 stays.
        const qsizetype at = text.indexOf(s);
        if (at >= 0 && (best < 0 || at < best)) {
            best = at;
            size = s;
        }
    }
    static const QRegularExpression points(QStringLiteral("\\d+(?:\\.\\d+)?pt"));
    const auto m = points.match(text);
    // A size in points wins only if it stands before the size name: "12pt（小四）" gives 12pt, "小四
    // 12pt" gives 小四.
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
    // _apply_combined_font uses only font, size and weight from the values, so centring has to be
    // stored separately.
    if (text.contains(QStringLiteral("居中")))
        data.set(base + QStringLiteral(".alignment"), QStringLiteral("居中"));
}

bool TemplateRules::_apply_margin_phrases(TemplateData& data, const QString& text)
{
    // A unit is required, so a bare number after 上 or 左 is not read as a margin. "上2.5cm 下2.5cm
    // 左3cm 右2.5cm" gives four matches, each stored with its unit; when a side occurs twice, the
    // later value stays.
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

// Looks for fixed phrases of a written description, one numbered step after another. The steps do
// not depend on each other, and a phrase that is absent leaves its keys alone. The lines where
// find succeeds go into matched_lines, so that _apply_rule_text does not report them.
void TemplateRules::_apply_description_rules(TemplateData& data, const QString& raw, QSet<int>* matched_lines)
{
    QString text = raw;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Takes out markdown emphasis, which could stand between a word and its colon. No line end is
    // removed, so line numbers still agree with split_lines.
    text.remove(QStringLiteral("**"));
    auto find = [&](const QString& pattern) {
        const QRegularExpression re(pattern, RE_LINES);
        // Only the first match in the whole text is used, so a second line of the same form has no
        // effect and is not marked.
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
        // "顶部：LOGO/名称（居中）" stores 顶部居中 as the logo position. The line is marked by find even if
        // the brackets say nothing of 居中, in which case no value is stored.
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
        // "正文每段首行缩进2字符，段前/段后0行，1.5倍行距" gives an indent of 2字符, 0行 both before and after, and
        // 1.5倍行距. All three parts have to be there in this order, or none is stored.
        data.set(QStringLiteral("body.indent"), m.captured(1));
        data.set(QStringLiteral("body.before"), m.captured(2));
        data.set(QStringLiteral("body.after"), m.captured(2));
        data.set(QStringLiteral("body.line_spacing"), m.captured(3) + QStringLiteral("倍行距"));
    }
    // 8. Header content.
    if (auto m = find(QStringLiteral("页眉\\s*") + colon + QStringLiteral("[^\\n]*?为\\s*([^（(\\n]*)[（(]([^）)\\n]*)[）)]"));
        m.hasMatch()) {
        // "页眉：内容为论文题目（宋体小五，居中）" gives 论文题目 as content, and the brackets go on as the style of the
        // header.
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
        // 居中 was matched outside the group and is put back with a full-width comma, so the stored
        // rule has one form whichever comma the text used. The four front-matter parts get the
        // same rule.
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
        // The optional start clause loses its spaces, so "从正文第 1 页开始" is stored as 从正文第1页开始,
        // whatever the spacing in the text.
        if (!m.captured(2).isEmpty())
            parts << m.captured(2).remove(QRegularExpression(QStringLiteral("\\s")));
        data.set(QStringLiteral("footer.body_page_rule"), parts.join(QStringLiteral("，")));
    }
    // Page margins and paper in prose: "页边距：上2.5cm …", "上边距2.5厘米", "纸张：A4".
    if (auto m = find(QStringLiteral("(?:页边距|[上下左右]边距)[^\\n]*")); m.hasMatch()) {
        // The search above only shows that margins are mentioned somewhere and yields a single
        // match. This expression goes through every such line, as the four margins may stand on
        // lines of their own.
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
    // Collects the quoted formats in the fixed order figure, table, formula. A kind without a
    // format leaves no gap in the joined text.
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
    // The three readers run one after the other on the same text and write to the same data. Where
    // two of them set one key, the later one decides: table rows over rule lines, description
    // phrases over both.
    const QStringList lines = split_lines(text);
    _apply_rule_lines(data, lines, unrecognized);
    _apply_markdown_table_rules(data, lines);
    QSet<int> matched;
    _apply_description_rules(data, text, &matched);
    // The check below is for callers that want free lines reported too; without it, unrecognized
    // holds only what _apply_rule_lines put there.
    if (!unrecognized || !report_free_lines)
        return;
    // Other lines of the form "名称：值" that no form understood.
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // Rule lines are left out because _apply_rule_lines has reported those it could not read,
        // and they would appear twice. Table rows and markdown headings are not of the form looked
        // for.
        if (line.isEmpty() || matched.contains(i) || line.startsWith(QLatin1Char('|')) || line.startsWith(QLatin1Char('#'))
            || _is_rule_line(line))
            continue;
        const qsizetype colon = first_colon(line);
        // The name before the colon may have 1 to 12 characters. A longer stretch is taken for a
        // sentence that happens to contain a colon, and a line with nothing after the colon for a
        // heading of what follows.
        if (colon <= 0 || colon > 12 || line.mid(colon + 1).trimmed().isEmpty())
            continue;
        unrecognized->append(line);
    }
}

}  // namespace quorvane
