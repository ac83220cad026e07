// Template apply over copies of the real theses: a written-rules template
// and a thesis sampled as template, each applied to every other thesis.
#include "common/doc_builder.h"
#include "core/recognition/document_map.h"
#include "core/template/template_apply.h"
#include "core/template/template_check.h"
#include "core/template/template_data.h"
#include "core/template/template_kinds.h"
#include "core/template/template_values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace quorvane;
using docx::Element;
using docx::Paragraph;

namespace {

// Tags and attributes of an element and everything below it.
QString signature(const Element& e)
{
    // An empty element ends the recursion with an empty string.
    if (e.empty())
        return {};
    QString out = e.tag() + QLatin1Char('[');
    // Attributes are taken in document order and by local name, without the prefix: w:val="center"
    // adds "val=center ". Two elements that differ just in the order of their attributes therefore
    // get different signatures.
    for (xmlAttrPtr a = e.node()->properties; a; a = a->next) {
        // libxml2 hands back an allocated copy, which has to be released with xmlFree once it has
        // been appended.
        xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
        out += QString::fromUtf8(reinterpret_cast<const char*>(a->name)) + QLatin1Char('=')
               + QString::fromUtf8(reinterpret_cast<const char*>(v)) + QLatin1Char(' ');
        xmlFree(v);
    }
    for (const Element& c : e.children())
        if (!c.is("w:sectPr"))  // section properties belong to the header/footer step
            out += signature(c);
    // Text is taken from w:t elements alone. Text held by other elements does not enter the
    // signature, though their tags and attributes do.
    if (e.is("w:t"))
        out += e.text();
    return out + QLatin1Char(']');
}

QMap<int, QString> contents_signatures(docx::Document& doc)
{
    // Keyed by paragraph index, so that the maps of a document before and after an apply can be
    // compared entry by entry. This holds as long as the apply neither adds nor removes
    // paragraphs, which the test checks on its own.
    QMap<int, QString> out;
    for (int i : TemplateReader::_contents_paragraphs(doc))
        out.insert(i, signature(doc.paragraphs()[static_cast<size_t>(i)]));
    return out;
}

QString first_text_run_attr(const Paragraph& p, std::string_view child, std::string_view attr)
{
    // Runs of blank text are passed over, since their formatting is not seen on the page. The
    // value comes from the properties of the run itself, not from its style, so a caller that
    // expects a value here expects it written directly on the run. Without any visible text the
    // result is empty.
    for (const docx::Run& r : p.text_runs())
        if (!r.text().trimmed().isEmpty())
            return r.properties().child(child).attr(attr);
    return {};
}

// The test below repeats these values in the units of the file format, so change both together.
// Sizes are in half points: 三号 is 16 pt or "32", 四号 is "28", 小四 is "24", 小五 is "18". A fixed line
// of 20 pt is 400 twentieths. There is no line for the contents, and the test relies on that when
// it expects contents entries to stay untouched.
const char* RULES = "一级标题：字体=黑体；字号=三号；加粗=是；对齐=居中；段前距=24pt；段后距=18pt\n"
                    "二级标题：字体=黑体；字号=四号；对齐=左对齐\n"
                    "三级标题：字体=黑体；字号=小四\n"
                    "正文：字体=宋体；字号=小四；行距=固定值20磅；首行缩进=2字符\n"
                    "图题注：字体=楷体；字号=五号；对齐=居中\n"
                    "表题注：字体=楷体；字号=五号\n"
                    "页眉：字体=楷体；字号=小五；内容=某大学硕士学位论文\n"
                    "页脚：字体=宋体；字号=小五；页码格式=阿拉伯数字\n";

}  // namespace

