// The per-file pipeline: backup, open, the enabled steps, save, and what a
// failure leaves behind.
#include "common/doc_builder.h"
#include "core/format/pipeline.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Runs format_file on small documents built in a temporary folder, then checks the returned
// ProcessResult against what lies on disk: the source, the dated backup folder and the saved
// output. The fixture's make writes a source from paragraph XML, a test switches steps on through
// BatchOptions, and the output is reopened with docx::Document to look at paragraphs, fonts,
// breaks or settings. Later runs within a test can depend on files left by earlier ones, as with
// the numbered output name and the blocked backups, so the order of calls matters there. The cover
// tests address paragraphs by their index in the body they build.
QByteArray read_file(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, the same as an empty file does.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folder first, so a path in a new folder works. It has to return void because
// ASSERT_TRUE leaves by a bare return; that ends this helper but not the test calling it.
void write_bytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Files named like the backup folders of the next two minutes: a backup in
// `dir` then cannot create its folder.
void block_backups(const QString& dir)
{
    // The names run second by second from two seconds ago to 119 seconds ahead, 122 files in all.
    // The backup reads the clock for itself later, so the test must reach its format_file calls
    // within that span.
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = -2; s < 120; ++s)
        write_bytes(dir + "/.backup_" + now.addSecs(s).toString("yyyyMMdd_HHmmss"), "");
}

// Hidden is needed because a name that starts with a dot is hidden on Unix and would be left out.
// Dirs keeps out plain files, so the ones block_backups writes are not counted as backups.
QStringList backup_dirs(const QString& dir)
{
    return QDir(dir).entryList({".backup_*"}, QDir::Dirs | QDir::Hidden);
}

// Switches off the two steps that a default BatchOptions has on. The other steps start off, so a
// test enables just what it is about; a step that became on by default would have to be added
// here.
BatchOptions all_off()
{
    BatchOptions o;
    o.apply_heading = o.apply_caption = false;
    return o;
}

// Googletest builds a new fixture for each test, so each has its own empty folder, removed
// afterwards. Output names and backup counts therefore start afresh in every test.
class PipelineTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Builds a path and creates nothing, so it also serves for files and folders that must not
    // exist.
    QString at(const QString& rel) const { return tmp.filePath(rel); }
    // Takes raw paragraph XML, so callers can join fixtures::p results, PAGE_BREAK and
    // hand-written elements with +. It returns the full path, ready for format_file.
    QString make(const QString& name, const QString& body_xml)
    {
        const QString path = at(name);
        fixtures::make_document(body_xml)->save(path);
        return path;
    }
};

}  // namespace

// A paragraph with nothing but a page break in it: no text, yet the blank-line cleaner has to
// leave it in place for the break counts below to hold.
const QString PAGE_BREAK = QStringLiteral("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>");

// Counts w:br elements of type "page" inside paragraphs, adding each comparison as 0 or 1. Line
// breaks and breaks made by sections or paragraph properties do not count.
int page_breaks(const QString& path)
{
    auto doc = docx::Document::open(path);
    int n = 0;
    for (const docx::Paragraph& p : doc->paragraphs()) {
        for (const docx::Element& br : p.descendants("w:br"))
            n += br.attr("w:type") == u"page";
    }
    return n;
}

