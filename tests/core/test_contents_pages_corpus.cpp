// The real theses of the corpus formatted with every module and their
// contents' page numbers filled from a LibreOffice layout: laid out again,
// every contents entry shows the number of the page its heading stands on
// (as LibreOffice itself computes it for a page reference to the heading),
// and thesis-diff finds nothing between the result with filled numbers and
// the one without.

#include "common/doc_builder.h"
#include "core/format/contents_pages.h"
#include "core/format/pipeline.h"
#include "core/format/toc_formatter.h"
#include "core/layout/libreoffice.h"
#include "core/layout/page_layout.h"
#include "core/merge/merge_engine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace quorvane;

namespace {

// A contents entry's number read as the number it stands for: digits,
// roman numerals, Chinese numerals; -1 for anything else.
int number_value(const QString& text)
{
    // Digits are tried first, then roman letters, then Chinese numerals, so "12", "xii" and "十二"
    // each come out as 12.
    const QString t = text.trimmed();
    bool ok = false;
    const int n = t.toInt(&ok);
    if (ok)
        return n;
    // The pattern accepts a run of roman letters in either case without checking that they form a
    // proper numeral.
    static const QRegularExpression roman(QStringLiteral("^[ivxlcdm]+$"), QRegularExpression::CaseInsensitiveOption);
    if (roman.match(t).hasMatch()) {
        const QString r = t.toLower();
        auto v = [](QChar c) {
            switch (c.unicode()) {
            case 'i': return 1;
            case 'v': return 5;
            case 'x': return 10;
            case 'l': return 50;
            case 'c': return 100;
            case 'd': return 500;
            default: return 1000;
            }
        };
        int total = 0;
        // A letter smaller than the one after it is subtracted: "xiv" gives 10, then -1 because v
        // follows i, then 5, in all 14.
        for (int i = 0; i < r.size(); ++i) {
            const int here = v(r[i]);
            total += (i + 1 < r.size() && v(r[i + 1]) > here) ? -here : here;
        }
        return total;
    }
    // A character's position in this string is its value, so 〇 must stay first.
    static const QString digits = QStringLiteral("〇一二三四五六七八九");
    // `current` holds a digit until its unit arrives and `total` what units have settled. "二十三"
    // puts 2 in `current`, 十 turns it into 20 and clears it, 三 stays, giving 23. A unit with no
    // digit before it counts once, so "十二" is 12.
    int total = 0, current = 0;
    for (const QChar c : t) {
        const qsizetype d = digits.indexOf(c);
        if (d >= 0)
            current = int(d);
        else if (c == u'十')
            total += (current ? current : 1) * 10, current = 0;
        else if (c == u'百')
            total += (current ? current : 1) * 100, current = 0;
        else
            return -1;
    }
    // Empty text never enters the loop and would otherwise read as 0.
    return t.isEmpty() ? -1 : total + current;
}

// One entry whose number disagrees with the layout. `written` is the text as the entry shows it;
// `laid_out` is what was read back from the PDF, or a note that nothing was found.
struct Mismatch {
    QString entry;
    QString written;
    QString laid_out;
};

// `entries` counts those actually compared, so a document with none to compare has no error and no
// mismatches either.
struct NumberCheck {
    QString error;  // the check could not run
    int entries = 0;
    std::vector<Mismatch> mismatches;
};

// Writes the PDF under a fixed name and reads its text through pdftotext, so callers running at
// the same time need folders of their own. A failed write or a missing tool gives empty text,
// which check_numbers then reports as entries not laid out.
QString pdf_text(const QByteArray& pdf, const QString& folder)
{
    const QString path = folder + QStringLiteral("/check.pdf");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
        return {};
    // Closing flushes the bytes to disk before the other process opens the file.
    f.close();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Lays the result out with a page reference to each contents entry's
// heading appended after its last paragraph, and compares what LibreOffice
// shows for each with the number the entry shows.
NumberCheck check_numbers(const QString& result, const QString& folder)
{
    NumberCheck check;
    std::unique_ptr<docx::Document> doc = docx::Document::open(result);
    const std::vector<PageReference> refs = ContentsPages::collect(*doc);
    // A body's section properties must remain its last child. Where they are present the check
    // lines go in front of them; otherwise `end` is cleared and the lines are appended.
    docx::Element end = doc->body().last_child();
    if (!end.is("w:sectPr"))
        end = {};
    QHash<int, std::pair<QString, QString>> asked;  // mark → (entry, written)
    int id = 990000;
    for (size_t i = 0; i < refs.size(); ++i) {
        const PageReference& r = refs[i];
        // References outside a contents, and entries for which no heading was found, have nothing
        // to compare and stay out of the count.
        if (!r.in_contents || !r.target)
            continue;
        QString written;
        // A field's number may be split over several text elements, so they are joined. An entry
        // without a field has its number cut from the end of the paragraph's text.
        if (r.kind == PageReference::Kind::Field) {
            for (const docx::Element& t : r.result_texts)
                written += t.text();
        } else {
            written = TocFormatter::_split_entry_page(r.paragraph.text()).second;
        }
        if (written.trimmed().isEmpty())
            continue;
        // The index in `refs` ties the bookmark, the printed line and the key in `asked` together.
        const QString name = QStringLiteral("QvCheck%1").arg(i);
        // In a paragraph w:pPr has to come first, so the bookmark goes right after it, or at the
        // front where there is none. For another kind of target it goes before the element.
        docx::Element at = r.target;
        docx::Element start = at.is("w:p") ? (at.child("w:pPr") ? at.child("w:pPr").insert_new_after("w:bookmarkStart")
                                                                 : at.prepend_child("w:bookmarkStart"))
                                           : at.insert_new_before("w:bookmarkStart");
        // Start and end are paired by w:id, so the counter moves once per entry and the end reuses
        // the value.
        start.set_attr("w:id", ++id);
        start.set_attr("w:name", name);
        start.insert_new_after("w:bookmarkEnd").set_attr("w:id", id);
        // The lines stand after all the text, so adding them does not push the headings to other
        // pages.
        docx::Paragraph line(end ? end.insert_new_before("w:p") : doc->body().append_child("w:p"));
        line.add_run(QStringLiteral("QVCHK%1=").arg(i));
        docx::Run field(line.append_child("w:r"));
        // A complex field needs its parts in this order. The "?" is a placeholder result: if it
        // were never replaced, it would read as 0 below and count as a mismatch.
        field.append_child("w:fldChar").set_attr("w:fldCharType", QStringLiteral("begin"));
        field.append_child("w:instrText").set_text(QStringLiteral(" PAGEREF %1 \\h ").arg(name));
        field.append_child("w:fldChar").set_attr("w:fldCharType", QStringLiteral("separate"));
        field.append_child("w:t").set_text(QStringLiteral("?"));
        field.append_child("w:fldChar").set_attr("w:fldCharType", QStringLiteral("end"));
        // The closing sign marks where the number ends, so text that follows it in the PDF cannot
        // be taken for part of it.
        line.add_run(QStringLiteral("="));
        asked.insert(int(i), {TocFormatter::_split_entry_page(r.paragraph.text()).first, written});
    }
    check.entries = int(asked.size());
    // With nothing to ask, LibreOffice is not started and the empty error stands.
    if (asked.isEmpty())
        return check;
    // The bookmarks and check lines exist only in the opened document and the bytes passed on. The
    // result is not saved over, which matters because thesis_diff reads the same file afterwards.
    const layout::PdfRun run = layout::docx_to_pdf(layout::self_contained_bytes(*doc), layout::RunControl());
    if (!run.ok) {
        check.error = run.message;
        return check;
    }
    const QString text = pdf_text(run.pdf, folder);
    // A line "QVCHK12=7=" yields entry 12 and page "7".
    static const QRegularExpression line_re(QStringLiteral("QVCHK(\\d+)=([^=\\n]*)="));
    QHash<int, QString> laid_out;
    for (auto it = line_re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        laid_out.insert(m.captured(1).toInt(), m.captured(2).trimmed());
    }
    for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
        const QString lo = laid_out.value(it.key(), QStringLiteral("(not laid out)"));
        // The entry may be written as "iii" and still agree with a laid-out 3, but the laid-out
        // side must be plain digits. Missing or unreadable output converts to 0, and the second
        // test rejects it even if the entry itself shows 0.
        if (number_value(it->second) != lo.toInt() || lo.toInt() <= 0)
            check.mismatches.push_back({it->first, it->second, lo});
    }
    return check;
}

// Returns the tool's exit code, or -1 if it crashed, did not start or ran over ten minutes.
// `output` gets standard output followed by standard error, for the failure message.
int thesis_diff(const QString& before, const QString& after, QString& output)
{
    QProcess proc;
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStringLiteral("python3");
    proc.start(python, {fixtures::shared_dir() + QStringLiteral("/tools/thesis-diff"), before, after});
    if (!proc.waitForFinished(600000)) {
        // The killed process is waited for, so it is gone before its QProcess is destroyed.
        proc.kill();
        proc.waitForFinished();
        output = QStringLiteral("thesis-diff did not finish");
        return -1;
    }
    output = QString::fromUtf8(proc.readAllStandardOutput() + proc.readAllStandardError());
    // An exit code means nothing after a crash, so that case is kept apart from a real result.
    return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
}

// What is not yet as it should be, per thesis: how many entries may show a
// wrong number, how many thesis-diff findings the filled numbers may make,
// and why.
struct Known {
    // Compared with the whole file name, extension included.
    const char* file;
    // An upper limit: fewer wrong entries than this also pass.
    int wrong;
    // Zero means no allowance, and the diff must then exit with 0.
    int diff_findings;
    const char* cause;
};
const Known KNOWN[] = {
    // Two entries' PAGEREF names a bookmark the document lacks: Word shows
    // "错误！未定义书签。", the entry's text finds the heading and the number
    // replaces the error (the field keeps its update request).
    {"33-graduationdesian.docx", 0, 2, "entries whose bookmark is missing get the number instead of Word's error text"},
};

// A null result means the thesis gets no allowance at all. The pointer leads into the static
// table, so it stays valid.
const Known* known(const QString& file)
{
    for (const Known& k : KNOWN)
        if (file == QLatin1String(k.file))
            return &k;
    return nullptr;
}

// "3 finding(s)" gives 3 and blank output gives 0. Other text without a count gives -1, which the
// caller rejects, so an error message from the tool is not mistaken for a clean comparison.
int finding_count(const QString& diff_output)
{
    static const QRegularExpression re(QStringLiteral("(\\d+) finding\\(s\\)"));
    const auto m = re.match(diff_output);
    return m.hasMatch() ? m.captured(1).toInt() : (diff_output.trimmed().isEmpty() ? 0 : -1);
}

// Why the layout checks cannot run here, or nullptr when they can.
const char* layout_unavailable()
{
    // The variable counts as soon as it is set, even to an empty value.
    if (qEnvironmentVariableIsSet("QUORVANE_SKIP_OFFICE"))
        return "LibreOffice runs are switched off in this build";
    if (!layout::libreoffice_available() || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return "LibreOffice (soffice) or poppler-utils is not installed; make test installs them";
    return nullptr;
}

// The result of one thesis, filled by a single worker and read by the test after the threads have
// ended. `diff_exit` starts at -1 so that a comparison that never ran cannot look like success.
struct Outcome {
    QString file;
    bool formatted = false;
    QString error;
    QStringList notices;
    qint64 layout_ms = 0;
    NumberCheck numbers;
    int diff_exit = -1;
    QString diff_output;
};

}  // namespace

TEST(ContentsPagesCorpus, RealThesesShowThePagesTheirHeadingsStandOn)
{
    QStringList sources = fixtures::corpus_files(QStringLiteral("zh-real"));
    // QUORVANE_CORPUS_ONLY=05,74 narrows the sweep to theses whose names begin so.
    if (const QString only = qEnvironmentVariable("QUORVANE_CORPUS_ONLY"); !only.isEmpty()) {
        // Empty parts are dropped because each name starts with an empty prefix: "05," would
        // otherwise select the whole corpus.
        const QStringList prefixes = only.split(QLatin1Char(','), Qt::SkipEmptyParts);
        sources.removeIf([&](const QString& s) {
            const QString name = QFileInfo(s).fileName();
            return std::none_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return name.startsWith(p); });
        });
    }
    if (sources.isEmpty())
        GTEST_SKIP() << "corpus not present";
    if (const char* why = layout_unavailable())
        GTEST_SKIP() << why;

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // Sized before the threads start and never resized, so workers can write to separate elements
    // without a lock.
    std::vector<Outcome> outcomes(size_t(sources.size()));
    std::atomic<int> next{0};
    auto worker = [&] {
        // The atomic counter hands each index to one worker. A worker stops when the index it
        // draws is past the end.
        for (int i = next++; i < sources.size(); i = next++) {
            Outcome& o = outcomes[size_t(i)];
            o.file = QFileInfo(sources[i]).fileName();
            // Numbered folders keep the copies, the results and check.pdf of parallel theses
            // apart.
            const QString folder = work.filePath(QString::number(i));
            QDir().mkpath(folder + QStringLiteral("/plain"));
            QDir().mkpath(folder + QStringLiteral("/pages"));
            const QString copy = folder + QLatin1Char('/') + o.file;
            QFile::copy(sources[i], copy);
            // A copy takes over the source's permissions, so one made from a read-only corpus
            // would be read-only too.
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
            BatchOptions options = all_modules_options();
            options.output_dir = folder + QStringLiteral("/plain");
            // Both runs start from the same copy and differ only in output folder and page update,
            // so what thesis_diff finds between them comes from filling the numbers.
            const ProcessResult plain = format_file(copy, options);
            options.output_dir = folder + QStringLiteral("/pages");
            options.update_pages = true;
            QElapsedTimer timer;
            timer.start();
            const ProcessResult pages = format_file(copy, options);
            // This is the time of the whole second run, formatting included.
            o.layout_ms = timer.elapsed();
            o.formatted = plain.success && pages.success;
            o.error = plain.error + pages.error;
            o.notices = pages.notices;
            if (!o.formatted)
                continue;
            o.numbers = check_numbers(pages.output_path, folder);
            o.diff_exit = thesis_diff(plain.output_path, pages.output_path, o.diff_output);
        }
    };
    // Each thesis takes four LibreOffice runs; the other sweeps run beside this one.
    std::vector<std::thread> threads;
    // A third of the machine's threads, but at least two: 12 threads give 4 workers, 4 give 2.
    for (int t = 0; t < std::max(2, QThread::idealThreadCount() / 3); ++t)
        threads.emplace_back(worker);
    // The workers hold references to this function's locals, and the results are complete only
    // once all have been joined.
    for (std::thread& t : threads)
        t.join();

    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.file.toStdString());
        // A thesis that could not be formatted ends the test here, so those after it are not
        // reported.
        ASSERT_TRUE(o.formatted) << o.error.toStdString();
        EXPECT_TRUE(o.numbers.error.isEmpty()) << o.numbers.error.toStdString();
        QStringList wrong;
        for (const Mismatch& m : o.numbers.mismatches)
            wrong << QStringLiteral("“%1” shows %2, its heading stands on %3").arg(m.entry, m.written, m.laid_out);
        const Known* k = known(o.file);
        EXPECT_LE(int(wrong.size()), k ? k->wrong : 0) << wrong.join(QLatin1Char('\n')).toStdString();
        if (k && k->diff_findings > 0) {
            // Where findings are allowed the exit code is not looked at; the number of findings
            // decides.
            const int findings = finding_count(o.diff_output);
            EXPECT_TRUE(findings >= 0 && findings <= k->diff_findings) << o.diff_output.toStdString();
        } else {
            EXPECT_EQ(o.diff_exit, 0) << o.diff_output.toStdString();
        }
        std::printf("%s: %d entries, %d not right%s; %.1f s with the layout%s%s\n", qPrintable(o.file),
                    o.numbers.entries, int(wrong.size()),
                    wrong.isEmpty() || !k ? "" : qPrintable(QStringLiteral(" (known: %1)").arg(QString::fromUtf8(k->cause))),
                    o.layout_ms / 1000.0, o.notices.isEmpty() ? "" : "; ",
                    qPrintable(o.notices.join(QStringLiteral("; "))));
    }
}