TEST(TemplateCorpus, TemplatesCarryOverToEveryThesis)
{
    const QStringList files = fixtures::corpus_files(QStringLiteral("zh"));
    if (files.isEmpty())
        GTEST_SKIP() << "corpus folder zh is absent";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());

    const QString rules_path = tmp.filePath(QStringLiteral("rules.txt"));
    {
        QFile f(rules_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(RULES);
    }
    // The first thesis serves as the sampled template, from a copy, so that the corpus file itself
    // is not opened as one.
    const QString sample_path = tmp.filePath(QStringLiteral("sample_template.docx"));
    ASSERT_TRUE(QFile::copy(files.first(), sample_path));

    // Pairs of output and source, collected over both rounds and checked in one go after the
    // loops.
    QList<QPair<QString, QString>> checks;
    QStringList outputs;
    for (const QString& template_path : {rules_path, sample_path}) {
        SCOPED_TRACE(template_path.toStdString());
        const TemplateReadResult read = TemplateReader::read_template(template_path);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        ASSERT_TRUE(read.effective);
        const TemplateData& data = read.data;
        const bool rules = template_path == rules_path;
        for (const QString& source : files) {
            // In the sampled round the first thesis is the template, so it is not also used as a
            // target. With written rules it is a target like the others.
            if (!rules && source == files.first())
                continue;
            SCOPED_TRACE(source.toStdString());
            const QString target = tmp.filePath(QFileInfo(source).fileName());
            // QFile::copy does not overwrite, and the second round meets the targets left by the
            // first. Without this line the copy would fail there.
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy(source, target));
            // The suffix keeps the results of the two rounds apart, since both sets must still be
            // on disk for the checks at the end.
            const QString out = tmp.filePath(QFileInfo(source).completeBaseName()
                                             + (rules ? QStringLiteral("_rules.docx") : QStringLiteral("_sampled.docx")));
            // Opened before the apply, so it holds the untouched state. The contents signatures,
            // the recognition and the paragraph count below all come from it.
            std::unique_ptr<docx::Document> before = docx::Document::open(target);
            const QMap<int, QString> contents_before = contents_signatures(*before);

            const TemplateApplyResult r = TemplateApplier::_create_formatted_document(data, target, out);
            ASSERT_TRUE(r.ok) << r.message.toStdString();
            // Recognition runs on the untouched document, so the expectations do not depend on
            // what the apply wrote. Its paragraph indices are used on the result further down,
            // which is valid because the paragraph count must stay the same.
            const TemplateRecognition recognised = TemplateReader::_recognise(*before);
            // One corpus file holds nothing but two cover pages: laid out by
            // hand, they get no heading, body text, header or page number.
            const bool covers_only = quorvane::DocumentMap::build(*before).hand_laid_only();
            // Holds both ways: a thesis with real pages must get headings, and one with nothing
            // but covers must get none.
            EXPECT_EQ(r.counts.headings > 0, !covers_only);
            // A short document may have no paragraph that counts as body text, so body text is
            // demanded from more than 100 paragraphs on.
            if (before->paragraphs().size() > 100) {
                EXPECT_GT(r.counts.body, 0);
            }
            EXPECT_EQ(r.counts.header_footer > 0, !covers_only);
            outputs << out;
            checks.append({out, source});

            std::unique_ptr<docx::Document> after = docx::Document::open(out);
            EXPECT_EQ(after->paragraphs().size(), before->paragraphs().size());
            const QMap<int, QString> contents_after = contents_signatures(*after);
            EXPECT_EQ(contents_after.keys(), contents_before.keys());
            // The rules give no contents values: its entries stay as they
            // are. A sampled thesis gives some: only their text stays.
            for (auto it = contents_before.constBegin(); it != contents_before.constEnd(); ++it)
                EXPECT_TRUE(rules ? contents_after.value(it.key()) == it.value()
                                  : after->paragraphs()[static_cast<size_t>(it.key())].text()
                                        == before->paragraphs()[static_cast<size_t>(it.key())].text())
                    << "contents paragraph " << it.key() << " changed: "
                    << after->paragraphs()[static_cast<size_t>(it.key())].text().toStdString();
            // What follows compares with fixed values from RULES. The values of a sampled thesis
            // are not known here, and a document of covers alone gets no formatting to look at.
            if (!rules || covers_only)
                continue;

            // Headings of the first two levels and figure captions, as the
            // document map recognised them in the target, carry the rules'
            // sizes and fonts.
            for (const auto& [level, size] : {std::pair{HeadingLevel::H1, "32"}, std::pair{HeadingLevel::H2, "28"}}) {
                // A thesis need not have headings of both levels, so a missing level is passed
                // over and is no failure.
                auto it = recognised.headings.find(level);
                if (it == recognised.headings.end())
                    continue;
                for (const HeadingEntry& e : it->second) {
                    const Paragraph p = after->paragraphs()[static_cast<size_t>(e.first)];
                    EXPECT_EQ(first_text_run_attr(p, "w:sz", "w:val").toStdString(), size) << e.first << " " << p.text().toStdString();
                    EXPECT_EQ(first_text_run_attr(p, "w:rFonts", "w:eastAsia").toStdString(), "黑体") << e.first;
                }
            }
            // The first entry of captions holds the figure captions. Its second part lists their
            // paragraph indices.
            for (int i : recognised.captions.front().second) {
                const Paragraph p = after->paragraphs()[static_cast<size_t>(i)];
                EXPECT_EQ(first_text_run_attr(p, "w:rFonts", "w:eastAsia"), QStringLiteral("楷体")) << i;
                EXPECT_EQ(p.properties().child("w:jc").attr("w:val"), QStringLiteral("center")) << i;
            }
            // The body paragraph after the first chapter heading.
            int body_seen = 0;
            for (const Paragraph& p : after->paragraphs()) {
                const Element spacing = p.properties().child("w:spacing");
                // The body rule in file units: 20 pt of fixed line spacing is 20 × 20 = 400 with
                // the rule "exact", and 小四 is 12 pt, so 24 half points.
                if (spacing.attr("w:line") == QLatin1String("400") && spacing.attr("w:lineRule") == QLatin1String("exact")
                    && first_text_run_attr(p, "w:sz", "w:val") == QLatin1String("24"))
                    ++body_seen;
            }
            // At least as many, not exactly as many: a paragraph outside the body may carry the
            // same spacing and size and is counted here too. A lower number means that some
            // paragraph reported as body text did not get its values.
            EXPECT_EQ(body_seen >= r.counts.body, true) << body_seen << " of " << r.counts.body;
            // The cover and the hand-laid pages keep theirs: the header is
            // read where the first chapter's section begins.
            const int body_section = quorvane::DocumentMap::build(*after).first_body_section();
            Paragraph hp(after->header_footer(body_section, docx::HeaderFooterType::Header,
                                              docx::HeaderFooterKind::Default)
                             .child("w:p"));
            EXPECT_EQ(hp.text(), QStringLiteral("某大学硕士学位论文"));
            EXPECT_EQ(first_text_run_attr(hp, "w:rFonts", "w:eastAsia"), QStringLiteral("楷体"));
            EXPECT_EQ(first_text_run_attr(hp, "w:sz", "w:val"), QStringLiteral("18"));
        }
    }
    // Results come back in the order of checks, so one index serves for both.
    const std::vector<fixtures::CheckResult> results = fixtures::docx_check_all(checks);
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].exit_code, 0) << checks[static_cast<int>(i)].first.toStdString() << "\n"
                                            << results[i].output.toStdString();
    // Where LibreOffice is not found, this last step is left out and the test can still pass.
    if (!fixtures::soffice_path().isEmpty()) {
        const QStringList failed = fixtures::libreoffice_failures(outputs, tmp.filePath(QStringLiteral("pdf")));
        EXPECT_TRUE(failed.isEmpty()) << failed.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(TemplateCorpus, RealTemplatesGiveTheValuesTheyShow)
{
    // Values read by hand from the documents: the chapter titles of
    // dlnu-thesis-4 are 黑体 三号 centred, its running header is the school's
    // name with the chapter title typed out per chapter; the note beside its
    // contents title ("章名小四黑体") is about the contents, not the chapters.
    struct Case {
        const char* folder;
        const char* file;
        // Pairs of map key and expected value, in the wording of the map, such as 三号 and not 16.
        // In the header content, the tab separates the two parts and {章标题} stands for the title of
        // the chapter.
        std::vector<std::pair<const char*, const char*>> values;
    } cases[] = {
        {"zh", "dlnu-thesis-4.docx",
         {{"heading.1.font", "黑体"},
          {"heading.1.size", "三号"},
          {"heading.1.alignment", "居中"},
          {"heading.2.size", "四号"},
          {"body.line_spacing", "固定值20磅"},
          {"header.content", "大连民族大学硕士学位论文\t{章标题}"}}},
    };
    for (const Case& c : cases) {
        QString path;
        // The lookup goes by file name within the folder's list. An absent file ends the whole
        // test as skipped, so cases after it would not run either.
        for (const QString& f : fixtures::corpus_files(QString::fromUtf8(c.folder)))
            if (QFileInfo(f).fileName() == QString::fromUtf8(c.file))
                path = f;
        if (path.isEmpty())
            GTEST_SKIP() << c.file << " is absent";
        SCOPED_TRACE(c.file);
        const TemplateReadResult read = TemplateReader::read_template(path);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        for (const auto& [key, value] : c.values)
            EXPECT_EQ(read.data.value(QString::fromUtf8(key)).toStdString(), value) << key;
    }
}

namespace {

// Runs `work(k)` for k in [0, count) on a few threads.
template <typename Work>
void in_parallel(size_t count, Work&& work)
{
    // Threads draw their indices from this one counter. next++ is a single atomic step, so no
    // index is handed out twice, and a slow item does not hold up the other threads. With count 0
    // the first index drawn is already past the end and no work is done.
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < 4; ++t)
        pool.emplace_back([&] {
            // The work runs outside the thread of the test and must not throw, as an exception
            // that leaves a thread ends the program. It should write to nothing but the slot of
            // its own index, since there is no lock.
            for (size_t k = next++; k < count; k = next++)
                work(k);
        });
    // The threads hold references to next, count and work, so they must all be finished before
    // this function returns.
    for (std::thread& t : pool)
        t.join();
}

}  // namespace