TEST_F(PipelineTest, EveryModuleOffStillBacksUpCleansAndSavesANewFile)
{
    // Five paragraphs go in: text, two empty ones, one holding just two ideographic spaces, and
    // text. The cleaner must treat the spaces as blank too, which leaves two.
    const QString src = make("a.docx", fixtures::p(QStringLiteral("一段正文。")) + QStringLiteral("<w:p/><w:p/>") +
                                           fixtures::p(QStringLiteral("\u3000\u3000")) +
                                           fixtures::p(QStringLiteral("第二段。")));
    // Read before the run, so that both the source and its backup can be compared byte for byte
    // with the state before formatting.
    const QByteArray original = read_file(src);
    const ProcessResult r = format_file(src, all_off());
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_EQ(r.file_path, src);
    EXPECT_EQ(r.output_path, at("a_formatted.docx"));
    EXPECT_TRUE(r.notices.isEmpty());
    EXPECT_EQ(r.error, QString());
    // A successful run fills in all four keys with zero even though the caption step is off. A
    // failed run leaves the map empty instead, as AFailureKeepsEarlierNoticesAndZeroCounts checks.
    EXPECT_EQ(r.caption_detail, (QMap<QString, int>{{"figures", 0}, {"tables", 0}, {"formulas", 0}, {"total", 0}}));
    EXPECT_EQ(read_file(src), original) << "the source stays as it was";
    // An ASSERT, because the next line takes element 0 of this list and must not run on an empty
    // one.
    ASSERT_EQ(backup_dirs(tmp.path()).size(), 1);
    EXPECT_EQ(read_file(at(backup_dirs(tmp.path())[0] + "/a.docx")), original);
    auto out = docx::Document::open(r.output_path);
    ASSERT_EQ(out->paragraphs().size(), 2u) << "the blank-line cleaner always runs";
    EXPECT_EQ(out->paragraphs()[1].text(), QStringLiteral("第二段。"));
}

TEST_F(PipelineTest, ChapterPageBreaksFollowTheOption)
{
    // Three breaks: cover to abstract, abstract to chapter 1, and chapter 1 to chapter 2. Just the
    // last one stands after the first chapter heading.
    const QString body = fixtures::p(QStringLiteral("封面标题")) + PAGE_BREAK + fixtures::p(QStringLiteral("摘要内容")) +
                         PAGE_BREAK + fixtures::p(QStringLiteral("第1章 绪论")) + fixtures::p(QStringLiteral("正文。")) +
                         PAGE_BREAK + fixtures::p(QStringLiteral("第2章 方法")) + fixtures::p(QStringLiteral("正文。"));
    const QString src = make("a.docx", body);
    BatchOptions keep = all_off();
    const ProcessResult kept = format_file(src, keep);
    ASSERT_TRUE(kept.success) << kept.error.toStdString();
    // The option is left at its default here, so this also pins that default to keeping chapter
    // breaks: 3 in, 3 out.
    EXPECT_EQ(page_breaks(kept.output_path), 3);

    BatchOptions drop = all_off();
    drop.preserve_chapter_page_breaks = false;
    const ProcessResult dropped = format_file(src, drop);
    ASSERT_TRUE(dropped.success) << dropped.error.toStdString();
    // The first run already wrote a_formatted.docx beside the source, so the second takes the next
    // free name instead of replacing it. Swapping the two runs would swap the expected names.
    EXPECT_EQ(dropped.output_path, at("a_formatted_1.docx"));
    EXPECT_EQ(page_breaks(dropped.output_path), 2)
        << "the front matter's breaks (up to the first chapter) stay, the second chapter's goes";
}

TEST_F(PipelineTest, ModulesThatFindNothingLeaveNotices)
{
    // The sentence contains the words for heading and figure, but it is an ordinary paragraph, so
    // neither step may pick it up.
    const QString src = make("plain.docx", fixtures::p(QStringLiteral("这里只有一段普通的文字，没有标题，也没有图表。")));
    const ProcessResult r = format_file(src, BatchOptions());
    // Finding nothing to format is a success with notices, not a failure.
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_EQ(r.heading_count, 0);
    EXPECT_EQ(r.notices, (QStringList{QStringLiteral("未识别到标题，标题格式已跳过"),
                                      QStringLiteral("未识别到题注，题注格式已跳过")}));

    // Every module on over a document with nothing in it: one notice per
    // module that counts, in pipeline order; header/footer gives none.
    const QString empty = make("empty.docx", QStringLiteral("<w:p/>"));
    // The body step is given a range and a style besides its flag; both are optional members of
    // BatchOptions.
    BatchOptions all;
    all.apply_body_style = all.apply_header_footer = all.apply_toc = all.apply_cover = true;
    all.body_range_config = BodyRangeConfig();
    all.body_style_config = BodyStyleConfig();
    const ProcessResult e = format_file(empty, all);
    ASSERT_TRUE(e.success) << e.error.toStdString();
    // QStringList compares in order, so this checks the sequence as well: body comes before
    // headings, then captions, contents and cover.
    EXPECT_EQ(e.notices, (QStringList{QStringLiteral("未识别到正文，正文格式已跳过"),
                                      QStringLiteral("未识别到标题，标题格式已跳过"),
                                      QStringLiteral("未识别到题注，题注格式已跳过"),
                                      QStringLiteral("未识别到目录，目录格式已跳过"),
                                      QStringLiteral("未识别到封面，封面格式已跳过")}));
}

