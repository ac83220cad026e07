// Every control of the format tabs and the options row, one change at a
// time: the window's batch options (what "开始处理" would run) against the
// freshly opened window's, on a small thesis. Each change must alter the
// result where it should and nowhere else, and the command line given the
// same setting (--config, or its flag) must write the same document.

#include "app/main_window.h"
#include "cli/cli.h"
#include "core/format/module_defaults.h"
#include "features/body_style_batch/dialog.h"
#include "ui/caption_settings.h"
#include "ui/cover_settings.h"
#include "ui/header_footer_settings.h"
#include "ui/file_area.h"
#include "ui/heading_settings.h"
#include "ui/preview_dialog.h"
#include "ui/settings_blocks.h"
#include "ui/toc_settings.h"
#include "ui/unit_value_input.h"

#include "box_recorder.h"
#include "common/doc_builder.h"
#include "control_effects.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvane;
using fixtures::p;

namespace {

// The math namespace, bound to the m prefix on the oMath element itself in equation(), so the
// snippet does not depend on which prefixes the document's root element declares.
const QString M_NS = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/math");

// Extra style XML handed to make_document for each of the three source documents. The quoted
// sentence in thesis_body names this style id. That paragraph is ¶25 of the plain thesis, the
// single one the body-quote case expects to change.
const QString QUOTE_STYLE = QStringLiteral(
    "<w:style w:type=\"paragraph\" w:styleId=\"Quote\"><w:name w:val=\"Quote\"/>"
    "<w:basedOn w:val=\"Normal\"/></w:style>");

// The break sits in a paragraph of its own, so it takes a number in the ¶ count: ¶5 after the
// cover and ¶26 before the second chapter. An extra one put in anywhere shifts the expected
// numbers of the paragraphs behind it.
QString page_break() { return QStringLiteral("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"); }

// A paragraph that ends the front-matter section.
QString section_end()
{
    // In WordprocessingML a sectPr inside a paragraph's properties closes the section that ends
    // with that paragraph, so what stands before it becomes sect0 and what follows sect1. The
    // measures are in twentieths of a point: a margin of 1440 is 72 pt, one inch. The paragraph
    // has no text but still counts, as ¶13.
    return QStringLiteral("<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                          "<w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\""
                          " w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:pPr></w:p>");
}

// A display equation with its number at the end: tab, equation, tab, number.
QString equation(const QString& formula, const QString& number)
{
    // The three-argument arg() fills the places in one pass, so a percent sign in the formula or
    // number is not taken for a place marker. The texts go in as raw XML: a formula with "<" or
    // "&" would have to be escaped by the caller.
    return QStringLiteral("<w:p><w:r><w:tab/></w:r><m:oMath xmlns:m=\"%1\"><m:r><m:t>%2</m:t></m:r></m:oMath>"
                          "<w:r><w:tab/><w:t>%3</w:t></w:r></w:p>")
        .arg(M_NS, formula, number);
}

// A table of two rows, the first serving as its header. The paragraphs inside the cells stay out
// of the ¶ count and the table is a piece of its own: the caption is ¶23, the table is tbl0, and
// the sentence after it is ¶24.
QString data_table()
{
    // A table cell has to hold at least one paragraph to be valid, hence p() and not bare text.
    // The cell width repeats the 2000 of the grid column.
    auto cell = [](const QString& text) {
        return QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr>%1</w:tc>").arg(p(text));
    };
    // The four cells are filled by one arg() call, row by row. Chained single calls would scan the
    // XML of cells already inserted again, and a percent sign followed by a digit in a cell text
    // would be replaced.
    return QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
                          "<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>"
                          "<w:tr>%1%2</w:tr><w:tr>%3%4</w:tr></w:tbl>")
        .arg(cell("参数"), cell("取值"), cell("学习率"), cell("0.01"));
}

// A thesis in miniature: a cover, an abstract, a typed contents page ending
// the front-matter section, chapters with headings of five levels, body
// text, figure and table captions with a table, an equation with its number,
// a formula caption and a reference list.
enum class Fixture { Thesis, OneSection, HeadedCover };

// A contents field with nothing in it yet (Word fills it on opening).
QString contents_field()
{
    return QStringLiteral("<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\">"
                          " TOC \\o \"1-3\" \\h \\z \\u </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/>"
                          "</w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>");
}

// `headed_cover`: the cover's title line in the Heading 1 style, as authors
// often set it, and a contents field before the typed contents lines.
QString thesis_body(bool with_front_section = true, bool headed_cover = false)
{
    // The expected pieces of the cases count these paragraphs from 0: cover ¶0 to ¶4, abstract ¶6
    // to ¶8, contents title ¶9 with entries ¶10 to ¶12, section end ¶13, first chapter ¶14 to ¶25,
    // second chapter ¶27 to ¶31, references ¶32 and ¶33. Without the front section a page break
    // takes place ¶13, so the count holds. With the headed cover the contents field becomes ¶10
    // and what follows moves up by one. Adding or removing a paragraph means renumbering the
    // cases.
    return p("某某大学") + p("本科毕业论文") +
           p("基于深度学习的图像识别研究", headed_cover ? QStringLiteral("Heading1") : QString()) + p("计算机学院") +
           p("2024年5月") + page_break() + p("摘要") +
           p("本文研究了图像识别中的深度学习方法，提出了一种新的网络结构，并在公开数据集上验证了其效果。") +
           p("关键词：深度学习；图像识别") + p("目录") + (headed_cover ? contents_field() : QString()) +
           p("第一章 绪论\t1", "TOC1") +
           p("1.1 研究背景\t1", "TOC2") + p("第二章 方法\t2", "TOC1") +
           (with_front_section ? section_end() : page_break()) +
           p("第一章 绪论", "Heading1") +
           p("本章介绍研究背景与意义，“注意力机制”是近年来深度学习的重要进展，正文内容较长以便识别为正文段落。") +
           p("1.1 研究背景", "Heading2") + p("如图1.1所示，系统由三部分组成，每一部分各司其职。") +
           p("图1.1 系统结构", "Caption") + p("1.1.1 研究现状", "Heading3") + p("1.1.1.1 国内现状", "Heading4") +
           p("1.1.1.1.1 早期工作", "Heading5") + p("国内的早期工作集中于手工特征的设计与选择。") +
           p("表1.1 参数设置", "Caption") + data_table() + p("表中列出了实验所用的主要参数。") +
           p("“只有不断试验，才能得到可靠的结论。”", "Quote") + page_break() + p("第二章 方法", "Heading1") + p("本章给出方法的推导过程，由式（2.1）可知能量与质量成正比。") +
           equation("E=mc^2", "(2.1)") + p("公式2.2 动能定理") + p("图2.1 算法流程", "Caption") +
           p("参考文献") + p("[1] 张三. 图像识别综述[J]. 计算机学报, 2020, 43(1): 1-20.");
}

// One setting, told twice: as a change to a freshly opened window, and as JSON or flags for the
// command line. run() formats the same source both ways and compares the two results with each
// other, and the window's with the default. An empty json string means that no --config file is
// written.
struct Case {
    const char* name;
    // Applied once to a new window, before its batch options are read. Many of these lambdas
    // capture helper lambdas of their test by reference, so a case must be run inside the test
    // that builds it.
    std::function<void(MainWindow&)> change;
    // The same setting for the command line: a --config object and flags.
    const char* json;
    // Placed after "--modules all" on the command line. A case that brings its own --modules
    // therefore gives the option twice and relies on the later one counting.
    QStringList flags;
    // Where the result must differ from the default result (see resolve_pieces).
    QStringList changed;
    // Being last and having a default, it can be left out of a case's braces. Only the cases that
    // need one section or a headed cover name it.
    Fixture fixture = Fixture::Thesis;
};