// Applied results whose check still finds something: template, thesis, the
// findings there may be at most, and why. The list may only shrink.
struct KnownCheck {
    // Both names are plain file names without a folder, as they are compared with
    // QFileInfo::fileName().
    const char* template_file;
    const char* thesis;
    int count;
    const char* cause;
};
// Empty, so for now no pair of template and thesis is allowed any finding, apart from the heading
// numbers that the test leaves out.
const std::vector<KnownCheck> KNOWN_CHECK = {};

TEST(TemplateCorpus, EveryRealTemplateAppliedToEveryRealThesisPassesItsCheck)
{
    const QStringList templates = fixtures::corpus_files(QStringLiteral("templates"));
    const QStringList theses = fixtures::corpus_files(QStringLiteral("zh-real"));
    if (templates.isEmpty() || theses.isEmpty())
        GTEST_SKIP() << "corpus folders templates or zh-real are absent";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Read once per template, in the order of templates, before any thread starts. The threads
    // share the maps and just read them.
    std::vector<TemplateData> maps;
    for (const QString& t : templates) {
        const TemplateReadResult read = TemplateReader::read_template(t);
        ASSERT_TRUE(read.ok) << t.toStdString() << ": " << read.error.toStdString();
        maps.push_back(read.data);
    }
    // One slot per pair of template and thesis. An empty failure means the pair passed.
    struct Run {
        int template_index;
        QString thesis;
        QString failure;
    };
    // Filled completely before the threads start. They hold references into this vector, and
    // growing it later would move its elements.
    std::vector<Run> runs;
    for (int t = 0; t < templates.size(); ++t)
        for (const QString& thesis : theses)
            runs.push_back({t, thesis, {}});
    // No assertion is made in the threads: each item notes its problem in its own run, and the
    // test's own thread reports them after the join.
    in_parallel(runs.size(), [&](size_t k) {
        Run& run = runs[k];
        // Both names go into one arg() call, which fills the places in a single pass, so a percent
        // sign in a file name is not taken for a place. The combined name keeps threads working on
        // the same thesis from sharing files.
        const QString name = QStringLiteral("%1_%2").arg(QFileInfo(templates[run.template_index]).completeBaseName(),
                                                        QFileInfo(run.thesis).completeBaseName());
        const QString target = tmp.filePath(name + QStringLiteral(".docx"));
        const QString out = tmp.filePath(name + QStringLiteral("_formatted.docx"));
        if (!QFile::copy(run.thesis, target)) {
            run.failure = QStringLiteral("copy failed");
            return;
        }
        const TemplateData& data = maps[static_cast<size_t>(run.template_index)];
        const TemplateApplyResult applied = TemplateApplier::_create_formatted_document(data, target, out);
        if (!applied.ok) {
            run.failure = applied.message;
            return;
        }
        // The result is checked against the same map that was applied to it, so a finding means
        // that apply and check disagree about a value.
        const TemplateCheckReport report = TemplateChecker::check_file(out, data);
        if (!report.error.isEmpty()) {
            run.failure = report.error;
            return;
        }
        QStringList lines;
        // A line shows the paragraph, the kind, the property, expected against actual value, and
        // the text. The paragraph number takes the first place, the five strings the remaining
        // ones.
        for (const TemplateFinding& f : report.findings)
            if (f.kind != QStringLiteral("标题编号"))  // the author's numbering: apply does not renumber
                lines << QStringLiteral("  %1 %2 %3: %4 / %5 「%6」")
                             .arg(f.paragraph)
                             .arg(f.kind, f.property, f.expected, f.actual, f.text);
        const QString template_file = QFileInfo(templates[run.template_index]).fileName();
        const QString thesis_file = QFileInfo(run.thesis).fileName();
        for (const KnownCheck& k : KNOWN_CHECK)
            if (template_file == QString::fromUtf8(k.template_file) && thesis_file == QString::fromUtf8(k.thesis)) {
                // A known entry holds exactly what is still found: lower it when some is mended.
                if (lines.size() < k.count)
                    run.failure = QStringLiteral("known entry: %1 findings left, the list says %2").arg(lines.size()).arg(k.count);
                if (lines.size() <= k.count)
                    lines.clear();
            }
        // The full number is given, but no more than the first 12 lines, to keep the output
        // readable.
        if (!lines.isEmpty())
            run.failure = QString::number(lines.size()) + QStringLiteral(" findings\n") + lines.mid(0, 12).join(u'\n');
        // Removed as soon as a pair is done, because templates times theses would otherwise pile
        // up on disk. Runs that returned early leave their files to the temporary folder.
        QFile::remove(target);
        QFile::remove(out);
    });
    // Reported in the order of runs, whichever thread finished first, so the output of two test
    // runs can be compared.
    for (const Run& run : runs)
        EXPECT_TRUE(run.failure.isEmpty()) << QFileInfo(templates[run.template_index]).fileName().toStdString() << " on "
                                           << QFileInfo(run.thesis).fileName().toStdString() << ": "
                                           << run.failure.toStdString();
}