TEST_F(PipelineTest, OverwriteSavesOverTheSourceAfterItsBackup)
{
    const QString src = make("a.docx", fixtures::p(QStringLiteral("一段正文。")));
    const QByteArray original = read_file(src);
    BatchOptions o = all_off();
    o.save_as_new = false;
    // An output folder has no effect when overwriting. The folder does not exist, and the checks
    // below make sure that it is not created either.
    o.output_dir = at("ignored");
    const ProcessResult r = format_file(src, o);
    ASSERT_TRUE(r.success) << r.error.toStdString();
    EXPECT_EQ(r.output_path, src);
    EXPECT_FALSE(QFileInfo::exists(at("a_formatted.docx")));
    EXPECT_FALSE(QFileInfo::exists(at("ignored")));
    ASSERT_EQ(backup_dirs(tmp.path()).size(), 1);
    // After overwriting, the backup is where the bytes from before the run can be found, so it
    // must equal what was read first.
    EXPECT_EQ(read_file(at(backup_dirs(tmp.path())[0] + "/a.docx")), original);
}

TEST_F(PipelineTest, OverwriteIsRefusedWithoutABackup)
{
    const QString src = make("a.docx", fixtures::p(QStringLiteral("一段正文。")));
    const QByteArray original = read_file(src);
    // Must come before both runs: the refusal needs the names taken, and the second run needs them
    // still taken to show that a new file is saved all the same.
    block_backups(tmp.path());

    BatchOptions overwrite = all_off();
    overwrite.save_as_new = false;
    const ProcessResult refused = format_file(src, overwrite);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.error, QStringLiteral("SaveError: 无法创建备份，已放弃覆盖原文件"));
    EXPECT_EQ(refused.output_path, QString());
    // The refusal has to come before anything is written to the source. The second run below also
    // relies on the source still being a readable document.
    EXPECT_EQ(read_file(src), original);

    // A new file puts nothing at risk: a failed backup does not stop it.
    const ProcessResult saved = format_file(src, all_off());
    EXPECT_TRUE(saved.success) << saved.error.toStdString();
    EXPECT_EQ(saved.output_path, at("a_formatted.docx"));
}

TEST_F(PipelineTest, AFailureKeepsEarlierNoticesAndZeroCounts)
{
    const QString broken = at("broken.docx");
    // Plain text is no package, so opening fails before any step has run. That is why this case
    // expects no notices and an empty caption map.
    write_bytes(broken, "this is not a package");
    const ProcessResult r = format_file(broken, BatchOptions());
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("PackageError: "))) << r.error.toStdString();
    // The prefix alone is not enough; some message must follow it.
    EXPECT_GT(r.error.size(), QStringLiteral("PackageError: ").size());
    EXPECT_EQ(r.output_path, QString());
    EXPECT_TRUE(r.caption_detail.isEmpty());
    EXPECT_TRUE(r.notices.isEmpty());

    // Saving into a folder that does not exist fails after the heading step
    // has left its notice.
    const QString src = make("plain.docx", fixtures::p(QStringLiteral("普通的一段话。")));
    BatchOptions o;
    // With captions off, the heading step is the one step left that can leave a notice, so the
    // list expected below has exactly one entry.
    o.apply_caption = false;
    // format_file does not create a missing output folder; tests that want one call mkpath first.
    // That makes it a simple way to fail at the save, after the steps have run.
    o.output_dir = at("no/such/folder");
    const ProcessResult late = format_file(src, o);
    EXPECT_FALSE(late.success);
    EXPECT_TRUE(late.error.startsWith(QStringLiteral("SaveError: "))) << late.error.toStdString();
    EXPECT_EQ(late.notices, QStringList{QStringLiteral("未识别到标题，标题格式已跳过")});
    EXPECT_EQ(late.heading_count, 0);
    EXPECT_EQ(late.output_path, QString());
}