// Holds the source documents, their default results and the comparison shared by the tests below.
// GoogleTest builds a new object for each TEST_F, so sources and defaults are made anew each time
// and no test sees another's files.
class ControlEffectsTest : public ::testing::Test {
protected:
    // Writes each kind of thesis once and formats it with the options of an untouched window. That
    // result is the reference for the cases, so it has to exist before run() is called. A failed
    // ASSERT here ends the set-up, and GoogleTest then skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // One row for each Fixture value. The name becomes the file name, and "thesis" is relied
        // on later: the preview cases address the document as "thesis.docx" in their JSON.
        struct Made {
            Fixture fixture;
            const char* name;
            bool front_section, headed_cover;
        };
        // A new Fixture value needs a row here. run() looks up with operator[], which quietly adds
        // an empty path and an empty result for a key that was not made.
        for (const Made& m : {Made{Fixture::Thesis, "thesis", true, false},
                              Made{Fixture::OneSection, "thesis-one-section", false, false},
                              Made{Fixture::HeadedCover, "thesis-headed-cover", true, true}}) {
            const QString path = dir.filePath(QStringLiteral("%1.docx").arg(m.name));
            fixtures::make_document(thesis_body(m.front_section, m.headed_cover), QUOTE_STYLE)->save(path);
            sources[m.fixture] = path;
            // A new window for each document, so the reference comes from the settings a user
            // meets on opening, with no change made to them.
            MainWindow w;
            QString error;
            defaults[m.fixture] = uitest::format_into_pieces(
                path, dir.filePath(QStringLiteral("default-%1").arg(m.name)), w._batch_options(), &error);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
    }