namespace {

// One value of a kind as a short text to compare with what was read by
// hand: "黑体", "16" (points), "是", "居中", "1.5倍", "固定20", "最小20",
// "2字符", "24pt", "1行", "6pt"; the header's "content" and the page's
// margins in centimetres ("2.54") come straight from the map.
QString read_value(const TemplateData& data, const QString& base, const QString& property)
{
    namespace tv = template_values;
    // Margins are stored under page.margin_top and the like. Rounding to tenths of a millimetre
    // and dividing by 100 gives centimetres with two decimals: 25.4 mm becomes 254, then "2.54". A
    // missing margin gives an empty string, which matches no entry of the table.
    if (base == QLatin1String("page")) {
        const auto mm = tv::_distance_mm(data.value(QStringLiteral("page.margin_") + property));
        return mm ? shortest_number(std::round(*mm * 10) / 100.0) : QString();
    }
    if (property == QLatin1String("content"))
        return data.value(base + QStringLiteral(".content"));
    const TemplateKind* kind = TemplateKind::by_base(base);
    // An unknown base gives "?", which no table entry expects. A misspelt base thus fails the test
    // and is not mistaken for a value the template lacks.
    if (!kind)
        return QStringLiteral("?");
    const KindValues v = read_kind_values(data, *kind);
    // A relative length takes the unit passed in, an absolute one is in points: 1.5 relative with
    // 行 gives "1.5行", 6 absolute gives "6pt". An unset length stays empty and is not shown as 0.
    auto length = [](const std::optional<TemplateLength>& l, const char* unit) {
        if (!l)
            return QString();
        return shortest_number(l->value) + (l->relative ? QString::fromUtf8(unit) : QStringLiteral("pt"));
    };
    // Three outcomes: 是 or 否 where the template says something, empty where it says nothing. This
    // lets the table tell "not italic" from "italic not mentioned".
    auto yes_no = [](const std::optional<bool>& b) {
        return b ? (*b ? QStringLiteral("是") : QStringLiteral("否")) : QString();
    };
    if (property == QLatin1String("font"))
        return v.fonts.east_asia;
    if (property == QLatin1String("latin"))
        return v.fonts.latin;
    if (property == QLatin1String("size"))
        return v.size ? shortest_number(*v.size) : QString();
    if (property == QLatin1String("bold"))
        return yes_no(v.bold);
    if (property == QLatin1String("italic"))
        return yes_no(v.italic);
    if (property == QLatin1String("alignment"))
        return v.alignment.isEmpty() ? QString() : alignment_name(v.alignment);
    if (property == QLatin1String("before"))
        return length(v.before, "行");
    if (property == QLatin1String("after"))
        return length(v.after, "行");
    if (property == QLatin1String("indent"))
        return length(v.indent, "字符");
    if (property == QLatin1String("line")) {
        if (!v.line)
            return {};
        // The rule decides how the number reads: 1.5 as a multiple is "1.5倍", while 20 is "固定20"
        // when exact and "最小20" when it is a minimum.
        switch (v.line->rule) {
        case tv::LineSpacing::Rule::Multiple: return shortest_number(v.line->value) + QStringLiteral("倍");
        case tv::LineSpacing::Rule::Exact: return QStringLiteral("固定") + shortest_number(v.line->value);
        case tv::LineSpacing::Rule::AtLeast: return QStringLiteral("最小") + shortest_number(v.line->value);
        }
    }
    // Reached for a property name not handled above, so a misspelt property fails in the same way
    // as an unknown base.
    return QStringLiteral("?");
}

}  // namespace