TEST_F(PipelineTest, ABodyValidationErrorEndsThatFile)
{
    const QString src = make("a.docx", fixtures::p(QStringLiteral("这是一段足够长的正文内容，用来检验正文样式。")));
    BatchOptions o = all_off();
    o.apply_body_style = true;
    o.body_range_config = BodyRangeConfig();
    BodyStyleConfig style;
    style.color_hex = QStringLiteral("not a colour");
    style.font_size_px = -3;
    // Guards the premise: if these values ever became valid, the test would stop here rather than
    // blame the pipeline for not failing.
    ASSERT_FALSE(style.validate().isEmpty());
    o.body_style_config = style;
    const ProcessResult r = format_file(src, o);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("InvalidValueError: "))) << r.error.toStdString();
    // The error must end the run before the save, so no half-formatted file appears.
    EXPECT_FALSE(QFileInfo::exists(at("a_formatted.docx")));
}

TEST_F(PipelineTest, MissingFileFailsWithoutBackup)
{
    // Both values matter because overwriting has a second way to fail: without a backup it ends in
    // a SaveError. A missing source cannot be backed up, yet the PackageError has to win in that
    // mode too.
    for (bool save_as_new : {true, false}) {
        BatchOptions o;
        o.save_as_new = save_as_new;
        const ProcessResult r = format_file(at("gone.docx"), o);
        EXPECT_FALSE(r.success);
        // The reader's own failure, not the refusal to overwrite.
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("PackageError: "))) << r.error.toStdString();
        EXPECT_TRUE(backup_dirs(tmp.path()).isEmpty());
    }
}

TEST_F(PipelineTest, FieldsAreMarkedForUpdateOnlyAfterHeadingsBodyOrToc)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*enable)(BatchOptions&);
        bool marked;
    };
    const Case cases[] = {
        {"heading", [](BatchOptions& o) { o.apply_heading = true; }, true},
        {"toc", [](BatchOptions& o) { o.apply_toc = true; }, true},
        {"body",
         [](BatchOptions& o) {
             o.apply_body_style = true;
             o.body_range_config = BodyRangeConfig();
             o.body_style_config = BodyStyleConfig();
         },
         true},
        {"caption", [](BatchOptions& o) { o.apply_caption = true; }, false},
        {"header_footer", [](BatchOptions& o) { o.apply_header_footer = true; }, false},
        {"cover", [](BatchOptions& o) { o.apply_cover = true; }, false},
        {"nothing", [](BatchOptions&) {}, false},
    };
    for (const Case& c : cases) {
        // Each case gets its own source name, so its output is a new file and not a numbered copy
        // of another case's.
        const QString src = make(QStringLiteral("%1.docx").arg(c.name),
                                 fixtures::p(QStringLiteral("第一章 绪论")) + fixtures::p(QStringLiteral("正文。")));
        BatchOptions o = all_off();
        c.enable(o);
        const ProcessResult r = format_file(src, o);
        ASSERT_TRUE(r.success) << c.name << ": " << r.error.toStdString();
        auto out = docx::Document::open(r.output_path);
        const docx::Element settings = out->part_root(QStringLiteral("word/settings.xml"));
        const docx::Element update = settings.child("w:updateFields");
        // In WordprocessingML an on/off element without w:val means on, so the missing attribute
        // is read as "true". An empty w:updateFields element thus counts as marked.
        const QString val = update.attr("w:val", QStringLiteral("true"));
        // The element must be there at all, since the default above would otherwise make an absent
        // one look marked; "false", "0" and "off" are the spellings that switch it off.
        const bool marked = !update.empty() && val != u"false" && val != u"0" && val != u"off";
        EXPECT_EQ(marked, c.marked) << c.name;
    }
}

