#include "core/layout/page_layout.h"

#include "core/layout/pdf_pages.h"
#include "docx/namespaces.h"
#include "docx/package.h"
#include "docx/tree_walk.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cstring>

namespace quorvane::layout {

namespace {

bool is_w(const xmlNode* n, const char* local) { return docx::is_w_element(n, local); }

// Fields whose code names another file or program: laid out, they would
// read it.
const QRegularExpression& LINKING_FIELD_RE()
{
    static const QRegularExpression re(QStringLiteral("^\\s*(INCLUDEPICTURE|INCLUDETEXT|INCLUDE|LINK|DDE|DDEAUTO|IMPORT)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool is_hyperlink_type(const QString& type) { return type.endsWith(QLatin1String("/hyperlink")); }

// The paragraphs of the body in document order, with the section each
// belongs to: table cells and content controls are gone into, text boxes and
// drawings are not (their paragraphs stand where their anchor is). The
// sections are read here too, from the same walk: a section break inside a
// content control ends its section as any other.
struct BodyWalk {
    QHash<xmlNodePtr, int> section_of;      // paragraph → section index
    std::vector<xmlNodePtr> first_of;       // section → its first paragraph (or null)
    std::vector<docx::Element> sect_prs;    // section → its w:sectPr (empty for none)
};

BodyWalk walk_body(docx::Document& doc)
{
    BodyWalk out;
    int section = 0;
    out.first_of.push_back(nullptr);
    out.sect_prs.emplace_back();
    docx::walk_below(doc.body().node(), [&](xmlNodePtr n) {
        if (n->type != XML_ELEMENT_NODE)
            return docx::Walk::Over;
        if (is_w(n, "p")) {
            out.section_of.insert(n, section);
            if (!out.first_of[size_t(section)])
                out.first_of[size_t(section)] = n;
            if (const docx::Element sect = docx::Element(n).child("w:pPr").child("w:sectPr")) {
                out.sect_prs[size_t(section)] = sect;
                ++section;
                out.first_of.push_back(nullptr);
                out.sect_prs.emplace_back();
            }
            // A paragraph's own children hold no paragraph but in text boxes.
            return docx::Walk::Over;
        }
        if (is_w(n, "sectPr") || is_w(n, "tblPr") || is_w(n, "tblGrid") || is_w(n, "trPr") || is_w(n, "tcPr") ||
            is_w(n, "sdtPr") || is_w(n, "sdtEndPr"))
            return docx::Walk::Over;
        return docx::Walk::Into;
    });
    // The body's own w:sectPr is the last section's.
    if (const docx::Element last = doc.body().last_child(); last.is("w:sectPr"))
        out.sect_prs.back() = last;
    return out;
}

// The names of the bookmarks in the body, for picking names none of them has.
QSet<QString> bookmark_names(docx::Document& doc, int& largest_id)
{
    QSet<QString> names;
    largest_id = 0;
    docx::walk_below(doc.body().node(), [&](xmlNodePtr n) {
        if (n->type != XML_ELEMENT_NODE)
            return docx::Walk::Over;
        if (is_w(n, "bookmarkStart")) {
            const docx::Element e(n);
            names.insert(e.attr("w:name").toLower());
            largest_id = std::max(largest_id, e.attr_int("w:id", 0));
            return docx::Walk::Over;
        }
        return docx::Walk::Into;
    });
    return names;
}

// Temporary bookmarks for the layout: put in, saved with the copy, taken out.
class Marks {
public:
    Marks(docx::Document& doc) : doc_(doc)
    {
        const QSet<QString> taken = bookmark_names(doc, next_id_);
        // A prefix no bookmark of the document begins with (PDF destination
        // names keep letters and digits as they are).
        prefix_ = QStringLiteral("QvPlace");
        for (int n = 0;; ++n) {
            const QString p = n ? QStringLiteral("QvPlace%1x").arg(n) : prefix_;
            const QString lower = p.toLower();
            if (std::none_of(taken.begin(), taken.end(), [&](const QString& t) { return t.startsWith(lower); })) {
                prefix_ = p;
                break;
            }
        }
    }
    ~Marks() { clear(); }

    // Puts a mark at the start of paragraph `p`, or just before `e` inside one.
    QByteArray add(docx::Element at, const QString& tag)
    {
        const QString name = prefix_ + tag;
        docx::Element start, end;
        if (at.is("w:p")) {
            docx::Element ppr = at.child("w:pPr");
            if (ppr) {
                start = ppr.insert_new_after("w:bookmarkStart");
            } else {
                start = at.prepend_child("w:bookmarkStart");
            }
        } else {
            start = at.insert_new_before("w:bookmarkStart");
        }
        end = start.insert_new_after("w:bookmarkEnd");
        const int id = ++next_id_;
        start.set_attr("w:id", id);
        start.set_attr("w:name", name);
        end.set_attr("w:id", id);
        added_.push_back(start);
        added_.push_back(end);
        return name.toLatin1();
    }

    void clear()
    {
        for (docx::Element& e : added_)
            e.remove();
        added_.clear();
    }

private:
    docx::Document& doc_;
    QString prefix_;
    int next_id_ = 0;
    std::vector<docx::Element> added_;
};

struct SectionNumbering {
    bool restarts = false;
    int start = 1;
    QString format;
};

SectionNumbering numbering_of(const docx::Element& sect_pr)
{
    SectionNumbering n;
    const docx::Element type = sect_pr.child("w:pgNumType");
    n.format = type.attr("w:fmt");
    if (type.has_attr("w:start")) {
        n.restarts = true;
        n.start = type.attr_int("w:start", 1);
    }
    return n;
}

QString roman(int n, bool upper)
{
    if (n <= 0 || n >= 4000)
        return QString::number(n);
    static const std::pair<int, const char*> table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                        {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                        {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                        {1, "i"}};
    QString out;
    for (const auto& [value, letters] : table)
        while (n >= value) {
            out += QString::fromLatin1(letters);
            n -= value;
        }
    return upper ? out.toUpper() : out;
}

QString letters(int n, bool upper)
{
    if (n <= 0)
        return QString::number(n);
    // Word repeats the letter: 27 → "aa", 28 → "bb".
    const QChar c = QChar(u'a' + (n - 1) % 26);
    QString out(1 + (n - 1) / 26, c);
    return upper ? out.toUpper() : out;
}

// 一二三 … 十 … 九十九, 一百 …; `legal`: 壹贰叁 … 拾.
QString chinese(int n, bool legal)
{
    if (n <= 0 || n >= 100000)
        return QString::number(n);
    const QString digits = legal ? QStringLiteral("零壹贰叁肆伍陆柒捌玖") : QStringLiteral("〇一二三四五六七八九");
    const QString units = legal ? QStringLiteral("拾佰仟万") : QStringLiteral("十百千万");
    const QString zero = legal ? QStringLiteral("零") : QStringLiteral("零");
    QString out;
    int place = 0;
    bool pending_zero = false;
    QString body;
    for (int value = n; value > 0; value /= 10, ++place) {
        const int d = value % 10;
        if (d == 0) {
            if (!body.isEmpty())
                pending_zero = true;
            continue;
        }
        QString part = digits.at(d);
        if (place > 0)
            part += units.at(place - 1);
        if (pending_zero) {
            part += zero;
            pending_zero = false;
        }
        body.prepend(part);
    }
    // 一十 … 一十九 read 十 … 十九.
    if (!legal && n >= 10 && n < 20)
        body.remove(0, 1);
    return body;
}

}  // namespace

QString format_page_number(int n, const QString& format)
{
    if (format == QLatin1String("upperRoman"))
        return roman(n, true);
    if (format == QLatin1String("lowerRoman"))
        return roman(n, false);
    if (format == QLatin1String("upperLetter"))
        return letters(n, true);
    if (format == QLatin1String("lowerLetter"))
        return letters(n, false);
    if (format == QLatin1String("chineseCounting") || format == QLatin1String("chineseCountingThousand") ||
        format == QLatin1String("japaneseCounting") || format == QLatin1String("taiwaneseCounting") ||
        format == QLatin1String("taiwaneseCountingThousand") || format == QLatin1String("ideographTraditional"))
        return chinese(n, false);
    if (format == QLatin1String("chineseLegalSimplified") || format == QLatin1String("ideographLegalTraditional"))
        return chinese(n, true);
    if (format == QLatin1String("decimalFullWidth") || format == QLatin1String("decimalFullWidth2")) {
        QString out = QString::number(n);
        for (QChar& c : out)
            if (c.isDigit())
                c = QChar(0xFF10 + c.digitValue());
        return out;
    }
    if (format == QLatin1String("decimalZero") && n >= 0 && n < 10)
        return QStringLiteral("0") + QString::number(n);
    // "decimal", "numberInDash" (a contents shows the bare number) and the rest.
    return QString::number(n);
}

QByteArray self_contained_bytes(docx::Document& document)
{
    docx::Package& package = document.package();
    auto rels_to_cut = [&](docx::Package& pkg) {
        std::vector<docx::Element> out;
        for (const QString& name : pkg.part_names()) {
            if (!name.endsWith(QLatin1String(".rels")))
                continue;
            for (const docx::Element& r : pkg.xml_root(name).children("rel:Relationship"))
                if (r.attr("TargetMode").compare(QLatin1String("External"), Qt::CaseInsensitive) == 0 &&
                    !is_hyperlink_type(r.attr("Type")))
                    out.push_back(r);
        }
        return out;
    };
    auto fields_to_cut = [](docx::Document& doc) {
        std::vector<docx::Element> out;
        std::vector<docx::Element> roots = doc.header_footer_roots();
        roots.push_back(doc.body());
        for (const docx::Element& root : roots)
            docx::walk_below(root.node(), [&](xmlNodePtr n) {
                if (n->type != XML_ELEMENT_NODE)
                    return docx::Walk::Over;
                const docx::Element e(n);
                if (is_w(n, "instrText") && LINKING_FIELD_RE().match(e.text()).hasMatch())
                    out.push_back(e);
                else if (is_w(n, "fldSimple") && LINKING_FIELD_RE().match(e.attr("w:instr")).hasMatch())
                    out.push_back(e);
                return docx::Walk::Into;
            });
        return out;
    };
    // Word begins a file on page one whatever break its first section names;
    // LibreOffice takes an even-page break there for a blank page before it.
    auto first_break_to_cut = [](docx::Document& doc) {
        const std::vector<docx::Section> sections = doc.sections();
        docx::Element type = sections.empty() || !sections.front().sect_pr ? docx::Element() : sections.front().sect_pr.child("w:type");
        const QString kind = type ? type.attr("w:val") : QString();
        return kind == QLatin1String("evenPage") || kind == QLatin1String("oddPage") ? type : docx::Element();
    };
    QByteArray bytes = document.save_to_bytes();
    if (rels_to_cut(package).empty() && fields_to_cut(document).empty() && !first_break_to_cut(document))
        return bytes;
    // The changes go into a copy: the document itself keeps its links.
    std::unique_ptr<docx::Document> copy = docx::Document::from_bytes(bytes);
    for (docx::Element r : rels_to_cut(copy->package()))
        r.set_attr("Target", QStringLiteral("quorvane-unlinked"));
    for (docx::Element f : fields_to_cut(*copy)) {
        // The field keeps its result (what it showed), under a name no
        // program knows.
        if (f.is("w:instrText"))
            f.set_text(QStringLiteral(" QUORVANEUNLINKED "));
        else
            f.set_attr("w:instr", QStringLiteral(" QUORVANEUNLINKED "));
    }
    if (docx::Element type = first_break_to_cut(*copy))
        type.remove();
    return copy->save_to_bytes();
}

PageLayout lay_out_places(docx::Document& document, const std::vector<docx::Element>& places, const RunControl& control)
{
    PageLayout out;
    out.places.assign(places.size(), PagePlace());
    const BodyWalk body = walk_body(document);
    const std::vector<docx::Element>& sections = body.sect_prs;

    std::vector<QByteArray> place_names(places.size());
    std::vector<QByteArray> section_names(body.first_of.size());
    QByteArray bytes;
    {
        Marks marks(document);
        for (size_t i = 0; i < places.size(); ++i)
            if (places[i])
                place_names[i] = marks.add(places[i], QStringLiteral("P%1").arg(i));
        for (size_t s = 0; s < body.first_of.size(); ++s)
            if (body.first_of[s])
                section_names[s] = marks.add(docx::Element(body.first_of[s]), QStringLiteral("S%1").arg(s));
        bytes = self_contained_bytes(document);
        marks.clear();
    }

    const PdfRun run = docx_to_pdf(bytes, control, true);
    if (!run.ok) {
        out.cancelled = run.cancelled;
        out.message = run.message;
        return out;
    }
    QString why;
    const std::optional<PdfPages> pdf = read_pdf_pages(run.pdf, &why);
    if (!pdf) {
        out.message = QStringLiteral("无法读取 LibreOffice 输出的 PDF：") + why;
        return out;
    }
    out.ok = true;
    out.page_count = pdf->page_count;

    // The page each section begins on, and the number it shows there.
    struct Base {
        bool known = false;
        int physical = 0;
        int number = 1;
    };
    std::vector<Base> bases(sections.size());
    Base running{true, 0, 1};
    for (size_t s = 0; s < sections.size(); ++s) {
        const SectionNumbering numbering = numbering_of(sections[s]);
        const int first = s < section_names.size() ? pdf->destinations.value(section_names[s], -1) : -1;
        // LibreOffice lays a continuous section break out as a section
        // inside the page style running on: its numbering does not restart.
        const bool continuous = sections[s].child("w:type").attr("w:val") == QLatin1String("continuous");
        if (numbering.restarts && !(continuous && s > 0))
            running = first >= 0 ? Base{true, first, numbering.start} : Base{false, 0, numbering.start};
        bases[s] = running;
    }
    for (size_t i = 0; i < places.size(); ++i) {
        if (place_names[i].isEmpty())
            continue;
        const int page = pdf->destinations.value(place_names[i], -1);
        if (page < 0)
            continue;
        PagePlace& place = out.places[i];
        place.physical = page;
        docx::Element p = places[i].is("w:p") ? places[i] : places[i].ancestor("w:p");
        // A bookmark between paragraphs belongs to the paragraph after it.
        for (docx::Element next = places[i]; !p && next; next = next.next()) {
            if (next.is("w:p")) {
                p = next;
            } else if (!next.is("w:bookmarkStart") && !next.is("w:bookmarkEnd")) {
                const std::vector<docx::Element> inner = next.descendants("w:p");
                if (!inner.empty())
                    p = inner.front();
            }
        }
        const int s = body.section_of.value(p.node(), -1);
        if (s < 0 || s >= int(sections.size()) || !bases[size_t(s)].known)
            continue;
        const Base& base = bases[size_t(s)];
        place.shown = format_page_number(base.number + (page - base.physical),
                                         numbering_of(sections[size_t(s)]).format);
    }
    return out;
}

}  // namespace quorvane::layout