TEST(ContentsPagesCorpus, AMergeOfThreeThesesGetsItsGeneratedContentsFilled)
{
    const QString root = fixtures::shared_dir() + QStringLiteral("/corpus/zh-real/");
    const QStringList inputs = {root + QStringLiteral("07-choicecoursesystem.docx"),
                                root + QStringLiteral("09-dissertation.docx"),
                                root + QStringLiteral("15-finalthesis.docx")};
    for (const QString& input : inputs)
        if (!QFileInfo::exists(input))
            GTEST_SKIP() << "corpus not present";
    if (const char* why = layout_unavailable())
        GTEST_SKIP() << why;
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString output = work.filePath(QStringLiteral("合并.docx"));
    MergeSettings settings;  // a generated contents at the start, as the merge page's defaults
    ASSERT_TRUE(merge_documents(inputs, settings, output).ok());

    PagesRequest request;
    request.update_pages = true;
    request.build_empty_contents = true;
    const PagesOutcome outcome = update_saved_file(output, request);
    EXPECT_TRUE(outcome.saved_again) << outcome.notices.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(outcome.filled, 0);

    // The generated contents (the first) now holds entries, and each shows
    // the page its heading stands on.
    std::unique_ptr<docx::Document> doc = docx::Document::open(output);
    const std::vector<PageReference> refs = ContentsPages::collect(*doc);
    // The contents field of the first reference identifies the generated contents. With no
    // references it stays null and the count below is 0, which fails the check instead of
    // crashing.
    const docx::Element first = refs.empty() ? docx::Element() : refs.front().contents_field;
    const auto generated = std::count_if(refs.begin(), refs.end(), [&](const PageReference& r) {
        return r.in_contents && r.contents_field == first && r.target;
    });
    // Without a minimum, a contents left empty would pass the page comparison.
    EXPECT_GE(generated, 10);
    const NumberCheck check = check_numbers(output, work.path());
    EXPECT_TRUE(check.error.isEmpty()) << check.error.toStdString();
    // check_numbers passes over entries that show no number, so this floor helps catch generated
    // entries left blank.
    EXPECT_GE(check.entries, int(generated));
    QStringList wrong;
    for (const Mismatch& m : check.mismatches)
        wrong << QStringLiteral("“%1” shows %2, its heading stands on %3").arg(m.entry, m.written, m.laid_out);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}