// The cover panel's "不应用正文格式": checked, the body step leaves the
// cover alone; unchecked, its lines take part as any other paragraph. The
// lines the cover step styles itself (title, subtitle, unit, date) keep the
// cover's look; a heading-styled line is no body text either way.
TEST_F(PipelineTest, CoverBodyBoxLetsTheCoverTakePartInTheBodyStep)
{
    // By index: 0 university, 1 kind of thesis, 2 title, 3 the Heading 2 line, 4 college, 5 date,
    // 6 the page break that ends the cover. The checks below use these numbers, so a line added
    // here shifts them.
    const QString body = fixtures::p(QStringLiteral("某某大学")) + fixtures::p(QStringLiteral("本科毕业论文")) +
                         fixtures::p(QStringLiteral("基于深度学习的图像识别研究")) +
                         fixtures::p(QStringLiteral("论文类别：设计"), QStringLiteral("Heading2")) +
                         fixtures::p(QStringLiteral("计算机学院")) + fixtures::p(QStringLiteral("2024年5月")) +
                         PAGE_BREAK + fixtures::p(QStringLiteral("摘要")) +
                         fixtures::p(QStringLiteral("本文研究了图像识别中的深度学习方法，并在公开数据集上验证了其效果。")) +
                         PAGE_BREAK + fixtures::p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1")) +
                         fixtures::p(QStringLiteral("本章介绍研究背景与意义，正文内容较长以便识别为正文段落。"));
    const QString src = make("cover.docx", body);
    // Formats the same source with the box set either way, with a separate output folder per
    // value. It checks success with EXPECT because ASSERT cannot be used in a lambda that returns
    // a value.
    auto run_with = [&](bool exclude_body) {
        BatchOptions o = all_modules_options();
        o.cover_config.insert(QStringLiteral("exclude_body"), exclude_body);
        // This font marks the body step: a cover line that shows it was styled as body text. The
        // options must already hold a body style, as it is dereferenced here.
        o.body_style_config->font_name = QStringLiteral("楷体");
        o.output_dir = at(QStringLiteral("out-%1").arg(exclude_body));
        // The folder has to exist before the save, which would otherwise fail.
        QDir().mkpath(*o.output_dir);
        const ProcessResult r = format_file(src, o);
        EXPECT_TRUE(r.success) << r.error.toStdString();
        return docx::Document::open(r.output_path);
    };
    // Reads the East Asian font set directly on the first run. A paragraph without runs, or a font
    // that comes just from a style, gives an empty string.
    auto font_of = [](docx::Document& doc, int index) {
        const docx::Paragraph p = doc.paragraphs().at(static_cast<size_t>(index));
        if (p.runs().empty())
            return QString();
        const docx::Element fonts = p.runs().front().properties().child("w:rFonts");
        return fonts ? fonts.attr("w:eastAsia") : QString();
    };
    auto kept = run_with(true);
    auto as_body = run_with(false);
    // The two results are compared with each other, not with a fixed font, so a change to the
    // cover's default look does not break this check.
    for (int i : {0, 1, 4, 5}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(font_of(*as_body, i), font_of(*kept, i)) << "a line the cover step styles keeps the cover's look";
    }
    EXPECT_NE(font_of(*kept, 2), QStringLiteral("楷体"));
    EXPECT_EQ(font_of(*as_body, 2), QStringLiteral("楷体"));
    EXPECT_NE(font_of(*as_body, 3), QStringLiteral("楷体")) << "a heading-styled line is no body text";
    // Beyond the cover nothing differs.
    ASSERT_EQ(kept->paragraphs().size(), as_body->paragraphs().size());
    // Starts at the page break after the cover. The sizes were found equal just above, so both
    // documents can be walked with one index.
    for (int i = 6; i < static_cast<int>(kept->paragraphs().size()); ++i)
        EXPECT_EQ(font_of(*kept, i), font_of(*as_body, i)) << i;
}