    // The window's result and the command line's, each against the default.
    void run(const Case& c)
    {
        // Names the case in failures raised further down, since the many cases of a table share
        // these same lines.
        SCOPED_TRACE(c.name);
        const QString source = sources[c.fixture];
        // A window per case keeps the changes apart: a control set by one case cannot colour the
        // result of the next.
        MainWindow w;
        MainWindow::Hooks hooks;
        // Installed before the change is made, so that a box raised while a control is being
        // switched already goes through the recorder's runner.
        hooks.run_box = boxes.runner();
        w.set_hooks(hooks);
        c.change(w);
        QString error;
        // Output goes to a folder named after the case, as do the command line's result and the
        // config file. Names must therefore be unique within a test, and usable as file names.
        const uitest::ResultPieces gui =
            uitest::format_into_pieces(source, dir.filePath(QStringLiteral("gui-%1").arg(c.name)), w._batch_options(),
                                       &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();

        // The starting point is the full set of modules, which the first test shows to equal the
        // untouched window. A case then needs to state only what it alters.
        QStringList args = {"--modules", "all"};
        // Qt compares an empty and a null QString as equal, so a case with "" for its JSON takes
        // the branch without a config file and runs on flags alone.
        if (QString(c.json) != QString()) {
            const QString config = dir.filePath(QStringLiteral("%1.json").arg(c.name));
            QFile f(config);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.json);
            // Closing flushes the buffered text to disk. The file is read by path later, so it
            // must be complete before the arguments are parsed.
            f.close();
            args << "--config" << config;
        }
        // The case's flags come after the general ones so that they can override them, and the
        // source document is the last argument.
        args << c.flags << source;
        cli::FormatRequest request;
        // The parser fills the request and returns a usage text when it cannot accept the
        // arguments. An empty string means that request.options may be used.
        const QString usage = cli::parse_format_arguments(args, request);
        ASSERT_TRUE(usage.isEmpty()) << usage.toStdString();
        const uitest::ResultPieces cmd = uitest::format_into_pieces(
            source, dir.filePath(QStringLiteral("cli-%1").arg(c.name)), request.options, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();

        // The reference belongs to the same source document as the case. Comparing across fixtures
        // would show differences in the text itself, not the effect of the setting.
        const uitest::ResultPieces& reference = defaults[c.fixture];
        const QStringList changed = uitest::changed_pieces(gui, reference);
        // The two lists must match in both directions: a piece that changes without being named
        // fails the case, and so does a named piece that stays as it was. Order counts too, since
        // QStringList compares by position. The cases name their pieces in string order, which
        // puts ¶15 before ¶7.
        const QStringList expected = uitest::resolve_pieces(c.changed, reference);
        EXPECT_TRUE(changed == expected) << c.name << " changed:\n"
                                         << uitest::described(changed, reference) << "\nexpected:\n"
                                         << uitest::described(expected, reference);
        // Independent of the check above, and made with EXPECT so that one run reports both. It
        // also gives cases with an empty change list a purpose: the two ways of giving the setting
        // must still lead to the same document.
        const QStringList apart = uitest::changed_pieces(gui, cmd);
        EXPECT_TRUE(apart.isEmpty()) << c.name << ": the window and the command line differ in\n"
                                     << uitest::described(apart, reference);
    }

    // Holds the sources, configs and results of one test and removes them with the fixture object.
    // SetUp checks isValid() first, because each path below is built on it.
    QTemporaryDir dir;
    // Path of the unformatted document for each kind. Window and command line both start from this
    // one file.
    QMap<Fixture, QString> sources;
    // Result of the untouched window for each kind. It is filled in SetUp and then only read, so
    // the cases can be run in any order.
    QMap<Fixture, uitest::ResultPieces> defaults;
    // Shared by the windows of one test. run() and the preview cases both take their box runner
    // from it.
    uitest::BoxRecorder boxes;
};

// The default batch of the window is the command line's "--modules all".
TEST_F(ControlEffectsTest, TheFreshWindowRunsWhatTheCommandLineRunsWithAllModules)
{
    // Nothing is changed and no flag is given, so both lists must be empty. This also shows that
    // formatting the same source twice with the same options gives equal pieces, without which the
    // other comparisons would mean nothing.
    run({"fresh", [](MainWindow&) {}, "", {}, {}});
}

// The check boxes of "处理选项"; the command line's --modules and flags.
TEST_F(ControlEffectsTest, OptionsRow)
{
    // The modules that "all" stands for, written out. If "all" came to cover a further module,
    // without() would leave that one out as well, and the window and the command line would come
    // apart in these cases.
    const QStringList all_but = {"heading", "body", "caption", "toc", "header-footer", "cover"};
    auto without = [&](const QString& module) {
        // Works on a copy, so the full list serves each call. For example, without("toc") gives
        // --modules heading,body,caption,header-footer,cover.
        QStringList m = all_but;
        m.removeAll(module);
        return QStringList{"--modules", m.join(',')};
    };
    // Switching a module off must change just the pieces that module sets: no-heading lists the
    // six headings, ¶14, ¶16, ¶19, ¶20, ¶21 and ¶27. An empty list is a demand as well:
    // drop-breaks must leave this thesis as the default result has it.
    const Case cases[] = {
        {"no-cover", [](MainWindow& w) { w.chk_cover->setChecked(false); }, "", without("cover"), {"¶0", "¶1", "¶3", "¶4"}},
        {"no-heading", [](MainWindow& w) { w.chk_heading->setChecked(false); }, "", without("heading"), {"¶14", "¶16", "¶19", "¶20", "¶21", "¶27"}},
        {"no-body", [](MainWindow& w) { w.chk_body_style->setChecked(false); }, "", without("body"), {"¶15", "¶17", "¶22", "¶24", "¶25", "¶28", "¶33", "¶7", "¶8"}},
        {"no-caption", [](MainWindow& w) { w.chk_caption->setChecked(false); }, "", without("caption"), {"tbl0", "¶18", "¶23", "¶30", "¶31"}},
        {"no-renumber", [](MainWindow& w) { w.chk_renumber->setChecked(false); }, "", {"--no-renumber"}, {"¶18", "¶23", "¶30", "¶31"}},
        {"drop-breaks", [](MainWindow& w) { w.chk_preserve_page_breaks->setChecked(false); }, "",
         {"--drop-chapter-breaks"}, {}},
        {"no-toc", [](MainWindow& w) { w.chk_toc->setChecked(false); }, "", without("toc"), {"styles", "¶10", "¶11", "¶12", "¶9"}},
        {"no-header-footer", [](MainWindow& w) { w.chk_header_footer->setChecked(false); }, "",
         without("header-footer"), {"footers", "headers", "sect0", "sect1", "¶13"}},
    };
    // An ASSERT that fails inside run() returns from that call only. The loop goes on, so one
    // broken case does not hide the others.
    for (const Case& c : cases)
        run(c);
}

// The first level goes through nine settings of the style group, and levels 2 to 5 through the
// font alone, which shows that each group reaches its own level. Level 1 has two headings, ¶14 and
// ¶27, and the deeper levels one each.
TEST_F(ControlEffectsTest, HeadingTab)
{
    // Finds the style group of a level in the window passed in, since each case has a window of
    // its own. Levels run from 1 to 5.
    auto h = [](MainWindow& w, int level) {
        _HeadingStyleGroup* groups[] = {w.heading_settings->h1_group, w.heading_settings->h2_group,
                                        w.heading_settings->h3_group, w.heading_settings->h4_group,
                                        w.heading_settings->h5_group};
        // Level 1 is index 0. There is no range check: a level outside 1 to 5 would read past the
        // array.
        return groups[level - 1];
    };
    // Each value has to differ from the one the window opens with, otherwise nothing changes and
    // the case fails on its list. Both sides must also state the same value in their own form. The
    // h2-off case shows how a level is switched off: a click on its check box in the window, null
    // for that level in the JSON.
    const Case cases[] = {
        {"h1-font", [&](MainWindow& w) { select_text(h(w, 1)->fields->font, "楷体"); },
         R"J({"heading": {"h1": {"font_name": "楷体"}}})J", {}, {"¶14", "¶27"}},
        {"h1-size", [&](MainWindow& w) { h(w, 1)->fields->size->set_value(26); },
         R"J({"heading": {"h1": {"font_size": 26}}})J", {}, {"¶14", "¶27"}},
        {"h1-bold", [&](MainWindow& w) { h(w, 1)->fields->bold->setChecked(false); },
         R"J({"heading": {"h1": {"bold": false}}})J", {}, {"¶14", "¶27"}},
        {"h1-italic", [&](MainWindow& w) { h(w, 1)->fields->italic->setChecked(true); },
         R"J({"heading": {"h1": {"italic": true}}})J", {}, {"¶14", "¶27"}},
        {"h1-color", [&](MainWindow& w) { select_text(h(w, 1)->fields->color, "红色"); },
         R"J({"heading": {"h1": {"color_name": "红色"}}})J", {}, {"¶14", "¶27"}},
        {"h1-alignment", [&](MainWindow& w) { select_text(h(w, 1)->fields->alignment, "右对齐"); },
         R"J({"heading": {"h1": {"alignment": "右对齐"}}})J", {}, {"¶14", "¶27"}},
        {"h1-before", [&](MainWindow& w) { h(w, 1)->fields->set_space_before_pt(30); },
         R"J({"heading": {"h1": {"space_before": 30}}})J", {}, {"¶14", "¶27"}},
        {"h1-after", [&](MainWindow& w) { h(w, 1)->fields->set_space_after_pt(30); },
         R"J({"heading": {"h1": {"space_after": 30}}})J", {}, {"¶14", "¶27"}},
        {"h1-line", [&](MainWindow& w) { h(w, 1)->fields->set_line_spacing_value(2.0); },
         R"J({"heading": {"h1": {"line_spacing": 2.0}}})J", {}, {"¶14", "¶27"}},
        {"h2-font", [&](MainWindow& w) { select_text(h(w, 2)->fields->font, "楷体"); },
         R"J({"heading": {"h2": {"font_name": "楷体"}}})J", {}, {"¶16"}},
        {"h3-font", [&](MainWindow& w) { select_text(h(w, 3)->fields->font, "楷体"); },
         R"J({"heading": {"h3": {"font_name": "楷体"}}})J", {}, {"¶19"}},
        {"h4-font", [&](MainWindow& w) { select_text(h(w, 4)->fields->font, "楷体"); },
         R"J({"heading": {"h4": {"font_name": "楷体"}}})J", {}, {"¶20"}},
        {"h5-font", [&](MainWindow& w) { select_text(h(w, 5)->fields->font, "楷体"); },
         R"J({"heading": {"h5": {"font_name": "楷体"}}})J", {}, {"¶21"}},
        {"h2-off", [&](MainWindow& w) { h(w, 2)->enable_check->click(); }, R"J({"heading": {"h2": null}})J", {}, {"¶16"}},
    };
    for (const Case& c : cases)
        run(c);
}

// Body text here is ¶7, ¶8, ¶15, ¶17, ¶22, ¶24, ¶25, ¶28 and ¶33: abstract, chapter text, the
// quotation and the reference entry. Most settings alter all nine, and the cases with shorter
// lists show where a setting has a limit.
TEST_F(ControlEffectsTest, BodyTab)
{
    // The shorter lists follow from the text. The body colour leaves out the quotation ¶25, which
    // has a colour setting of its own. The indent settings leave out the reference entry ¶33. With
    // the indent on the first paragraph alone, ¶7 also drops out, because it is the first body
    // paragraph and keeps the indent it has by default. The two colours are set through the
    // editor's fields, not through a widget.
    const Case cases[] = {
        {"body-font", [](MainWindow& w) { w.body_style_editor->font_combo->setCurrentText("楷体"); },
         R"J({"body_style": {"font_name": "楷体"}})J", {}, {"¶15", "¶17", "¶22", "¶24", "¶25", "¶28", "¶33", "¶7", "¶8"}},
        {"body-size", [](MainWindow& w) { w.body_style_editor->size_combo->set_value(14); },
         R"J({"body_style": {"font_size_px": 14}})J", {}, {"¶15", "¶17", "¶22", "¶24", "¶25", "¶28", "¶33", "¶7", "¶8"}},
        {"body-line", [](MainWindow& w) { select_text(w.body_style_editor->line_spacing_combo, "2.0"); },
         R"J({"body_style": {"line_spacing": 2.0}})J", {}, {"¶15", "¶17", "¶22", "¶24", "¶25", "¶28", "¶33", "¶7", "¶8"}},
        {"body-before", [](MainWindow& w) { w.body_style_editor->space_before_input->set_mm_value(5); },
         R"J({"body_style": {"space_before_mm": 5}})J", {}, {"¶15", "¶17", "¶22", "¶24", "¶25", "¶28", "¶33", "¶7", "¶8"}},
        {"body-after", [](MainWindow& w) { w.body_style_editor->space_after_input->set_mm_value(5); },
         R"J({"body_style": {"space_after_mm": 5}})J", {}, {"¶15", "¶17", "¶22", "¶24", "¶25", "¶28", "¶33", "¶7", "¶8"}},
        {"body-alignment", [](MainWindow& w) { select_text(w.body_style_editor->alignment_combo, "两端对齐"); },
         R"J({"body_style": {"alignment": "两端对齐"}})J", {}, {"¶15", "¶17", "¶22", "¶24", "¶25", "¶28", "¶33", "¶7", "¶8"}},
        {"body-color", [](MainWindow& w) { w.body_style_editor->_color_hex = "#FF0000"; },
         R"J({"body_style": {"color_hex": "#FF0000"}})J", {}, {"¶15", "¶17", "¶22", "¶24", "¶28", "¶33", "¶7", "¶8"}},
        {"body-indent", [](MainWindow& w) { w.body_style_editor->indent_mode_combo->setCurrentText("无"); },
         R"J({"body_style": {"indent_mode": "无"}})J", {}, {"¶15", "¶17", "¶22", "¶24", "¶25", "¶28", "¶7", "¶8"}},
        {"body-indent-scope", [](MainWindow& w) { w.body_style_editor->indent_scope_combo->setCurrentText("仅首段"); },
         R"J({"body_style": {"indent_scope": "仅首段"}})J", {}, {"¶15", "¶17", "¶22", "¶24", "¶25", "¶28", "¶8"}},
        {"body-indent-distance", [](MainWindow& w) { w.body_style_editor->indent_input->set_mm_value(10); },
         R"J({"body_style": {"indent_mm": 10}})J", {}, {"¶15", "¶17", "¶22", "¶24", "¶25", "¶28", "¶7", "¶8"}},
        {"body-keywords", [](MainWindow& w) {
             // The word stands in ¶7, ¶8 and ¶15, and those three must change. The cover title ¶2
             // holds it too but is not listed, as the body step stays off the cover by default.
             w.body_style_editor->keywords_edit->setText("深度学习");
             w.body_style_editor->chk_keyword_bold->setChecked(true);
         },
         R"J({"body_style": {"keywords": ["深度学习"], "keyword_bold": true}})J", {}, {"¶15", "¶7", "¶8"}},
        {"body-quote", [](MainWindow& w) { w.body_style_editor->_quote_color_hex = "#FF0000"; },
         R"J({"body_style": {"quote_color_hex": "#FF0000"}})J", {}, {"¶25"}},
        {"body-list", [](MainWindow& w) { w.body_style_editor->list_mode_combo->setCurrentText("转为有序列表"); },
         R"J({"body_style": {"list_mode": "转为有序列表"}})J", {}, {"¶25"}},
        {"body-exclude", [](MainWindow& w) {
             // An excluded paragraph is left without the body style it gets by default, so it
             // shows up as a change. The word given here occurs in ¶22 alone.
             w.body_style_editor->range_combo->setCurrentText("排除指定内容");
             w.body_style_editor->exclude_edit->setText("手工特征");
         },
         R"J({"body_range": {"mode": "排除指定内容", "exclude_keywords": ["手工特征"]}})J", {}, {"¶22"}},
    };
    for (const Case& c : cases)
        run(c);
}

// The settings act on different pieces: figure captions are ¶18 and ¶31, the table caption ¶23,
// the table tbl0, the equation ¶29 and the typed formula caption ¶30. A new number form also
// reaches the sentences that cite the number: ¶17 cites figure 1.1 and ¶28 equation 2.1. No
// sentence cites table 1.1, so tab-number changes ¶23 alone.
TEST_F(ControlEffectsTest, CaptionTab)
{
    // These three helpers fetch a group from the window at hand. The cases capture them by
    // reference, so they must outlive the loop at the end of the test.
    auto fig = [](MainWindow& w) { return w.caption_settings->figure_group; };
    auto tab = [](MainWindow& w) { return w.caption_settings->table_group; };
    auto fml = [](MainWindow& w) { return w.caption_settings->formula_group; };
    // Some window values are in another unit than the JSON. The border boxes count in eighths: 12
    // in the outer box is 12 / 8 = 1.5 in the config, and 2 in the inner box is 2 / 8 = 0.25. The
    // table's own style is split by target: font, size and bold show in tbl0, while italic,
    // colour, alignment, space before and line spacing show in ¶23.
    const Case cases[] = {
        {"fig-font", [&](MainWindow& w) { select_text(fig(w)->style->font, "黑体"); },
         R"J({"caption": {"figure": {"font_name": "黑体"}}})J", {}, {"¶18", "¶31"}},
        {"fig-size", [&](MainWindow& w) { fig(w)->style->size->set_value(12); },
         R"J({"caption": {"figure": {"font_size": 12}}})J", {}, {"¶18", "¶31"}},
        {"fig-color", [&](MainWindow& w) { select_text(fig(w)->style->color, "红色"); },
         R"J({"caption": {"figure": {"color_name": "红色"}}})J", {}, {"¶18", "¶31"}},
        {"fig-bold", [&](MainWindow& w) { fig(w)->style->bold->setChecked(true); },
         R"J({"caption": {"figure": {"bold": true}}})J", {}, {"¶18", "¶31"}},
        {"fig-italic", [&](MainWindow& w) { fig(w)->style->italic->setChecked(true); },
         R"J({"caption": {"figure": {"italic": true}}})J", {}, {"¶18", "¶31"}},
        {"fig-alignment", [&](MainWindow& w) { select_text(fig(w)->style->alignment, "居中"); },
         R"J({"caption": {"figure": {"alignment": "居中"}}})J", {}, {"¶18", "¶31"}},
        {"fig-before", [&](MainWindow& w) { fig(w)->style->before_spin->setValue(12); },
         R"J({"caption": {"figure": {"space_before": 12}}})J", {}, {"¶18", "¶31"}},
        {"fig-after", [&](MainWindow& w) { fig(w)->style->after_spin->setValue(12); },
         R"J({"caption": {"figure": {"space_after": 12}}})J", {}, {"¶18", "¶31"}},
        {"fig-line", [&](MainWindow& w) { fig(w)->style->set_line_spacing_value(1.5); },
         R"J({"caption": {"figure": {"line_spacing": 1.5}}})J", {}, {"¶18", "¶31"}},
        {"tab-font", [&](MainWindow& w) { select_text(tab(w)->style->font, "黑体"); },
         R"J({"caption": {"table": {"font_name": "黑体"}}})J", {}, {"tbl0"}},
        {"tab-size", [&](MainWindow& w) { tab(w)->style->size->set_value(12); },
         R"J({"caption": {"table": {"font_size": 12}}})J", {}, {"tbl0"}},
        {"tab-bold", [&](MainWindow& w) { tab(w)->style->bold->setChecked(true); },
         R"J({"caption": {"table": {"bold": true}}})J", {}, {"tbl0"}},
        {"tab-italic", [&](MainWindow& w) { tab(w)->style->italic->setChecked(true); },
         R"J({"caption": {"table": {"italic": true}}})J", {}, {"¶23"}},
        {"tab-color", [&](MainWindow& w) { select_text(tab(w)->style->color, "红色"); },
         R"J({"caption": {"table": {"color_name": "红色"}}})J", {}, {"¶23"}},
        {"tab-alignment", [&](MainWindow& w) { select_text(tab(w)->style->alignment, "居中"); },
         R"J({"caption": {"table": {"alignment": "居中"}}})J", {}, {"¶23"}},
        {"tab-before", [&](MainWindow& w) { tab(w)->style->before_spin->setValue(12); },
         R"J({"caption": {"table": {"space_before": 12}}})J", {}, {"¶23"}},
        // The caption stands above its table: the caption gap is its space after.
        {"tab-after", [&](MainWindow& w) { tab(w)->style->after_spin->setValue(12); },
         R"J({"caption": {"table": {"space_after": 12}}})J", {}, {}},
        {"tab-line", [&](MainWindow& w) { tab(w)->style->set_line_spacing_value(1.5); },
         R"J({"caption": {"table": {"line_spacing": 1.5}}})J", {}, {"¶23"}},
        {"tab-align", [&](MainWindow& w) { select_text(tab(w)->table_align, "右对齐"); },
         R"J({"caption": {"table": {"table_align": "右对齐"}}})J", {}, {"tbl0"}},
        {"tab-width", [&](MainWindow& w) { select_text(tab(w)->width_mode, "固定宽度"); },
         R"J({"caption": {"table": {"width_mode": "固定宽度"}}})J", {}, {"tbl0"}},
        {"tab-repeat", [&](MainWindow& w) { tab(w)->repeat_header->setChecked(false); },
         R"J({"caption": {"table": {"repeat_header": false}}})J", {}, {"tbl0"}},
        {"tab-gap", [&](MainWindow& w) { tab(w)->caption_gap->setValue(12); },
         R"J({"caption": {"table": {"caption_gap": 12}}})J", {}, {"¶23"}},
        {"tab-outer", [&](MainWindow& w) { tab(w)->outer_border->setValue(12); },
         R"J({"caption": {"table": {"outer_border_width": 1.5}}})J", {}, {"tbl0"}},
        {"tab-inner", [&](MainWindow& w) { tab(w)->inner_border->setValue(2); },
         R"J({"caption": {"table": {"inner_border_width": 0.25}}})J", {}, {"tbl0"}},
        {"tab-header-bg", [&](MainWindow& w) { select_text(tab(w)->header_bg, "浅灰"); },
         R"J({"caption": {"table": {"header_bg_color": "浅灰"}}})J", {}, {"tbl0"}},
        {"tab-content-bg", [&](MainWindow& w) { select_text(tab(w)->content_bg, "浅黄"); },
         R"J({"caption": {"table": {"content_bg_color": "浅黄"}}})J", {}, {"tbl0"}},
        {"tab-h-align", [&](MainWindow& w) { select_text(tab(w)->cell_h_align, "居中"); },
         R"J({"caption": {"table": {"cell_h_align": "居中"}}})J", {}, {"tbl0"}},
        {"tab-v-align", [&](MainWindow& w) { select_text(tab(w)->cell_v_align, "顶端对齐"); },
         R"J({"caption": {"table": {"cell_v_align": "顶端对齐"}}})J", {}, {"tbl0"}},
        {"tab-padding", [&](MainWindow& w) { tab(w)->cell_padding->setValue(4); },
         R"J({"caption": {"table": {"cell_padding": 4}}})J", {}, {"tbl0"}},
        {"tab-caption-font", [&](MainWindow& w) { select_text(tab(w)->caption_font, "黑体"); },
         R"J({"caption": {"table": {"caption_font_name": "黑体"}}})J", {}, {"¶23"}},
        {"tab-caption-size", [&](MainWindow& w) { tab(w)->caption_size->set_value(12); },
         R"J({"caption": {"table": {"caption_font_size": 12}}})J", {}, {"¶23"}},
        {"tab-caption-bold", [&](MainWindow& w) { tab(w)->caption_bold->setChecked(false); },
         R"J({"caption": {"table": {"caption_bold": false}}})J", {}, {"¶23"}},
        {"tab-number", [&](MainWindow& w) { select_text(tab(w)->number_format, "表X-X"); },
         R"J({"caption": {"table": {"number_format": "表X-X"}}})J", {}, {"¶23"}},
        {"fig-number-dash", [&](MainWindow& w) { select_text(fig(w)->number_format, "图X-X"); },
         R"J({"caption": {"figure": {"number_format": "图X-X"}}})J", {}, {"¶17", "¶18", "¶31"}},
        {"fig-number-chinese", [&](MainWindow& w) { select_text(fig(w)->number_format, "图一"); },
         R"J({"caption": {"figure": {"number_format": "图一"}}})J", {}, {"¶17", "¶18", "¶31"}},
        // A section switched off leaves what it sets alone, and only that.
        {"fig-numbering-off", [&](MainWindow& w) {
             // The form is set before the section is switched off, so that there is something to
             // suppress. On its own this form changes ¶17, ¶18 and ¶31, as fig-number-dash shows.
             // With the section off none of them may move.
             select_text(fig(w)->number_format, "图X-X");
             fig(w)->numbering_card->enable_check->click();
         },
         R"J({"caption": {"figure": {"number_format": "图X-X", "numbering_enabled": false}}})J", {}, {}},
        {"fig-style-off", [&](MainWindow& w) { fig(w)->style_card->enable_check->click(); },
         R"J({"caption": {"figure": {"style_enabled": false}}})J", {}, {"¶18", "¶31"}},
        {"tab-style-off", [&](MainWindow& w) { tab(w)->style_card->enable_check->click(); },
         R"J({"caption": {"table": {"style_enabled": false}}})J", {}, {"tbl0", "¶23"}},
        {"tab-borders-off", [&](MainWindow& w) { tab(w)->borders_card->enable_check->click(); },
         R"J({"caption": {"table": {"borders_enabled": false}}})J", {}, {"tbl0"}},
        {"tab-cells-off", [&](MainWindow& w) { tab(w)->cells_card->enable_check->click(); },
         R"J({"caption": {"table": {"cells_enabled": false}}})J", {}, {"tbl0"}},
        {"tab-layout-off", [&](MainWindow& w) { tab(w)->layout_card->enable_check->click(); },
         R"J({"caption": {"table": {"layout_enabled": false}}})J", {}, {"tbl0"}},
        {"tab-caption-off", [&](MainWindow& w) { tab(w)->caption_card->enable_check->click(); },
         R"J({"caption": {"table": {"caption_enabled": false}}})J", {}, {"¶23"}},
        {"fml-display", [&](MainWindow& w) { select_text(fml(w)->formula_mode, "独立公式"); },
         R"J({"caption": {"formula": {"formula_mode": "独立公式"}}})J", {}, {"¶29"}},
        {"fml-advanced-off", [&](MainWindow& w) {
             // Two blank lines alone would change ¶29, as in fml-blank. Switching the section off
             // afterwards has to cancel that value although it is still set, and the JSON likewise
             // carries both keys.
             fml(w)->blank_lines->setValue(2);
             fml(w)->advanced_card->enable_check->click();
         },
         R"J({"caption": {"formula": {"blank_lines": 2, "advanced_enabled": false}}})J", {}, {}},
        {"fml-font", [&](MainWindow& w) { select_text(fml(w)->style->font, "宋体"); },
         R"J({"caption": {"formula": {"font_name": "宋体"}}})J", {}, {"¶30"}},
        {"fml-number", [&](MainWindow& w) { select_text(fml(w)->number_format, "(2-1)"); },
         R"J({"caption": {"formula": {"number_format": "(2-1)"}}})J", {}, {"¶28", "¶29", "¶30"}},
        // The gap is the inline layout's (the field is enabled there only).
        {"fml-gap", [&](MainWindow& w) {
             // Choosing the inline layout already changes ¶29, as fml-mode shows, so the list is
             // the same here. The JSON has to name the mode together with the gap to describe the
             // same state.
             select_text(fml(w)->formula_mode, "行内公式");
             fml(w)->number_gap->setValue(24);
         },
         R"J({"caption": {"formula": {"formula_mode": "行内公式", "number_gap": 24}}})J", {}, {"¶29"}},
        {"fml-blank", [&](MainWindow& w) { fml(w)->blank_lines->setValue(2); },
         R"J({"caption": {"formula": {"blank_lines": 2}}})J", {}, {"¶29"}},
        {"fml-mode", [&](MainWindow& w) { select_text(fml(w)->formula_mode, "行内公式"); },
         R"J({"caption": {"formula": {"formula_mode": "行内公式"}}})J", {}, {"¶29"}},
    };
    // Each run opens a new window and writes two results, so a case added to this table costs two
    // full formatting passes.
    for (const Case& c : cases)
        run(c);
}

// The number forms as written: each choice of "编号格式" against the
// document's own "图1.1", "表1.1", "(2.1)", with the references following.
TEST_F(ControlEffectsTest, NumberFormsWriteTheChosenForm)
{
    // A smaller relative of Case: it looks at the text that is written and not at which pieces
    // changed, and there is no command-line side. It catches a wrong number that a list of changed
    // pieces would let through.
    struct Form {
        const char* name;
        std::function<void(MainWindow&)> change;
        QStringList texts;  // text prefixes the result must hold, in order of the document
    };
    auto fig = [](MainWindow& w) { return w.caption_settings->figure_group; };
    auto tab = [](MainWindow& w) { return w.caption_settings->table_group; };
    auto fml = [](MainWindow& w) { return w.caption_settings->formula_group; };
    // The expected texts show how each form counts. "follow" keeps the dotted form but recounts,
    // so the typed 公式2.2 comes out as 公式2.1. The dash form restarts in each chapter, giving 图1-1
    // and then 图2-1, while the Chinese form counts through the document, 图一 and then 图二. A
    // citation keeps its full-width brackets: 由式（2.1） becomes 由式（2-1）.
    const Form forms[] = {
        {"follow", [](MainWindow&) {}, {"如图1.1所示", "图1.1", "表1.1", "由式（2.1）", "公式2.1", "图2.1"}},
        {"fig-dash", [&](MainWindow& w) { select_text(fig(w)->number_format, "图X-X"); },
         {"如图1-1所示", "图1-1", "表1.1", "图2-1"}},
        {"fig-chinese", [&](MainWindow& w) { select_text(fig(w)->number_format, "图一"); },
         {"如图一所示", "图一", "图二"}},
        {"tab-dash", [&](MainWindow& w) { select_text(tab(w)->number_format, "表X-X"); }, {"图1.1", "表1-1"}},
        {"fml-bracket-dash", [&](MainWindow& w) { select_text(fml(w)->number_format, "(2-1)"); },
         {"由式（2-1）", "(2-1)", "公式(2-1)"}},
        {"fml-bracket", [&](MainWindow& w) { select_text(fml(w)->number_format, "(1)"); },
         {"由式（1）", "(1)", "公式(1)"}},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        MainWindow w;
        f.change(w);
        QString error;
        const uitest::ResultPieces result = uitest::format_into_pieces(
            sources[Fixture::Thesis], dir.filePath(QStringLiteral("form-%1").arg(f.name)), w._batch_options(), &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // The texts are fetched by number to get them in document order. Sorted as strings, ¶10
        // would come before ¶2. An index that has no entry yields an empty string, which matches
        // none of the wanted texts.
        QStringList texts;
        for (int i = 0; i < result.texts.size(); ++i)
            texts << result.texts.value(QStringLiteral("¶%1").arg(i)).trimmed();
        // Carried over from one wanted text to the next, so the texts must be found in document
        // order. In "follow", 表1.1 is met at ¶23 and the search for 由式（2.1） goes on from there to
        // ¶28.
        int at = 0;
        for (const QString& want : f.texts) {
            // A wanted text may stand anywhere in the paragraph. The index rests on the paragraph
            // that matched, so the next text is looked for there first and one paragraph can
            // satisfy two texts in a row.
            while (at < texts.size() && !texts[at].contains(want))
                ++at;
            // When a text is not found the index has reached the end, and the remaining texts of
            // this form fail with it. The first message is the one that tells what is missing.
            EXPECT_LT(at, texts.size()) << f.name << ": no paragraph holds " << want.toStdString() << "\n"
                                        << texts.join('\n').toStdString();
        }
    }
}

// The contents title is ¶9. The typed entries are ¶10 and ¶12 for level 1 and ¶11 for level 2.
// Settings of a level are expected both in the "styles" piece and in the typed entries, while
// settings of the title show in ¶9 alone.
TEST_F(ControlEffectsTest, ContentsTab)
{
    // Level 1 stands for the others in the tests of a level's fields. It has two entries, so a
    // setting that reached just the first of them would be noticed.
    auto level = [](MainWindow& w) { return w.toc_settings->level(1); };
    // The JSON follows the window's wording here more than in the heading tab: sizes and line
    // spacing are given by name, such as "三号" and "2.0倍行距", not as numbers. Page numbers are the
    // exception, where the choice "不显示" is false in the config. Limiting the contents to one level
    // changes ¶11, the entry of level 2, and leaves ¶10 and ¶12 as they were.
    const Case cases[] = {
        {"toc-off", [](MainWindow& w) { w.toc_settings->enable_switch->click(); }, R"J({"toc": {"enabled": false}})J",
         {}, {"styles", "¶10", "¶11", "¶12", "¶9"}},
        {"toc-levels", [](MainWindow& w) { select_text(w.toc_settings->show_levels, "1级"); },
         R"J({"toc": {"show_levels": "1级"}})J", {}, {"styles", "¶11"}},
        {"toc-page-num", [](MainWindow& w) { select_text(w.toc_settings->show_page_num, "不显示"); },
         R"J({"toc": {"show_page_num": false}})J", {}, {"styles", "¶10", "¶11", "¶12"}},
        {"toc-page-align", [](MainWindow& w) { select_text(w.toc_settings->page_num_align, "紧随文字"); },
         R"J({"toc": {"page_num_align": "紧随文字"}})J", {}, {"styles", "¶10", "¶11", "¶12"}},
        {"toc-title-font", [](MainWindow& w) { select_text(w.toc_settings->title_font, "宋体"); },
         R"J({"toc": {"title": {"font_name": "宋体"}}})J", {}, {"¶9"}},
        {"toc-title-size", [](MainWindow& w) { select_text(w.toc_settings->title_size, "三号"); },
         R"J({"toc": {"title": {"font_size": "三号"}}})J", {}, {"¶9"}},
        {"toc-title-align", [](MainWindow& w) { select_text(w.toc_settings->title_alignment, "左对齐"); },
         R"J({"toc": {"title": {"alignment": "左对齐"}}})J", {}, {"¶9"}},
        {"toc-title-bold", [](MainWindow& w) { w.toc_settings->title_bold->setChecked(false); },
         R"J({"toc": {"title": {"bold": false}}})J", {}, {"¶9"}},
        {"toc-title-italic", [](MainWindow& w) { w.toc_settings->title_italic->setChecked(true); },
         R"J({"toc": {"title": {"italic": true}}})J", {}, {"¶9"}},
        {"toc1-font", [&](MainWindow& w) { select_text(level(w)->font, "黑体"); },
         R"J({"toc": {"level1": {"font_name": "黑体"}}})J", {}, {"styles", "¶10", "¶12"}},
        {"toc1-size", [&](MainWindow& w) { select_text(level(w)->size, "四号"); },
         R"J({"toc": {"level1": {"font_size": "四号"}}})J", {}, {"styles", "¶10", "¶12"}},
        {"toc1-color", [&](MainWindow& w) { select_text(level(w)->color, "红色"); },
         R"J({"toc": {"level1": {"color_name": "红色"}}})J", {}, {"styles", "¶10", "¶12"}},
        {"toc1-bold", [&](MainWindow& w) { level(w)->bold->setChecked(false); },
         R"J({"toc": {"level1": {"bold": false}}})J", {}, {"styles", "¶10", "¶12"}},
        {"toc1-italic", [&](MainWindow& w) { level(w)->italic->setChecked(true); },
         R"J({"toc": {"level1": {"italic": true}}})J", {}, {"styles", "¶10", "¶12"}},
        {"toc1-align", [&](MainWindow& w) { select_text(level(w)->alignment, "左对齐"); },
         R"J({"toc": {"level1": {"alignment": "左对齐"}}})J", {}, {"styles", "¶10", "¶12"}},
        {"toc1-indent", [&](MainWindow& w) { level(w)->indent->value_spin->setValue(2); },
         R"J({"toc": {"level1": {"indent": 2}}})J", {}, {"styles", "¶10", "¶12"}},
        {"toc1-before", [&](MainWindow& w) { level(w)->space_before->value_spin->setValue(1); },
         R"J({"toc": {"level1": {"space_before": 1}}})J", {}, {"styles", "¶10", "¶12"}},
        {"toc1-after", [&](MainWindow& w) { level(w)->space_after->value_spin->setValue(1); },
         R"J({"toc": {"level1": {"space_after": 1}}})J", {}, {"styles", "¶10", "¶12"}},
        {"toc1-line", [&](MainWindow& w) { select_text(level(w)->line_spacing, "2.0倍行距"); },
         R"J({"toc": {"level1": {"line_spacing": "2.0倍行距"}}})J", {}, {"styles", "¶10", "¶12"}},
        {"toc1-leader", [&](MainWindow& w) { select_text(level(w)->leader_style, "无"); },
         R"J({"toc": {"level1": {"leader_style": "无"}}})J", {}, {"styles", "¶10", "¶12"}},
        // The typed entries of level 1 (第一章 …, 第二章 …) take the form; the
        // level-2 entry keeps its number.
        {"toc1-number", [&](MainWindow& w) { select_text(level(w)->number_style, "一、"); },
         R"J({"toc": {"level1": {"number_style": "一、"}}})J", {}, {"¶10", "¶12"}},
        // The entries hold no number and tab before their text: no gap to set.
        {"toc1-number-gap", [&](MainWindow& w) { level(w)->number_spacing->value_spin->setValue(3); },
         R"J({"toc": {"level1": {"number_spacing": 3}}})J", {}, {}},
    };
    for (const Case& c : cases)
        run(c);
}

// The thesis has two sections: sect0 is the front matter and sect1 the body. ¶13 is the paragraph
// that carries the properties of sect0, so it can change along with them. Headers, footers and the
// document settings are pieces of their own.
TEST_F(ControlEffectsTest, HeaderFooterTab)
{
    // One box can stand for several config keys: first page and odd/even are each set at the top
    // level and again under "header" in the JSON. Cases that use click() flip the present state,
    // so they count on the box being on when the window opens, whereas setChecked() names the
    // state wanted.
    const Case cases[] = {
        {"hf-off", [](MainWindow& w) { w.header_footer_settings->chk_enabled->click(); },
         R"J({"header_footer": {"enabled": false}})J", {}, {"footers", "headers", "sect0", "sect1", "¶13"}},
        {"hf-first", [](MainWindow& w) { w.header_footer_settings->chk_first_page->setChecked(true); },
         R"J({"header_footer": {"first_page_different": true, "header": {"first_page_different": true}}})J", {}, {"footers", "headers", "sect0", "sect1"}},
        {"hf-odd-even", [](MainWindow& w) { w.header_footer_settings->chk_odd_even->setChecked(true); },
         R"J({"header_footer": {"odd_even_different": true, "header": {"odd_even_different": true}}})J", {}, {"footers", "sect0", "sect1", "settings"}},
        {"hf-range", [](MainWindow& w) { select_text(w.header_footer_settings->apply_range, "仅正文"); },
         R"J({"header_footer": {"apply_range": "仅正文"}})J", {}, {"footers", "headers", "sect0", "sect1", "¶13"}},
        {"hf-range-front", [](MainWindow& w) { select_text(w.header_footer_settings->apply_range, "仅前置部分"); },
         R"J({"header_footer": {"apply_range": "仅前置部分"}})J", {}, {"footers", "headers", "sect0", "sect1"}},
        // The abstract runs into the contents on one page: the contents' section
        // starts there with a continuous break at the end of 关键词.
        {"hf-range-contents", [](MainWindow& w) { select_text(w.header_footer_settings->apply_range, "仅目录"); },
         R"J({"header_footer": {"apply_range": "仅目录"}})J", {}, {"footers", "sect0", "sect1", "sect2", "¶8"}},
        // One section for the whole thesis: a section break is made where the body begins.
        {"hf-range-one-section", [](MainWindow& w) { select_text(w.header_footer_settings->apply_range, "仅正文"); },
         R"J({"header_footer": {"apply_range": "仅正文"}})J", {}, {"footers", "headers", "sect0", "sect1", "¶13"}, Fixture::OneSection},
        {"hf-header-off", [](MainWindow& w) { w.header_footer_settings->header_card->enable_check->click(); },
         R"J({"header_footer": {"header": {"enabled": false}}})J", {}, {"sect0", "sect1"}},
        {"hf-content", [](MainWindow& w) { w.header_footer_settings->header_content->setText("毕业论文"); },
         R"J({"header_footer": {"header": {"content": "毕业论文"}}})J", {}, {"headers", "sect0", "sect1"}},
        {"hf-header-font", [](MainWindow& w) {
             // The header text opens empty, and a font has nothing to show on without text. The
             // text is therefore set first, and the JSON gives both.
             w.header_footer_settings->header_content->setText("毕业论文");
             select_text(w.header_footer_settings->header_font, "黑体");
         },
         R"J({"header_footer": {"header": {"content": "毕业论文", "font_name": "黑体"}}})J", {}, {"headers", "sect0", "sect1"}},
        // The document has no header and the header text is empty: nothing to draw a line under.
        {"hf-header-border", [](MainWindow& w) { select_text(w.header_footer_settings->header_border, "单横线"); },
         R"J({"header_footer": {"header": {"border_style": "单横线"}}})J", {}, {}},
        {"hf-header-margin", [](MainWindow& w) { w.header_footer_settings->header_top_margin->setValue(20); },
         R"J({"header_footer": {"header": {"top_margin": 20}}})J", {}, {"sect0", "sect1"}},
        {"hf-footer-off", [](MainWindow& w) { w.header_footer_settings->footer_card->enable_check->click(); },
         R"J({"header_footer": {"footer": {"enabled": false}}})J", {}, {"footers", "sect0", "sect1"}},
        // The section page rules set the page number's place per section and win.
        {"hf-footer-position", [](MainWindow& w) { select_text(w.header_footer_settings->footer_position, "外侧"); },
         R"J({"header_footer": {"footer": {"page_position": "外侧"}}})J", {}, {}},
        {"hf-footer-outer-mirrored", [](MainWindow& w) {
             // Alone, the outer position changes nothing, as the case before shows. Together with
             // odd and even pages the list is that of hf-odd-even, and the comparison with the
             // command line checks that both sides treat the combination alike.
             w.header_footer_settings->chk_odd_even->setChecked(true);
             select_text(w.header_footer_settings->footer_position, "外侧");
         },
         R"J({"header_footer": {"odd_even_different": true, "header": {"odd_even_different": true},
             "footer": {"page_position": "外侧"}}})J", {}, {"footers", "sect0", "sect1", "settings"}},
        {"hf-footer-note", [](MainWindow& w) { w.header_footer_settings->footer_note->setPlainText("某某大学"); },
         R"J({"header_footer": {"footer": {"note": "某某大学"}}})J", {}, {"footers"}},
        {"hf-rules-off", [](MainWindow& w) { w.header_footer_settings->rules_card->enable_check->click(); },
         R"J({"header_footer": {"section_page_rules": {"enabled": false}}})J", {}, {"footers", "sect0", "sect1"}},
        {"hf-preface-format", [](MainWindow& w) {
             // This rule belongs to the front matter, so sect0 and the footers change and sect1
             // does not. The body rule in the next case is the counterpart, with sect1 alone.
             select_text(w.header_footer_settings->preface_rule.format, "罗马数字（小写）");
         },
         R"J({"header_footer": {"section_page_rules": {"preface": {"page_num_format": "罗马数字（小写）"}}}})J", {}, {"footers", "sect0"}},
        {"hf-body-start", [](MainWindow& w) { w.header_footer_settings->body_rule.start->setValue(3); },
         R"J({"header_footer": {"section_page_rules": {"body": {"page_start": 3}}}})J", {}, {"sect1"}},
    };
    for (const Case& c : cases)
        run(c);
}

// "确认应用" of the preview: the rows unchecked there are left alone by the
// next batch, and its two boxes are the batch's; the command line names the
// paragraphs in "left_alone".
TEST_F(ControlEffectsTest, PreviewChoices)
{
    // Turns a choice made in the preview dialog into the change function of a Case: it opens the
    // preview on the thesis, lets the choice act on the dialog, confirms it, and leaves the
    // outcome in the window for _batch_options(), which run() calls next.
    auto confirm = [this](std::function<void(PreviewDialog&)> choose) {
        // The choice is captured by value because the returned function is called long after
        // confirm() has returned and its parameter is gone.
        return [this, choose](MainWindow& w) {
            // This replaces the hooks that run() has set, so the box runner has to be given again
            // next to the dialog runner.
            MainWindow::Hooks hooks;
            hooks.run_box = boxes.runner();
            // Acts in the user's place when the window wants to show a dialog. If it is not the
            // preview, the ASSERT returns from this lambda before the choice is made, and the
            // dialog is not accepted.
            hooks.run_dialog = [choose](QDialog& dialog) {
                auto* preview = qobject_cast<PreviewDialog*>(&dialog);
                ASSERT_NE(preview, nullptr);
                choose(*preview);
                // Accepting comes last, as pressing the button would: the choices must be in place
                // when the dialog closes.
                preview->accept();
            };
            w.set_hooks(hooks);
            // The preview works on the files in the list, so the document is added first. It is
            // the plain thesis, and a preview case must therefore keep the default fixture.
            w.file_area->_add_paths({sources[Fixture::Thesis]});
            w._on_preview();
            // The results are made from copies in other folders: the choice
            // goes with the document's file name, as the command line gives it.
            QMap<QString, QList<int>> by_name;
            // The keys are paths and are cut down to the file name: a path ending in thesis.docx
            // with paragraph 16 becomes "thesis.docx" with 16, the same entry as in the JSON. Two
            // documents of one name would collapse into one entry, but a single file is added
            // here.
            for (auto it = w.preview_left_alone.begin(); it != w.preview_left_alone.end(); ++it)
                by_name.insert(QFileInfo(it.key()).fileName(), it.value());
            w.preview_left_alone = by_name;
        };
    };
    // The row of a paragraph, by the start of its text and its type.
    auto uncheck = [](PreviewDialog& d, const QString& type, const QString& text) {
        // Column 1 holds the type, column 2 the text and column 3 the check mark. Text alone would
        // not be enough: the contents entry ¶11 begins with the same words as the heading ¶16. The
        // first matching row is taken.
        for (int r = 0; r < d.table()->rowCount(); ++r)
            if (d.table()->item(r, 1)->text() == type && d.table()->item(r, 2)->text().startsWith(text)) {
                d.table()->item(r, 3)->setCheckState(Qt::Unchecked);
                return;
            }
        // Marks the test as failed without leaving the dialog half handled: the caller still
        // accepts it, and the case goes on to its comparisons.
        ADD_FAILURE() << "no row " << text.toStdString();
    };
    // The numbers under "left_alone" are the ¶ numbers of the source, so 16 is the heading ¶16.
    // Confirming without a change must give the default result. Clearing the caption box must
    // equal a run without the caption module, with the same pieces as no-caption in the options
    // row.
    const Case cases[] = {
        {"preview-confirm", confirm([](PreviewDialog&) {}), "", {}, {}},
        {"preview-heading-left", confirm([&](PreviewDialog& d) { uncheck(d, "标题", "1.1 研究背景"); }),
         R"J({"left_alone": {"thesis.docx": [16]}})J", {}, {"¶16"}},
        // Its table has no table caption any more: no table step either.
        {"preview-caption-left", confirm([&](PreviewDialog& d) { uncheck(d, "题注", "表1.1"); }),
         R"J({"left_alone": {"thesis.docx": [23]}})J", {}, {"tbl0", "¶23"}},
        {"preview-no-caption", confirm([](PreviewDialog& d) { d.caption_check()->setChecked(false); }), "",
         {"--modules", "heading,body,toc,header-footer,cover"}, {"tbl0", "¶18", "¶23", "¶30", "¶31"}},
    };
    for (const Case& c : cases)
        run(c);
}

// The cover's four looks go to fixed lines of this thesis: sections[0], the title, to ¶0;
// sections[1], the subtitle, to ¶1; sections[2], the unit, to ¶3; and sections[3], the date, to
// ¶4. The line ¶2 gets none of them in the plain thesis, so it is missing from cover-off.
TEST_F(ControlEffectsTest, CoverTab)
{
    // The boxes opened by click() are on at the start, so a click switches them off, matching the
    // false in the JSON. An empty list, as in cover-top, says that the setting must not touch this
    // document, while the window and the command line must still agree.
    const Case cases[] = {
        {"cover-off", [](MainWindow& w) { w.cover_settings->chk_enabled->click(); },
         R"J({"cover": {"enabled": false}})J", {}, {"¶0", "¶1", "¶3", "¶4"}},
        {"cover-detect", [](MainWindow& w) { w.cover_settings->chk_auto_detect->click(); },
         R"J({"cover": {"auto_detect_first_page": false}})J", {}, {"¶0", "¶1", "¶3", "¶4"}},
        {"cover-hf", [](MainWindow& w) { w.cover_settings->chk_exclude_header_footer->click(); },
         R"J({"cover": {"exclude_header_footer": false}})J", {}, {}},
        // No cover line has an outline level or reads as a heading: the two
        // boxes have nothing to give to the contents or the heading step.
        {"cover-toc", [](MainWindow& w) { w.cover_settings->chk_exclude_toc->click(); },
         R"J({"cover": {"exclude_toc": false}})J", {}, {}},
        {"cover-heading", [](MainWindow& w) { w.cover_settings->chk_exclude_heading->click(); },
         R"J({"cover": {"exclude_heading": false}})J", {}, {}},
        // The cover's title in Heading 1: by default it is kept out of the
        // contents (body-text outline level) and takes the cover's title
        // look; unchecked, it keeps its outline level, or is styled as a
        // first-level heading and the cover step leaves it so.
        {"headed-cover-toc", [](MainWindow& w) { w.cover_settings->chk_exclude_toc->click(); },
         R"J({"cover": {"exclude_toc": false}})J", {}, {"¶2"}, Fixture::HeadedCover},
        {"headed-cover-heading", [](MainWindow& w) { w.cover_settings->chk_exclude_heading->click(); },
         R"J({"cover": {"exclude_heading": false}})J", {}, {"¶2"}, Fixture::HeadedCover},
        {"headed-cover-heading-off", [](MainWindow& w) {
             // Both changes are needed: the title is no longer kept from the heading step, but
             // that step does not run. So ¶2 stays as in the default result and the six chapter
             // headings lose their style. Their numbers are one higher than in no-heading, 14 to
             // 15 and 27 to 28, because of the contents field in this fixture.
             w.cover_settings->chk_exclude_heading->click();
             w.chk_heading->setChecked(false);
         }, R"J({"cover": {"exclude_heading": false}})J", {"--modules", "body,caption,toc,header-footer,cover"},
         {"¶15", "¶17", "¶20", "¶21", "¶22", "¶28"}, Fixture::HeadedCover},
        // The body look goes to every cover line; the cover step then sets
        // its own look on the lines it styles, over the body's.
        {"cover-body", [](MainWindow& w) { w.cover_settings->chk_exclude_body->setChecked(false); },
         R"J({"cover": {"exclude_body": false}})J", {}, {"¶0", "¶1", "¶2", "¶3", "¶4"}},
        {"cover-title-font", [](MainWindow& w) { select_text(w.cover_settings->sections[0].fields->font, "楷体"); },
         R"J({"cover": {"title": {"font_name": "楷体"}}})J", {}, {"¶0"}},
        {"cover-subtitle-off", [](MainWindow& w) { w.cover_settings->sections[1].card->enable_check->click(); },
         R"J({"cover": {"subtitle": {"enabled": false}}})J", {}, {"¶1"}},
        {"cover-unit-font", [](MainWindow& w) { select_text(w.cover_settings->sections[2].fields->font, "楷体"); },
         R"J({"cover": {"unit": {"font_name": "楷体"}}})J", {}, {"¶3"}},
        {"cover-date-font", [](MainWindow& w) { select_text(w.cover_settings->sections[3].fields->font, "楷体"); },
         R"J({"cover": {"date": {"font_name": "楷体"}}})J", {}, {"¶4"}},
        {"cover-top", [](MainWindow& w) { w.cover_settings->top_margin->setValue(3.5); },
         R"J({"cover": {"page": {"top_margin_cm": 3.5}}})J", {}, {}},
        {"cover-vertical", [](MainWindow& w) { select_text(w.cover_settings->vertical_mode, "整体置顶"); },
         R"J({"cover": {"page": {"vertical_mode": "整体置顶"}}})J", {}, {}},
    };
    // The headed-cover cases are compared with the default of their own document, which run()
    // picks by the fixture, so both kinds of cover can share this table.
    for (const Case& c : cases)
        run(c);
}

}  // namespace
