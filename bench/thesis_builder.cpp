/*
 * Builds a complete .docx in memory: a synthetic Chinese thesis whose random text and table
 * figures come from one seeded generator. Small helpers return ready WordprocessingML fragments;
 * the builder joins them into the body string, then makes the styles, headers, footers and
 * relationships and hands all parts to the zip writer. Chapter titles are drawn before the body
 * because the contents list them ahead of the chapters. Relationship ids, bookmark names and style
 * ids are typed separately where they are used and where they are defined, so both ends have to
 * change together.
 */
#include "thesis_builder.h"

#include "docx/package.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <random>

namespace bench {

namespace {

const char* const NS =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";

const char* const NUMERALS[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};

// Valid for 1 to 99; the table is indexed with n - 1, so 0 would read before it. 7 gives 七, 12
// gives 十二 without a leading 一, 20 gives 二十 without a ones digit, and 35 gives 三十五. The builder
// asks for at most 40.
QString chapter_numeral(int n)
{
    if (n <= 10)
        return QString::fromUtf8(NUMERALS[n - 1]);
    if (n < 20)
        return QStringLiteral("十") + QString::fromUtf8(NUMERALS[n - 11]);
    const int tens = n / 10, ones = n % 10;
    return QString::fromUtf8(NUMERALS[tens - 1]) + QStringLiteral("十") + (ones ? QString::fromUtf8(NUMERALS[ones - 1]) : QString());
}

QString esc(const QString& s) { return s.toHtmlEscaped(); }

// Word writes revision ids on every paragraph and run, and run properties
// (an East Asian font hint and a size) on most runs; so does this generator.
const char* const RSID = "00A1B2C3";

// A non-empty rpr replaces the default size rather than adding to it; the font hint stays. All
// three values go in by one arg call, which replaces in a single pass, so a percent sign and digit
// inside the text are not taken for a placeholder.
QString run(const QString& text, const QString& rpr = {})
{
    return QStringLiteral("<w:r w:rsidRPr=\"%3\"><w:rPr><w:rFonts w:hint=\"eastAsia\"/>%1</w:rPr>"
                          "<w:t xml:space=\"preserve\">%2</w:t></w:r>")
        .arg(rpr.isEmpty() ? QStringLiteral("<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>") : rpr, esc(text),
             QLatin1String(RSID));
}

// content is finished markup, not text, and is not escaped here: runs, a hyperlink, a drawing or
// nothing. An empty ppr leaves out w:pPr altogether, so para(QString()) is a bare empty paragraph.
QString para(const QString& content, const QString& ppr = {})
{
    return QStringLiteral("<w:p w:rsidR=\"%3\" w:rsidRDefault=\"%3\" w:rsidP=\"%3\">%1%2</w:p>")
        .arg(ppr.isEmpty() ? QString() : QStringLiteral("<w:pPr>%1</w:pPr>").arg(ppr), content, QLatin1String(RSID));
}

// A paragraph of the text shape: one run of plain text.
QString plain_para(const QString& text, const QString& ppr = {})
{
    return QStringLiteral("<w:p>%1<w:r><w:t>%2</w:t></w:r></w:p>")
        .arg(ppr.isEmpty() ? QString() : QStringLiteral("<w:pPr>%1</w:pPr>").arg(ppr), esc(text));
}

// WordprocessingML stores the properties of a section at its end: inside the last paragraph's
// w:pPr for earlier sections, directly under w:body for the final one. Hence the wrapping empty
// paragraph unless last is set. n selects the relationships rIdHn and rIdFn, which the builder
// defines for 1 to 3.
QString sect(int n, bool last)
{
    const QString s = QStringLiteral("<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH%1\"/>"
                                     "<w:footerReference w:type=\"default\" r:id=\"rIdF%1\"/>"
                                     "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                                     "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" "
                                     "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>")
                          .arg(n);
    return last ? s : para(QString(), s);
}

// Source of the random words and numbers. They are all drawn from one engine, so adding, removing
// or moving a draw changes what follows it in the document for the same seed.
class Text {
public:
    explicit Text(unsigned seed) : rng_(seed) {}