// The cover panel's "排除目录" and "不应用标题格式" on a cover whose title is in
// Heading 1 and whose subtitle is in Heading 2. "排除目录" checked sets those
// lines to body text (outline level 9), so that the document's contents field,
// updated, does not list them; unchecked, they keep the level of their style. "不应用标题格式"
// unchecked styles them as headings of their level instead of the cover's
// title look; the cover's other lines keep the look they have by default.
TEST_F(PipelineTest, CoverContentsAndHeadingBoxes)
{
    const QString body = fixtures::p(QStringLiteral("某某大学")) + fixtures::p(QStringLiteral("本科毕业论文")) +
                         fixtures::p(QStringLiteral("基于深度学习的图像识别研究"), QStringLiteral("Heading1"), {},
                                     QStringLiteral("<w:sz w:val=\"44\"/>")) +
                         fixtures::p(QStringLiteral("论文类别：设计"), QStringLiteral("Heading2")) +
                         fixtures::p(QStringLiteral("计算机学院")) + fixtures::p(QStringLiteral("2024年5月")) +
                         PAGE_BREAK + fixtures::p(QStringLiteral("摘要")) +
                         fixtures::p(QStringLiteral("本文研究了图像识别中的深度学习方法，并在公开数据集上验证了其效果。")) +
                         PAGE_BREAK;
    // Kept apart from the cover so that the contents can be put between them in one source and
    // left out of the other.
    const QString chapter = fixtures::p(QStringLiteral("第一章 绪论"), QStringLiteral("Heading1")) +
                            fixtures::p(QStringLiteral("本章介绍研究背景与意义，正文内容较长以便识别为正文段落。"));
    // A contents field Word fills when the document is opened.
    const QString contents =
        fixtures::p(QStringLiteral("目录")) +
        QStringLiteral("<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">"
                       " TOC \\o \"1-3\" \\h \\z \\u </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/>"
                       "</w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>") +
        PAGE_BREAK;
    const QString src = make("headed-cover.docx", body + contents + chapter);
    // The same document without the contents field, for the case where excluding the cover from
    // the contents must change no outline level.
    const QString without_contents = make("headed-cover-no-contents.docx", body + chapter);
    // The font and size of the cover's other lines (0, 1, 4, 5) in the
    // default result: no box moves them.
    QStringList default_others;
    struct Case {
        const char* name;
        bool exclude_toc, exclude_heading;
        bool with_contents;
        // An absent w:outlineLvl reads as an empty string, so "" stands for a level that was not
        // written on the paragraph.
        const char* outline;      // w:outlineLvl of the two lines ("" for none)
        const char* title_font;     // of the title line
        const char* subtitle_font;  // of the Heading 2 line below it
    };
    // "defaults" must stay first, since its result becomes the baseline for the other lines. The
    // remaining rows change one thing each: the contents box, the heading box, or the contents
    // field itself.
    const Case cases[] = {
        {"defaults", true, true, true, "9", "黑体", "宋体"},
        {"contents", false, true, true, "", "黑体", "宋体"},
        {"headings", true, false, true, "9", "楷体", "隶书"},
        // No contents field lists anything: the outline levels stay.
        {"no-contents-field", true, true, false, "", "黑体", "宋体"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchOptions o = all_modules_options();
        o.cover_config.insert(QStringLiteral("exclude_toc"), c.exclude_toc);
        o.cover_config.insert(QStringLiteral("exclude_heading"), c.exclude_heading);
        // Distinct fonts for the two levels show which heading style a cover line received. With
        // the heading box unchecked, the title must take the first and the line below it the
        // second.
        o.heading_config.h1->font_name = QStringLiteral("楷体");
        o.heading_config.h2->font_name = QStringLiteral("隶书");
        o.output_dir = at(QString::fromLatin1(c.name));
        QDir().mkpath(*o.output_dir);
        const ProcessResult r = format_file(c.with_contents ? src : without_contents, o);
        ASSERT_TRUE(r.success) << r.error.toStdString();
        auto out = docx::Document::open(r.output_path);
        const std::vector<docx::Paragraph> paragraphs = out->paragraphs();
        auto font_of = [&](int index) {
            const docx::Paragraph& p = paragraphs.at(static_cast<size_t>(index));
            const docx::Element fonts = p.runs().empty() ? docx::Element() : p.runs().front().properties().child("w:rFonts");
            return fonts ? fonts.attr("w:eastAsia") : QString();
        };
        QStringList others;
        // Each entry joins font and size, so a change in either shows. The first run is taken
        // without a check because these lines all have text.
        for (int i : {0, 1, 4, 5})
            others << font_of(i) + QLatin1Char('/') +
                          paragraphs.at(size_t(i)).runs().front().properties().child("w:sz").attr("w:val");
        // The first case fills the baseline and so matches itself; the comparison starts to tell
        // something from the second case on.
        if (default_others.isEmpty())
            default_others = others;
        EXPECT_EQ(others, default_others);
        for (int i : {2, 3})
            EXPECT_EQ(paragraphs.at(size_t(i)).properties().child("w:outlineLvl").attr("w:val"),
                      QString::fromLatin1(c.outline)) << i;
        EXPECT_EQ(font_of(2), QString::fromUtf8(c.title_font));
        EXPECT_EQ(font_of(3), QString::fromUtf8(c.subtitle_font));
        // The chapter is a heading and no outline level is written there.
        int chapter = 0;
        // Looked up by text because its index differs between the sources: the contents put three
        // more paragraphs before it, the title, the field and the page break.
        while (chapter < int(paragraphs.size()) && paragraphs[size_t(chapter)].text() != QStringLiteral("第一章 绪论"))
            ++chapter;
        ASSERT_LT(chapter, int(paragraphs.size()));
        // The heading step still styles the chapter in every case, so excluding the cover does not
        // switch headings off for the rest.
        EXPECT_EQ(font_of(chapter), QStringLiteral("楷体"));
        // Level 9 is written on cover lines alone; on the chapter it would take the heading out of
        // the contents.
        EXPECT_FALSE(paragraphs.at(size_t(chapter)).properties().child("w:outlineLvl"));
    }
}

// A document whose only heading stands on its cover: given to the heading
// step, that line is counted, and no notice says that no heading was found.
TEST_F(PipelineTest, ACoverHeadingGivenToTheHeadingStepIsCounted)
{
    // The title is the one line in a heading style, and the page break after the date ends the
    // cover. The abstract's title is a plain paragraph and must not be counted, or the numbers
    // below would be off by one.
    const QString src = make("cover-heading-only.docx",
                             fixtures::p(QStringLiteral("某某大学")) +
                                 fixtures::p(QStringLiteral("基于深度学习的图像识别研究"), QStringLiteral("Heading1")) +
                                 fixtures::p(QStringLiteral("2024年5月")) + PAGE_BREAK + fixtures::p(QStringLiteral("摘要")) +
                                 fixtures::p(QStringLiteral("本文研究了图像识别中的深度学习方法，并在公开数据集上验证了其效果。")));
    for (bool exclude : {true, false}) {
        SCOPED_TRACE(exclude);
        BatchOptions o = all_modules_options();
        o.cover_config.insert(QStringLiteral("exclude_heading"), exclude);
        o.output_dir = at(QStringLiteral("heading-only-%1").arg(exclude));
        QDir().mkpath(*o.output_dir);
        const ProcessResult r = format_file(src, o);
        ASSERT_TRUE(r.success) << r.error.toStdString();
        // Excluded, the title is left to the cover step and the count is 0; given to the heading
        // step, it is 1.
        EXPECT_EQ(r.heading_count, exclude ? 0 : 1);
        // Uses contains and not the whole list, since the other modules are on as well and may
        // leave notices of their own. Count and notice must agree: 0 with the notice, 1 without
        // it.
        EXPECT_EQ(r.notices.contains(QStringLiteral("未识别到标题，标题格式已跳过")), exclude);
    }
}