TEST(TemplateCorpus, EveryRealTemplateGivesTheValuesReadFromItByHand)
{
    // Read by eye from each template: the requirements it writes out beside
    // its sample paragraphs or in its prose ("章标题为三号黑体加粗居中"), its
    // running header and the margins of its main matter's section. Where a
    // template states nothing for a value, the value is not in the table.
    struct Value {
        // base and property are the arguments of read_value, and expected is the text it must
        // return, so sizes here are in points and margins in centimetres: 三号 is "16", 小四 is "12",
        // 五号 is "10.5".
        const char* base;
        const char* property;
        const char* expected;
    };
    struct Case {
        const char* file;
        std::vector<Value> values;
    };
    // To add a template to the folder, add a row here as well, or the test fails. Leave out
    // whatever the template does not state; such a value is not compared.
    const Case cases[] = {
        {"hubu-bachelor-template.docx",
         {{"heading.1", "font", "黑体"}, {"heading.1", "size", "16"}, {"heading.1", "bold", "是"},
          {"heading.1", "alignment", "居中"}, {"heading.2", "font", "黑体"}, {"heading.2", "size", "14"},
          {"heading.2", "alignment", "左对齐"}, {"heading.3", "font", "宋体"}, {"heading.3", "size", "12"},
          {"heading.3", "alignment", "左对齐"}, {"body", "font", "宋体"}, {"body", "latin", "Times New Roman"},
          {"body", "size", "12"}, {"body", "line", "1.5倍"}, {"body", "indent", "2字符"},
          {"caption.figure", "font", "宋体"}, {"caption.figure", "size", "10.5"},
          {"caption.figure", "alignment", "居中"}, {"caption.table", "font", "宋体"},
          {"caption.table", "size", "10.5"}, {"header", "content", "湖北大学本科毕业论文（设计）"},
          {"page", "top", "2"}, {"page", "bottom", "2"}, {"page", "left", "2"}, {"page", "right", "2"}}},
        {"sdwu-bachelor-template.docx",
         {{"heading.1", "font", "黑体"}, {"heading.1", "size", "16"}, {"heading.1", "alignment", "居中"},
          {"heading.1", "line", "1.5倍"}, {"heading.1", "before", "1.5行"}, {"heading.1", "after", "1.5行"},
          {"heading.2", "font", "黑体"}, {"heading.2", "size", "14"}, {"heading.2", "alignment", "左对齐"},
          {"heading.2", "line", "1.5倍"}, {"heading.2", "before", "1行"}, {"heading.2", "after", "1行"},
          {"body", "font", "宋体"}, {"body", "latin", "Times New Roman"}, {"body", "size", "12"},
          {"body", "line", "1.5倍"}, {"body", "indent", "2字符"}, {"header", "font", "宋体"},
          {"header", "size", "10.5"}, {"header", "alignment", "居中"}, {"header", "content", "毕业论文题目"},
          {"footer", "font", "宋体"}, {"footer", "size", "10.5"}, {"footer", "alignment", "居中"},
          {"page", "top", "2.54"}, {"page", "bottom", "2.54"}, {"page", "left", "3.17"}, {"page", "right", "3.17"}}},
        {"sjtu-thesis-template.docx",
         {{"heading.1", "font", "黑体"}, {"heading.1", "alignment", "居中"}, {"caption.figure", "font", "宋体"},
          {"caption.figure", "latin", "Times New Roman"}, {"caption.figure", "size", "10.5"},
          {"caption.figure", "bold", "是"}, {"caption.figure", "alignment", "居中"},
          {"caption.figure", "line", "1倍"}, {"caption.figure", "before", "6pt"}, {"caption.figure", "after", "6pt"},
          {"body", "line", "固定20"}, {"header", "content", "上海交通大学学位论文\t{章编号}{章标题}"},
          {"page", "top", "3.9"}, {"page", "bottom", "3.8"}, {"page", "left", "2.5"}, {"page", "right", "2.5"}}},
        {"tongji-master-template.docx",
         {{"cover.title", "font", "隶书"}, {"cover.title", "size", "22"}, {"cover.title", "bold", "是"},
          {"body", "font", "宋体"}, {"body", "size", "12"}, {"body", "line", "固定20"},
          {"page", "top", "2.54"}, {"page", "bottom", "2.54"}, {"page", "left", "3.17"}, {"page", "right", "3.17"}}},
        {"ustc-bachelor-template.docx",
         {{"header", "content", "中国科学技术大学本科毕业论文"}, {"page", "top", "2.54"}, {"page", "bottom", "2.54"},
          {"page", "left", "3.17"}, {"page", "right", "3.17"}}},
        {"whu-master-template.docx",
         {{"header", "content", "论文排版机器人PaperYes制作的论文模板"}, {"page", "top", "2.5"}, {"page", "bottom", "2.5"},
          {"page", "left", "2.5"}, {"page", "right", "2.5"}}},
        {"xatu-writing-rules.docx",
         {{"heading.1", "font", "宋体"}, {"heading.1", "size", "16"}, {"heading.1", "bold", "是"},
          {"heading.1", "alignment", "居中"}, {"heading.2", "font", "宋体"}, {"heading.2", "size", "14"},
          {"heading.2", "bold", "是"}, {"heading.2", "alignment", "左对齐"}, {"heading.3", "font", "宋体"},
          {"heading.3", "size", "12"}, {"heading.3", "bold", "是"}, {"heading.3", "alignment", "左对齐"},
          {"body", "font", "宋体"}, {"body", "size", "12"}, {"body", "line", "固定18"},
          {"caption.figure", "font", "宋体"}, {"caption.figure", "size", "10.5"},
          {"caption.figure", "alignment", "居中"}, {"caption.table", "font", "宋体"},
          {"caption.table", "size", "10.5"}, {"caption.table", "alignment", "居中"}, {"header", "size", "10.5"},
          {"header", "alignment", "居中"}, {"page", "top", "2.54"}, {"page", "bottom", "2.54"},
          {"page", "left", "3.17"}, {"page", "right", "3.17"}}},
        {"xupt-bachelor-template.docx",
         {{"heading.1", "font", "黑体"}, {"heading.1", "size", "16"}, {"heading.1", "alignment", "居中"},
          {"heading.2", "font", "黑体"}, {"heading.2", "size", "14"}, {"heading.2", "italic", "否"},
          {"heading.2", "alignment", "左对齐"}, {"heading.2", "line", "1.25倍"}, {"heading.3", "font", "黑体"},
          {"heading.3", "size", "14"}, {"heading.3", "alignment", "左对齐"}, {"heading.3", "line", "1.25倍"},
          {"body", "font", "宋体"}, {"body", "size", "12"}, {"body", "line", "1.25倍"}, {"body", "indent", "2字符"},
          {"caption.figure", "font", "宋体"}, {"caption.figure", "size", "10.5"},
          {"caption.figure", "alignment", "居中"}, {"caption.table", "font", "宋体"},
          {"caption.table", "size", "10.5"}, {"caption.table", "alignment", "居中"}, {"header", "font", "宋体"},
          {"header", "size", "10.5"}, {"header", "alignment", "居中"}, {"page", "top", "2"},
          {"page", "bottom", "2"}, {"page", "left", "3"}, {"page", "right", "3"}}},
        {"zwu-format-requirements.docx",
         {{"heading.1", "font", "宋体"}, {"heading.1", "size", "18"}, {"heading.1", "bold", "是"},
          {"heading.1", "alignment", "居中"}, {"heading.2", "font", "宋体"}, {"heading.2", "size", "14"},
          {"heading.2", "alignment", "左对齐"}, {"heading.2", "line", "1.5倍"}, {"heading.3", "font", "宋体"},
          {"heading.3", "size", "12"}, {"heading.3", "line", "1.5倍"}, {"heading.3", "indent", "2字符"},
          {"body", "font", "宋体"}, {"body", "size", "12"}, {"body", "line", "1.5倍"}, {"body", "indent", "2字符"},
          {"caption.figure", "font", "宋体"}, {"caption.figure", "size", "10.5"},
          {"caption.figure", "alignment", "居中"}, {"caption.table", "font", "宋体"},
          {"caption.table", "size", "10.5"},
          {"header", "content", "浙江万里学院大数据与软件工程学院本科毕业设计（论文）"}, {"page", "top", "2.54"},
          {"page", "bottom", "2.54"}, {"page", "left", "3.17"}, {"page", "right", "3.17"}}},
    };
    const QStringList files = fixtures::corpus_files(QStringLiteral("templates"));
    if (files.isEmpty())
        GTEST_SKIP() << "corpus folder templates is absent";
    // Collected first, so that a template without a row is reported by name before any values are
    // compared.
    QStringList named;
    for (const Case& c : cases)
        named << QString::fromUtf8(c.file);
    // Every template of the folder has its row.
    for (const QString& f : files)
        EXPECT_TRUE(named.contains(QFileInfo(f).fileName())) << f.toStdString() << " has no hand-read values";
    for (const Case& c : cases) {
        // The path is built from the folder of the first file found. A row is not skipped when its
        // file is absent: it still goes to the reader and has to come back ok.
        const QString path = QDir(QFileInfo(files.first()).absolutePath()).filePath(QString::fromUtf8(c.file));
        SCOPED_TRACE(c.file);
        const TemplateReadResult read = TemplateReader::read_template(path);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        // Compared as text, with base and property in the message. EXPECT lets the remaining
        // values of the template be compared after a mismatch, so one run shows them all.
        for (const Value& v : c.values)
            EXPECT_EQ(read_value(read.data, QString::fromUtf8(v.base), QString::fromUtf8(v.property)).toStdString(),
                      v.expected)
                << v.base << "." << v.property;
    }
}