    // The target is a floor, not a limit: the loop stops once it is reached, then a full stop is
    // added. A target of 5 reached by words alone takes three of two characters and ends at 7. One
    // turn adds between 2 and 19 characters, so a result can exceed its target by up to 19.
    QString sentence_body(int min_chars, int max_chars)
    {
        static const QStringList words = {
            "本文", "研究", "方法", "系统", "数据", "模型", "实验", "结果", "分析", "设计", "实现", "性能",
            "算法", "网络", "特征", "训练", "测试", "提出", "基于", "改进", "框架", "结构", "优化", "评估",
            "样本", "精度", "效率", "机制", "参数", "理论", "应用", "问题", "目标", "过程", "学习", "深度"};
        static const QStringList punct = {"，", "，", "，", "。", "；", "、", "：", "（如图所示）", "“", "”"};
        std::uniform_int_distribution<int> len(min_chars, max_chars);
        const int target = len(rng_);
        QString out;
        std::uniform_int_distribution<int> w(0, int(words.size()) - 1), p(0, int(punct.size()) - 1), chance(0, 5);
        while (out.size() < target) {
            out += words[w(rng_)];
            // Two separate draws, not one compared twice: a word can be followed by punctuation,
            // by the Latin word, by both or by neither.
            if (chance(rng_) == 0)
                out += punct[p(rng_)];
            if (chance(rng_) == 1)
                out += QStringLiteral("Transformer");
        }
        return out + QStringLiteral("。");
    }

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

private:
    std::mt19937 rng_;
};

// id has to differ for each picture in the document, and the caller counts it up. The image itself
// is shared: each drawing embeds rIdImg, the single PNG in the package.
QString drawing(int id)
{
    return QStringLiteral(
               "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
               "<wp:extent cx=\"1905000\" cy=\"1270000\"/><wp:docPr id=\"%1\" name=\"图片 %1\"/>"
               "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"%1\" name=\"image1.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
               "<pic:blipFill><a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
               "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1905000\" cy=\"1270000\"/></a:xfrm>"
               "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
               "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>")
        .arg(id);
}

// A header and four data rows over a grid of four columns, with both vertical and horizontal
// merging. Rows 0 and 1 share the first column through vMerge; row 3 has three cells, the second
// spanning two columns, so it still covers all four.
QString table(Text& t)
{
    // A table cell must hold at least one paragraph, so even the merged, empty one gets it. The
    // extra properties follow tcW because the schema fixes that order.
    auto cell = [](const QString& text, const QString& tcpr = {}) {
        return QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/>%1</w:tcPr>%2</w:tc>")
            .arg(tcpr, para(run(text)));
    };
    QString rows = QStringLiteral("<w:tr>") + cell("方法") + cell("精度") + cell("召回率") + cell("耗时") + QStringLiteral("</w:tr>");
    for (int r = 0; r < 4; ++r) {
        rows += QStringLiteral("<w:tr>");
        if (r == 0)
            rows += cell(QStringLiteral("基线"), QStringLiteral("<w:vMerge w:val=\"restart\"/>"));
        else if (r == 1)
            rows += cell(QString(), QStringLiteral("<w:vMerge/>"));
        else
            rows += cell(QStringLiteral("方法%1").arg(r));
        if (r == 3)
            rows += cell(QStringLiteral("%1.%2").arg(t.pick(80, 99)).arg(t.pick(0, 9)), QStringLiteral("<w:gridSpan w:val=\"2\"/>"));
        else
            rows += cell(QStringLiteral("%1.%2").arg(t.pick(80, 99)).arg(t.pick(0, 9))) +
                    cell(QStringLiteral("%1.%2").arg(t.pick(60, 99)).arg(t.pick(0, 9)));
        rows += cell(QStringLiteral("%1ms").arg(t.pick(5, 500))) + QStringLiteral("</w:tr>");
    }
    return QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"8000\" w:type=\"dxa\"/></w:tblPr>"
                          "<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/>"
                          "<w:gridCol w:w=\"2000\"/></w:tblGrid>%1</w:tbl>")
        .arg(rows);
}

struct Heading {
    int level;
    QString text;
};

}  // namespace

