// File intake and backups: suffix rules, scanning files and folders, naming
// the new file, time-stamped backups.
#include "common/doc_builder.h"
#include "core/intake/file_handler.h"
#include "docx/document.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using quorvane::BackupManager;
using quorvane::FileHandler;

namespace {

// Replaces what is already at the path, since WriteOnly truncates, and makes missing parent
// folders first. The bytes are on disk once it returns, because the QFile closes as it leaves
// scope. A failed ASSERT here leaves just this helper; the calling test runs on.
void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Gives an empty array both for an empty file and for one that cannot be opened, so callers
// compare against non-empty bytes to catch a missing file.
QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Saves a real document package, unlike write_file, whose raw bytes under a .docx name stand for
// broken input.
void write_docx(const QString& path, const QString& text = QStringLiteral("正文"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    fixtures::make_document(fixtures::p(text))->save(path);
}

// GoogleTest builds a new fixture for each test, so each one gets its own folder, deleted when tmp
// is destroyed. at() just joins names; it neither creates nor checks anything.
class FileHandlerTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString at(const QString& rel) const { return tmp.filePath(rel); }
};

}  // namespace

TEST(FileHandlerSupported, SuffixRules)
{
    struct Case {
        const char* path;
        bool supported;
    };
    // None of these paths is created first, so the answers must come from the text of the path
    // alone. "a.docx.bak" fails because the last suffix is the one that counts.
    const Case cases[] = {
        {"report.docx", true},
        {"Report.DOCX", true},
        {"/d/论文 终稿.Docx", true},
        {".docx", false},          // only dot is the first character: no suffix
        {"/d/.docx", false},
        {"a.doc", false},
        {"a.txt", false},
        {"a.docx.bak", false},
        {"a.", false},
        {"noext", false},
        {"folder.docx/", true},    // the final component decides
        {"folder.docx/inner", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileHandler::is_supported(QString::fromUtf8(c.path)), c.supported) << c.path;
    // The set holds the lower-case form with its dot, while "Report.DOCX" passes above, so
    // matching ignores case.
    EXPECT_EQ(FileHandler::SUPPORTED_EXTENSIONS, QSet<QString>{QStringLiteral(".docx")});
}

TEST_F(FileHandlerTest, ValidDocxRejectsEverythingButAReadableDocument)
{
    write_docx(at("good.docx"));
    write_file(at("text.docx"), "just some text, not a package");
    write_file(at("empty.docx"), "");
    // The signature of an OLE compound file, as a password-protected document has.
    write_file(at("locked.docx"), QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'));
    // A folder whose name passes the suffix rule, so the name alone must not be enough to count as
    // valid.
    QDir().mkpath(at("folder.docx"));

    EXPECT_TRUE(FileHandler::is_valid_docx(at("good.docx")));
    for (const char* name : {"text.docx", "empty.docx", "locked.docx", "folder.docx", "missing.docx"})
        EXPECT_FALSE(FileHandler::is_valid_docx(at(QString::fromUtf8(name)))) << name;
}

TEST_F(FileHandlerTest, ScanReportsMissingUnsupportedAndBrokenPaths)
{
    write_docx(at("ok.docx"));
    write_file(at("old.doc"), "x");
    write_file(at("notes.txt"), "x");
    write_file(at("broken.docx"), "not a zip");

    // Each path fails at a different stage. The missing one has a good suffix, so existence is
    // what rejects it; broken.docx exists with a good suffix and fails on being read. The good
    // file comes last to show that earlier rejects do not end the scan.
    const auto result = FileHandler::scan_files(
        {QStringLiteral("/no/such.docx"), at("old.doc"), at("notes.txt"), at("broken.docx"), at("ok.docx")});
    EXPECT_EQ(result.valid, QStringList{at("ok.docx")});
    // Entries follow input order, each being the path, an arrow and the reason. The texts are
    // compared exactly, so rewording a reason breaks this test.
    EXPECT_EQ(result.skipped, (QStringList{
                                  QStringLiteral("/no/such.docx → 路径不存在"),
                                  at("old.doc") + QStringLiteral(" → 不支持的文件格式"),
                                  at("notes.txt") + QStringLiteral(" → 不支持的文件格式"),
                                  at("broken.docx") + QStringLiteral(" → 加密/损坏/无法读取"),
                              }));

    const auto missing = FileHandler::scan_files({QStringLiteral("/no/such.docx")});
    EXPECT_TRUE(missing.valid.isEmpty());
    EXPECT_EQ(missing.skipped, QStringList{QStringLiteral("/no/such.docx → 路径不存在")});
}

TEST_F(FileHandlerTest, ScanThatKeepsDocumentsOpenDecidesAsThePlainScan)
{
    // Documents opened by the check are handed on for the first `keep`
    // candidates; which paths are valid or skipped, and why, stays the same.
    write_docx(at("a.docx"), QStringLiteral("第一"));
    write_file(at("b.docx"), "not a zip");
    write_docx(at("c.docx"), QStringLiteral("第三"));
    write_file(at("d.txt"), "x");
    write_docx(at("e.docx"), QStringLiteral("第五"));
    const QStringList paths = {at("a.docx"), at("b.docx"), at("d.txt"), at("c.docx"), at("e.docx"),
                               QStringLiteral("/no/such.docx")};
    // Both scans get the same second argument, leaving `keep` and `opened` as the sole difference
    // between them.
    const auto plain = FileHandler::scan_files(paths, 2);
    for (int keep : {0, 2, 3, 10}) {
        SCOPED_TRACE(keep);
        // A new vector for each pass, so documents kept by one value of `keep` are freed before
        // the next is tried.
        std::vector<std::unique_ptr<docx::Document>> opened;
        const auto kept = FileHandler::scan_files(paths, 2, keep, opened);
        EXPECT_EQ(kept.valid, plain.valid);
        EXPECT_EQ(kept.skipped, plain.skipped);
        // One slot per valid path, null where the document was not kept. This must hold before the
        // loop, which pairs slot i with texts[i].
        ASSERT_EQ(opened.size(), std::size_t(kept.valid.size()));
        // b.docx is the second candidate: with keep 2 only a.docx is opened.
        const std::vector<QString> texts = {QStringLiteral("第一"), QStringLiteral("第三"), QStringLiteral("第五")};
        // Candidates in order are a, b, c, e; d.txt fails on its suffix and uses up no place. With
        // keep 3 the first three are a, b and c, b is broken, so 2 documents stay open. Had d.txt
        // counted, c would fall outside and the result would be 1. Keep 10 covers all three good
        // files.
        const std::size_t expect_open = keep == 0 ? 0 : keep == 2 ? 1 : keep == 3 ? 2 : 3;
        for (std::size_t i = 0; i < opened.size(); ++i) {
            ASSERT_EQ(bool(opened[i]), i < expect_open) << i;
            if (opened[i])
                EXPECT_EQ(opened[i]->paragraphs().at(0).text(), texts[i]);
        }
    }
}

TEST_F(FileHandlerTest, ScanWalksFoldersRecursivelyInPathOrder)
{
    // Component-wise order puts "a/…" before "a-b.docx" although '-' < '/';
    // code-point order puts upper case first.
    write_docx(at("root/a-b.docx"));
    write_docx(at("root/a/z.docx"));
    write_docx(at("root/a/sub/y.docx"));
    write_docx(at("root/B.docx"));
    write_docx(at("root/c.DOCX"));
    write_docx(at("root/.backup_20240315_093005/c.DOCX"));  // hidden folders are walked too
    write_file(at("root/skip.txt"), "x");                   // other suffixes: not mentioned
    write_file(at("root/a/old.doc"), "x");
    write_file(at("root/a/broken.docx"), "no zip");         // a bad document is still reported

    const QString root = at("root");
    const auto result = FileHandler::scan_files({root});
    // '.' sorts before 'B', and 'B' before 'a'. Within a, "sub" comes before "z.docx", so a
    // subfolder's files are placed by the folder's name, not after the files beside it.
    EXPECT_EQ(result.valid, (QStringList{
                                root + "/.backup_20240315_093005/c.DOCX",
                                root + "/B.docx",
                                root + "/a/sub/y.docx",
                                root + "/a/z.docx",
                                root + "/a-b.docx",
                                root + "/c.DOCX",
                            }));
    // Neither skip.txt nor a/old.doc appears, though the same kinds of file are reported when
    // passed to the scan directly.
    EXPECT_EQ(result.skipped, QStringList{root + QStringLiteral("/a/broken.docx → 加密/损坏/无法读取")});
}

TEST_F(FileHandlerTest, ScanNormalisesPathsAndKeepsInputOrder)
{
    write_docx(at("d/one.docx"));
    write_docx(at("two.docx"));
    const QString messy_file = tmp.path() + "//d/./one.docx";
    const QString messy_dir = tmp.path() + "/./d/";
    const auto result = FileHandler::scan_files({at("two.docx"), messy_file, messy_dir});
    // Duplicates stay: one.docx is reached once by its own path and once through its folder.
    // two.docx remains first, so sorting applies inside a folder and not across the inputs.
    EXPECT_EQ(result.valid, (QStringList{at("two.docx"), at("d/one.docx"), at("d/one.docx")}));
    EXPECT_TRUE(result.skipped.isEmpty());
}

#ifndef Q_OS_WIN
TEST_F(FileHandlerTest, ScanReportsAnUnreadableFolder)
{
    // Root can list a folder whatever its permission bits say, so the scan would succeed and the
    // expectations fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    write_docx(at("top/ok.docx"));
    write_docx(at("top/locked/inner.docx"));
    ASSERT_TRUE(QFile::setPermissions(at("top/locked"), QFileDevice::Permissions()));
    const auto result = FileHandler::scan_files({at("top")});
    // Restored before the checks, so that the temporary folder can be cleaned up whatever they
    // find.
    QFile::setPermissions(at("top/locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // One unreadable subfolder rejects the whole input: even the readable top/ok.docx is dropped,
    // and the entry names top rather than top/locked.
    EXPECT_TRUE(result.valid.isEmpty());
    EXPECT_EQ(result.skipped, QStringList{at("top") + QStringLiteral(" → 无权限访问")});
}

TEST_F(FileHandlerTest, ScanFollowsFolderLinksButNotCycles)
{
    write_docx(at("loop/a.docx"));
    write_docx(at("elsewhere/b.docx"));
    // The first argument is the target and the second the link, so loop/again points back at its
    // own parent, while loop/linked leads to a folder outside the scanned one.
    ASSERT_TRUE(QFile::link(at("loop"), at("loop/again")));
    ASSERT_TRUE(QFile::link(at("elsewhere"), at("loop/linked")));
    const auto result = FileHandler::scan_files({at("loop")});
    // a.docx appears once, so the cycle was not entered. The file behind the other link is listed
    // under the link's path, not under elsewhere.
    EXPECT_EQ(result.valid, (QStringList{at("loop/a.docx"), at("loop/linked/b.docx")}));
    EXPECT_TRUE(result.skipped.isEmpty());
}
#endif

TEST_F(FileHandlerTest, SaveAsNewCountsUpPastExistingNames)
{
    const QString d = at("d");
    QDir().mkpath(d);
    // The content is no real document; choosing a name does not depend on it.
    write_file(d + "/a.docx", "x");
    EXPECT_EQ(FileHandler::save_as_new(d + "/a.docx"), d + "/a_formatted.docx");
    write_file(d + "/a_formatted.docx", "x");
    EXPECT_EQ(FileHandler::save_as_new(d + "/a.docx"), d + "/a_formatted_1.docx");
    QDir().mkpath(d + "/a_formatted_1.docx");  // a folder of that name is taken too
    EXPECT_EQ(FileHandler::save_as_new(d + "/a.docx"), d + "/a_formatted_2.docx");

    // The suffix keeps its case; an empty output folder means the source's folder.
    EXPECT_EQ(FileHandler::save_as_new(d + "/Report.DOCX", QString()), d + "/Report_formatted.DOCX");

    const QString out = at("out");
    // Names are checked in the output folder. a_formatted.docx is taken beside the source but free
    // here, so no number is added.
    EXPECT_EQ(FileHandler::save_as_new(d + "/a.docx", out), out + "/a_formatted.docx");
    EXPECT_EQ(FileHandler::save_as_new(d + "/a.docx", out + "/"), out + "/a_formatted.docx");
    EXPECT_FALSE(QFileInfo::exists(out)) << "the output folder is not created";
    write_file(out + "/a_formatted.docx", "x");
    EXPECT_EQ(FileHandler::save_as_new(d + "/a.docx", out), out + "/a_formatted_1.docx");
}

TEST_F(FileHandlerTest, BackupCopiesIntoATimeStampedFolderBesideTheSource)
{
    const QString source = at("doc/论文.docx");
    write_file(source, "original bytes");
    // Three days back, so a copy that kept its own creation time could not pass the time check
    // below.
    const QDateTime old_time = QDateTime::currentDateTime().addDays(-3);
    {
        // Setting the time needs an open file, and ReadWrite keeps the content where WriteOnly
        // would empty it. The block closes the file before the backup reads it.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old_time, QFileDevice::FileModificationTime));
    }
    QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ReadGroup);

    const auto copy = BackupManager::create_backup(source);
    ASSERT_TRUE(copy.has_value());
    const QFileInfo info(*copy);
    EXPECT_EQ(info.fileName(), QStringLiteral("论文.docx"));
    // Rebuilding the path from doc plus the folder's bare name proves that the backup folder is a
    // direct child of the source's folder.
    EXPECT_EQ(info.absoluteDir().absolutePath(),
              QDir(at("doc")).absoluteFilePath(info.absoluteDir().dirName()));
    static const QRegularExpression name(QStringLiteral("^\\.backup_\\d{8}_\\d{6}$"));
    EXPECT_TRUE(name.match(info.absoluteDir().dirName()).hasMatch()) << info.absoluteDir().dirName().toStdString();
    EXPECT_EQ(read_file(*copy), QByteArray("original bytes"));
    // Compared in whole seconds, as a file system may store times more coarsely than QDateTime
    // does.
    EXPECT_EQ(info.lastModified().toSecsSinceEpoch(), old_time.toSecsSinceEpoch());
    // The mask keeps the owner, group and other digits and drops the "User" digit, which describes
    // the user running the test. The source, with ReadOwner and ReadGroup, gives 0x4040.
    const auto file_bits = [](const QFileInfo& i) { return int(i.permissions()) & 0x7077; };  // not the "User" flags
    EXPECT_EQ(file_bits(info), file_bits(QFileInfo(source)));
    EXPECT_EQ(QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no partial copy left";
    QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(FileHandlerTest, BackupsWithinOneSecondShareTheirFolder)
{
    const QString first = at("a.docx");
    const QString second = at("b.docx");
    // Retry across a second boundary so that both backups fall into one stamp.
    for (int attempt = 0; attempt < 5; ++attempt) {
        write_file(first, "version 1");
        const auto c1 = BackupManager::create_backup(first);
        write_file(first, "version 2");
        const auto c2 = BackupManager::create_backup(first);
        write_file(second, "other");
        const auto c3 = BackupManager::create_backup(second);
        ASSERT_TRUE(c1 && c2 && c3);
        // Compares the first backup with the last: if those two share a stamp, the one made
        // between them does too. Otherwise the second rolled over midway and the round is
        // repeated.
        if (QFileInfo(*c1).absolutePath() != QFileInfo(*c3).absolutePath())
            continue;
        // Same source within the same second means the same path, so the later backup replaces the
        // earlier one and "version 1" is gone.
        EXPECT_EQ(*c1, *c2);
        EXPECT_EQ(read_file(*c2), QByteArray("version 2"));
        EXPECT_EQ(QFileInfo(*c3).absolutePath(), QFileInfo(*c1).absolutePath());
        EXPECT_EQ(read_file(*c3), QByteArray("other"));
        return;
    }
    FAIL() << "backups never fell within one second";
}

TEST_F(FileHandlerTest, BackupOfAMissingFileCreatesNothing)
{
    EXPECT_FALSE(BackupManager::create_backup(at("missing.docx")).has_value());
    QDir().mkpath(at("folder"));
    EXPECT_FALSE(BackupManager::create_backup(at("folder")).has_value());
    // QDir::Hidden is needed here: backup folders start with a dot, and a plain listing on Unix
    // would miss one left behind.
    const QStringList left = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList{QStringLiteral("folder")});
}

TEST_F(FileHandlerTest, BackupThatCannotCopyLeavesNoFolder)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop the superuser";
    const QString source = at("doc/unreadable.docx");
    write_file(source, "bytes");
    // Write-only for the owner: the source exists, so the missing-file case does not apply, but
    // its bytes cannot be read for the copy.
    QFile::setPermissions(source, QFileDevice::WriteOwner);
    EXPECT_FALSE(BackupManager::create_backup(source).has_value());
    QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QDir(at("doc")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("unreadable.docx")});
}

TEST_F(FileHandlerTest, CreatedFolderGoesWhenItHoldsNothing)
{
    QDir().mkpath(at("there"));
    {
        // Removal happens in the destructor, so the inner block ends the object's life before the
        // folders are checked.
        quorvane::CreatedFolder made;
        ASSERT_TRUE(made.create(at("there/new/deeper")));
        EXPECT_TRUE(QFileInfo(at("there/new/deeper")).isDir());
    }
    // create() had to make both new and deeper; new being gone shows that removal climbs past the
    // innermost level and stops at the folder that already existed.
    EXPECT_FALSE(QFileInfo::exists(at("there/new"))) << "the levels made are removed";
    EXPECT_TRUE(QFileInfo(at("there")).isDir()) << "a folder that was there stays";

    {
        quorvane::CreatedFolder made;
        // Here too both levels are new, but a file in the inner one keeps it, and with it the
        // parent.
        ASSERT_TRUE(made.create(at("kept/inner")));
        write_file(at("kept/inner/result.docx"), "x");
    }
    EXPECT_TRUE(QFileInfo::exists(at("kept/inner/result.docx")));

    // A plain file stands where a parent folder would have to be, so create() must report false.
    write_file(at("file"), "x");
    quorvane::CreatedFolder blocked;
    EXPECT_FALSE(blocked.create(at("file/sub")));
}
