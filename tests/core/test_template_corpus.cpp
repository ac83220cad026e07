// Template apply over copies of the real theses: a written-rules template
// and a thesis sampled as template, each applied to every other thesis.
#include "common/doc_builder.h"
#include "core/recognition/document_map.h"
#include "core/template/template_apply.h"
#include "core/template/template_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvane;
using docx::Element;
using docx::Paragraph;

namespace {

// Tags and attributes of an element and everything below it.
QString signature(const Element& e)
{
    if (e.empty())
        return {};
    QString out = e.tag() + QLatin1Char('[');
    for (xmlAttrPtr a = e.node()->properties; a; a = a->next) {
        xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
        out += QString::fromUtf8(reinterpret_cast<const char*>(a->name)) + QLatin1Char('=')
               + QString::fromUtf8(reinterpret_cast<const char*>(v)) + QLatin1Char(' ');
        xmlFree(v);
    }
    for (const Element& c : e.children())
        if (!c.is("w:sectPr"))  // section properties belong to the header/footer step
            out += signature(c);
    if (e.is("w:t"))
        out += e.text();
    return out + QLatin1Char(']');
}

QMap<int, QString> contents_signatures(docx::Document& doc)
{
    QMap<int, QString> out;
    for (int i : TemplateReader::_contents_paragraphs(doc))
        out.insert(i, signature(doc.paragraphs()[static_cast<size_t>(i)]));
    return out;
}

QString first_text_run_attr(const Paragraph& p, std::string_view child, std::string_view attr)
{
    for (const docx::Run& r : p.text_runs())
        if (!r.text().trimmed().isEmpty())
            return r.properties().child(child).attr(attr);
    return {};
}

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
    const QString sample_path = tmp.filePath(QStringLiteral("sample_template.docx"));
    ASSERT_TRUE(QFile::copy(files.first(), sample_path));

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
            if (!rules && source == files.first())
                continue;
            SCOPED_TRACE(source.toStdString());
            const QString target = tmp.filePath(QFileInfo(source).fileName());
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy(source, target));
            const QString out = tmp.filePath(QFileInfo(source).completeBaseName()
                                             + (rules ? QStringLiteral("_rules.docx") : QStringLiteral("_sampled.docx")));
            std::unique_ptr<docx::Document> before = docx::Document::open(target);
            const QMap<int, QString> contents_before = contents_signatures(*before);

            const TemplateApplyResult r = TemplateApplier::_create_formatted_document(data, target, out);
            ASSERT_TRUE(r.ok) << r.message.toStdString();
            const TemplateRecognition recognised = TemplateReader::_recognise(*before);
            // One corpus file holds nothing but two cover pages: laid out by
            // hand, they get no heading, body text, header or page number.
            const bool covers_only = quorvane::DocumentMap::build(*before).hand_laid_only();
            EXPECT_EQ(r.counts.headings > 0, !covers_only);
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
            if (!rules || covers_only)
                continue;

            // Headings of the first two levels and figure captions, as the
            // document map recognised them in the target, carry the rules'
            // sizes and fonts.
            for (const auto& [level, size] : {std::pair{HeadingLevel::H1, "32"}, std::pair{HeadingLevel::H2, "28"}}) {
                auto it = recognised.headings.find(level);
                if (it == recognised.headings.end())
                    continue;
                for (const HeadingEntry& e : it->second) {
                    const Paragraph p = after->paragraphs()[static_cast<size_t>(e.first)];
                    EXPECT_EQ(first_text_run_attr(p, "w:sz", "w:val").toStdString(), size) << e.first << " " << p.text().toStdString();
                    EXPECT_EQ(first_text_run_attr(p, "w:rFonts", "w:eastAsia").toStdString(), "黑体") << e.first;
                }
            }
            for (int i : recognised.captions.front().second) {
                const Paragraph p = after->paragraphs()[static_cast<size_t>(i)];
                EXPECT_EQ(first_text_run_attr(p, "w:rFonts", "w:eastAsia"), QStringLiteral("楷体")) << i;
                EXPECT_EQ(p.properties().child("w:jc").attr("w:val"), QStringLiteral("center")) << i;
            }
            // The body paragraph after the first chapter heading.
            int body_seen = 0;
            for (const Paragraph& p : after->paragraphs()) {
                const Element spacing = p.properties().child("w:spacing");
                if (spacing.attr("w:line") == QLatin1String("400") && spacing.attr("w:lineRule") == QLatin1String("exact")
                    && first_text_run_attr(p, "w:sz", "w:val") == QLatin1String("24"))
                    ++body_seen;
            }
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
    const std::vector<fixtures::CheckResult> results = fixtures::docx_check_all(checks);
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].exit_code, 0) << checks[static_cast<int>(i)].first.toStdString() << "\n"
                                            << results[i].output.toStdString();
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