QByteArray build_thesis(int body_paragraphs, TocKind toc, unsigned seed, BodyShape shape)
{
    Text t(seed);
    const bool plain = shape == BodyShape::Text;
    // A line of the body: as Word writes it, or typed plainly.
    auto line = [&](const QString& text, const QString& ppr = {}) {
        // Used for section titles, captions and formula lines. The cover, abstract, contents,
        // chapter titles and table cells call para directly and so are written the same way in
        // both shapes.
        return plain ? plain_para(text, ppr) : para(run(text), ppr);
    };
    // Plan the headings first: the table of contents lists them.
    const int chapters = std::max(3, std::min(40, body_paragraphs / 120));
    // One chapter for each 120 paragraphs, held between 3 and 40: 200 gives 3 chapters of 66, 1000
    // gives 8 of 125, 6000 gives 40 of 150. The max keeps the share at one or more when there are
    // fewer paragraphs than chapters.
    const int per_chapter = std::max(1, body_paragraphs / chapters);
    std::vector<Heading> plan;
    std::vector<std::vector<int>> split(size_t(chapters));  // paragraphs per chapter
    // sentence_body ends with a full stop, which chopped(1) removes to make a title. The same
    // string goes into the contents and the chapter heading, so the two match.
    for (int c = 1; c <= chapters; ++c)
        plan.push_back({1, QStringLiteral("第%1章 %2").arg(chapter_numeral(c), t.sentence_body(4, 8).chopped(1))});

    QString body;
    // Cover.
    body += para(run("大连某大学", "<w:sz w:val=\"32\"/>"), "<w:jc w:val=\"center\"/>");
    body += para(run("硕士学位论文", "<w:b/><w:sz w:val=\"52\"/>"), "<w:jc w:val=\"center\"/>");
    body += para(run("基于深度学习的中文文档版式自动识别与规范化研究", "<w:b/><w:sz w:val=\"36\"/>"), "<w:jc w:val=\"center\"/>");
    body += para(run("学院：计算机科学与工程学院"));
    body += para(run("专业：计算机科学与技术"));
    body += para(run("日期：2026年5月"));
    body += para(QStringLiteral("<w:r><w:br w:type=\"page\"/></w:r>"));
    body += sect(1, false);

    // Abstract and table of contents.
    body += para(run("摘  要", "<w:b/><w:sz w:val=\"32\"/>"), "<w:jc w:val=\"center\"/>");
    for (int i = 0; i < 3; ++i)
        body += para(run(t.sentence_body(150, 300)), "<w:ind w:firstLine=\"480\"/>");
    body += para(run("关键词：深度学习；版式识别；文档规范化"));
    body += para(QStringLiteral("<w:r><w:br w:type=\"page\"/></w:r>"));
    body += para(run("目  录", "<w:b/><w:sz w:val=\"32\"/>"), "<w:jc w:val=\"center\"/>");
    // The field characters have to balance: this paragraph opens the TOC field and starts its
    // result, the entries written by the loop are that stored result, and the paragraph after the
    // loop ends it. Without the end the field would run on into the chapters.
    if (toc == TocKind::Field) {
        body += para(QStringLiteral("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                                    "<w:r><w:instrText xml:space=\"preserve\"> TOC \\o \"1-3\" \\h \\z \\u </w:instrText></w:r>"
                                    "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"),
                     "<w:pStyle w:val=\"TOC1\"/>");
    }
    for (size_t i = 0; i < plan.size(); ++i) {
        // Invented numbers, not the pages the chapters land on: 1, 11, 21 and so on.
        const QString page = QString::number(int(i) * 10 + 1);
        if (toc == TocKind::Styled) {
            body += para(run(plan[i].text) + QStringLiteral("<w:r><w:tab/></w:r>") + run(page),
                         "<w:pStyle w:val=\"TOC1\"/><w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"8296\"/></w:tabs>");
            body += para(run(QStringLiteral("%1.1 研究背景").arg(i + 1)) + QStringLiteral("<w:r><w:tab/></w:r>") + run(page),
                         "<w:pStyle w:val=\"TOC2\"/><w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"8296\"/></w:tabs>");
        } else {
            // The link and the PAGEREF both name bookmark _Toc followed by 1000 + i. The chapter
            // loop counts c from 1 and writes 999 + c, so entry i = 2 and chapter 3 meet at
            // _Toc1002.
            body += para(QStringLiteral("<w:hyperlink w:anchor=\"_Toc%1\" w:history=\"1\">%2<w:r><w:tab/></w:r>"
                                        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                                        "<w:r><w:instrText xml:space=\"preserve\"> PAGEREF _Toc%1 \\h </w:instrText></w:r>"
                                        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>%3"
                                        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:hyperlink>")
                             .arg(1000 + int(i))
                             .arg(run(plan[i].text), run(page)),
                         "<w:pStyle w:val=\"TOC1\"/><w:tabs><w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"8296\"/></w:tabs>");
        }
    }
    if (toc == TocKind::Field)
        body += para(QStringLiteral("<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"));
    body += sect(2, false);

    // Chapters.
    int written = 0, drawing_id = 1;
    for (int c = 1; c <= chapters; ++c) {
        const QString bookmark = QStringLiteral("<w:bookmarkStart w:id=\"%1\" w:name=\"_Toc%2\"/>").arg(c).arg(999 + c);
        // Chapter titles carry the Heading1 style in both shapes. The section titles below get no
        // style, so their typed numbers are what marks them as headings.
        body += para(bookmark + run(plan[size_t(c - 1)].text) + QStringLiteral("<w:bookmarkEnd w:id=\"%1\"/>").arg(c),
                     "<w:pStyle w:val=\"Heading1\"/><w:pageBreakBefore/>");
        int section = 0, sub = 0, figure = 0, table_no = 0, formula = 0;
        // The last chapter takes what the division left over: 200 paragraphs make 66, 66 and 68.
        const int count = c == chapters ? body_paragraphs - written : per_chapter;
        for (int i = 0; i < count; ++i, ++written) {
            // A section starts at i = 0, 24, 48 and a subsection at the other multiples of 8, so
            // the titles run 1.1, 1.1.1 at 8, 1.1.2 at 16, 1.2 at 24. The section test must come
            // first, since multiples of 24 are multiples of 8 as well.
            if (i % 24 == 0) {
                ++section;
                sub = 0;
                body += line(QStringLiteral("%1.%2 %3").arg(c).arg(section).arg(t.sentence_body(4, 10).chopped(1)));
            } else if (i % 8 == 0) {
                ++sub;
                body += line(QStringLiteral("%1.%2.%3 %4").arg(c).arg(section).arg(sub).arg(t.sentence_body(4, 10).chopped(1)));
            }
            if (plain)
                body += plain_para(t.sentence_body(65, 155), QStringLiteral("<w:ind w:firstLine=\"480\"/>"));
            else
                body += para(run(t.sentence_body(80, 300)), "<w:ind w:firstLine=\"480\"/><w:spacing w:line=\"360\" w:lineRule=\"auto\"/>");
            // The intervals from here on count paragraphs of the chapter and overlap at times. A
            // chapter of 125 has pictures at 10, 40, 70 and 100, tables at 20, 70 and 120, formula
            // lines at 40 and 100, blank lines at 5, 50 and 95, and a page break at 50.
            if (i % 30 == 10) {
                body += para(drawing(drawing_id++), "<w:jc w:val=\"center\"/>");
                // Figures are captioned below, tables above. drawing_id runs on through the
                // document, but the caption number restarts in each chapter.
                body += line(QStringLiteral("图%1-%2  %3").arg(c).arg(++figure).arg(t.sentence_body(4, 10).chopped(1)));
            }
            if (i % 50 == 20) {
                body += line(QStringLiteral("表%1-%2  %3").arg(c).arg(++table_no).arg(t.sentence_body(4, 10).chopped(1)));
                body += table(t);
            }
            if (i % 60 == 40)
                body += line(QStringLiteral("公式%1-%2  损失函数").arg(c).arg(++formula));
            if (i % 45 == 5)
                body += para(QString());  // a blank line
            if (i % 97 == 50)
                body += para(QStringLiteral("<w:r><w:br w:type=\"page\"/></w:r>"));  // a stray page break
        }
    }
    body += para(run("参考文献", "<w:b/>"));
    body += sect(3, true);

    const QByteArray document = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                               "<w:document %1><w:body>%2</w:body></w:document>")
                                    .arg(QLatin1String(NS), body)
                                    .toUtf8();

    QString styles = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                                    "<w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr></w:style>");
    // Each pass defines one heading and one contents style of the same level. Outline levels count
    // from 0, so Heading1 gets 0 and Heading3 gets 2.
    for (int i = 1; i <= 3; ++i)
        styles += QStringLiteral("<w:style w:type=\"paragraph\" w:styleId=\"Heading%1\"><w:name w:val=\"heading %1\"/>"
                                 "<w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"%2\"/></w:pPr></w:style>"
                                 "<w:style w:type=\"paragraph\" w:styleId=\"TOC%1\"><w:name w:val=\"toc %1\"/>"
                                 "<w:basedOn w:val=\"Normal\"/></w:style>")
                      .arg(i)
                      .arg(i - 1);
    styles += QStringLiteral("</w:styles>");

    auto hf = [](const char* root, const QString& text) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                              "<w:%1 %2><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>%3</w:p></w:%1>")
            .arg(QLatin1String(root), QLatin1String(NS), run(text))
            .toUtf8();
    };
    QString rels = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                  "<Relationship Id=\"rIdStyles\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
                                  "<Relationship Id=\"rIdImg\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/image1.png\"/>");
    QString overrides;
    QList<QPair<QString, QByteArray>> parts;
    // One header and one footer for each of the three sect calls. A part needs three entries that
    // agree on its name: the relationship, the content type override and the zip entry itself. A
    // fourth section means raising this bound and adding a header text.
    for (int n = 1; n <= 3; ++n) {
        rels += QStringLiteral("<Relationship Id=\"rIdH%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" Target=\"header%1.xml\"/>"
                               "<Relationship Id=\"rIdF%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" Target=\"footer%1.xml\"/>")
                    .arg(n);
        overrides += QStringLiteral("<Override PartName=\"/word/header%1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
                                    "<Override PartName=\"/word/footer%1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>")
                         .arg(n);
        static const char* const headers[] = {"封面", "摘要与目录", "硕士学位论文"};
        parts.append({QStringLiteral("word/header%1.xml").arg(n), hf("hdr", QString::fromUtf8(headers[n - 1]))});
        parts.append({QStringLiteral("word/footer%1.xml").arg(n), hf("ftr", QStringLiteral("第 %1 部分").arg(n))});
    }
    rels += QStringLiteral("</Relationships>");

    // A 2×2 PNG.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00,
        0x16, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x64, 0x60, 0xF8, 0xCF, 0xC0, 0xC0, 0xC0, 0xF0, 0x9F, 0x81,
        0x81, 0x81, 0x01, 0x00, 0x0E, 0x0B, 0x02, 0xFE, 0x8D, 0x0C, 0x6C, 0x43, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
        0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

    // The generic xml default would make these parts plain application/xml, so each
    // WordprocessingML part is given its own type by an Override.
    QList<QPair<QString, QByteArray>> entries = {
        {"[Content_Types].xml",
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                        "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                        "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
                        "%1</Types>")
             .arg(overrides)
             .toUtf8()},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
         "</Relationships>"},
        {"word/document.xml", document},
        {"word/_rels/document.xml.rels", rels.toUtf8()},
        {"word/styles.xml", styles.toUtf8()},
        {"word/media/image1.png", QByteArray(reinterpret_cast<const char*>(png), sizeof(png))},
    };
    entries.append(parts);
    return docx::Package::write_zip(entries);
}

}  // namespace bench
