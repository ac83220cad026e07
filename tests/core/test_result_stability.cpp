// What the batch makes of every corpus document stays the same document
// unless a change means it to: each result's parts are read back, every XML
// part is put into canonical form (so a different serialisation or
// compression of the same tree does not count) and the digest of the whole
// result is compared with the one recorded in tests/data/corpus_results.tsv.
//
// A change that is meant to alter results records the new digests with
//   QUORVANE_UPDATE_RESULTS=1 build/tests/test_core --gtest_filter='ResultStability.*'
// and the changed lines of the file show which documents it altered.

#include "common/doc_builder.h"
#include "core/format/pipeline.h"
#include "docx/errors.h"
#include "docx/package.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTextStream>

#include <libxml/c14n.h>
#include <libxml/tree.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

const QStringList FOLDERS = {QStringLiteral("word"), QStringLiteral("zh"), QStringLiteral("zh-real"),
                             QStringLiteral("strict"), QStringLiteral("bad")};

QString manifest_path() { return QStringLiteral(QUORVANE_TEST_DATA_DIR "/corpus_results.tsv"); }

// The canonical form of an XML part; the bytes themselves where they are not XML.
QByteArray canonical(const QString& name, const QByteArray& bytes)
{
    if (!name.endsWith(QLatin1String(".xml")) && !name.endsWith(QLatin1String(".rels")))
        return bytes;
    xmlDocPtr doc = nullptr;
    try {
        doc = docx::Package::parse_xml(bytes, name);
    } catch (const std::exception&) {
        return bytes;
    }
    xmlChar* out = nullptr;
    const int len = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 0, &out);
    QByteArray result = len >= 0 ? QByteArray(reinterpret_cast<const char*>(out), len) : bytes;
    xmlFree(out);
    xmlFreeDoc(doc);
    return result;
}

// Digest of a result: every part by name, in name order, in canonical form.
QString digest_of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    std::unique_ptr<docx::Package> package;
    try {
        package = docx::Package::from_bytes(file.readAll(), QFileInfo(path).fileName());
    } catch (const std::exception& e) {
        return QStringLiteral("unreadable");
    }
    QStringList names = package->part_names();
    names.sort();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& name : names) {
        hash.addData(name.toUtf8());
        hash.addData(QByteArrayView("\n", 1));
        const QByteArray part = canonical(name, package->part_bytes(name));
        hash.addData(QCryptographicHash::hash(part, QCryptographicHash::Sha256));
    }
    return QString::fromLatin1(hash.result().toHex().left(32));
}

struct ResultCase {
    QString key;  // "folder/file.docx<TAB>default|all"
    QString source;
    bool all = false;
    QString digest;
};

// Formats a private copy of the source (the batch backs up beside it) and digests the result.
void run_one(ResultCase& run)
{
    QTemporaryDir in_dir, out_dir;
    const QString copy = in_dir.path() + QLatin1Char('/') + QFileInfo(run.source).fileName();
    QFile::copy(run.source, copy);
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    BatchOptions options = run.all ? all_modules_options() : default_batch_options();
    options.output_dir = out_dir.path();
    const ProcessResult r = format_file(copy, options);
    run.digest = r.success ? digest_of(r.output_path) : QStringLiteral("failed");
}

QMap<QString, QString> read_manifest()
{
    QMap<QString, QString> out;
    QFile file(manifest_path());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty())
            continue;
        const int last = line.lastIndexOf(QLatin1Char('\t'));
        if (last > 0)
            out.insert(line.left(last), line.mid(last + 1));
    }
    return out;
}

void write_manifest(const std::vector<ResultCase>& cases)
{
    QFile file(manifest_path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate));
    QTextStream out(&file);
    out << "# corpus file\tmodules\tdigest of the result (canonical XML); see tests/core/test_result_stability.cpp\n";
    for (const ResultCase& r : cases)
        out << r.key << '\t' << r.digest << '\n';
}

}  // namespace

TEST(ResultStability, EveryCorpusResultIsTheRecordedDocument)
{
    std::vector<ResultCase> cases;
    const QString root = fixtures::shared_dir();
    for (const QString& folder : FOLDERS) {
        for (const QString& source : fixtures::corpus_files(folder)) {
            const QString rel = folder + QLatin1Char('/') + QFileInfo(source).fileName();
            cases.push_back({rel + QStringLiteral("\tdefault"), source, false, {}});
            cases.push_back({rel + QStringLiteral("\tall"), source, true, {}});
        }
    }
    if (cases.empty())
        GTEST_SKIP() << "corpus not present";

    std::atomic<size_t> next{0};
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < workers; ++i)
        pool.emplace_back([&] {
            for (size_t k = next++; k < cases.size(); k = next++)
                run_one(cases[k]);
        });
    for (std::thread& t : pool)
        t.join();

    if (qEnvironmentVariableIsSet("QUORVANE_UPDATE_RESULTS")) {
        write_manifest(cases);
        GTEST_SKIP() << "recorded " << cases.size() << " results in " << manifest_path().toStdString();
    }
    const QMap<QString, QString> recorded = read_manifest();
    ASSERT_FALSE(recorded.isEmpty()) << "no recorded results in " << manifest_path().toStdString();
    QStringList changed;
    for (const ResultCase& r : cases) {
        const auto it = recorded.constFind(r.key);
        if (it == recorded.cend())
            changed << r.key + QStringLiteral(": not recorded");
        else if (*it != r.digest)
            changed << r.key + QStringLiteral(": ") + *it + QStringLiteral(" -> ") + r.digest;
    }
    EXPECT_TRUE(changed.isEmpty()) << "results that are no longer the recorded document (record them again only "
                                      "where the change is meant):\n"
                                   << changed.join(QLatin1Char('\n')).toStdString();
}
