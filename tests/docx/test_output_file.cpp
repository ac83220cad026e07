// New files under a free name: every way of placing a file refuses a name
// already taken, writers saving at once never share a name, and a file not
// committed or left by an interrupted run is gone.

#include "docx/errors.h"
#include "docx/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using docx::detail::Placement;

namespace {

// A file that can't be opened reads as "<missing>", so a comparison tells an absent file from an
// empty one.
QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every entry of `dir`, hidden ones too.
QStringList entries(const QString& dir)
{
    // Hidden entries count because a temporary file may start with a dot, and sorting by name lets
    // the tests compare against literal lists.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Attempt 0 gives a.docx, attempt 1 a_1.docx, attempt 2 a_2.docx. The lambda holds its own copy of
// `dir`, so the sequence may outlive the argument.
docx::NameSequence numbered(const QString& dir)
{
    return [dir](int attempt) {
        return attempt == 0 ? dir + QStringLiteral("/a.docx") : dir + QStringLiteral("/a_%1.docx").arg(attempt);
    };
}

// Runs a test under one forced placement. The setting lives outside the fixture, so TearDown puts
// Automatic back or the choice would carry over into whatever runs next in the process.
class OutputFilePlacement : public ::testing::TestWithParam<Placement> {
protected:
    void SetUp() override { docx::detail::force_placement(GetParam()); }
    void TearDown() override { docx::detail::force_placement(Placement::Automatic); }
    QTemporaryDir tmp;
};

}  // namespace

TEST_P(OutputFilePlacement, TakesTheFirstFreeNameAndNeverReplacesOne)
{
    const QString dir = tmp.path();
    {
        // The inner scope closes the file, which flushes "theirs" to disk before the first save
        // looks at the name.
        QFile taken(dir + "/a.docx");
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("theirs");
    }
    // Attempt 0 is taken, so this save lands on a_1.docx; the next one finds both names taken and
    // moves on to a_2.docx.
    EXPECT_EQ(docx::write_new_file(numbered(dir), "one"), dir + "/a_1.docx");
    EXPECT_EQ(docx::write_new_file(numbered(dir), "two"), dir + "/a_2.docx");
    EXPECT_EQ(read_all(dir + "/a.docx"), "theirs");
    EXPECT_EQ(read_all(dir + "/a_1.docx"), "one");
    EXPECT_EQ(read_all(dir + "/a_2.docx"), "two");
    EXPECT_EQ(entries(dir), (QStringList{"a.docx", "a_1.docx", "a_2.docx"}));

    // A single name that is taken: refused, and nothing is left behind.
    EXPECT_THROW(docx::write_new_file(docx::only_name(dir + "/a.docx"), "three"), docx::FileExistsError);
    EXPECT_EQ(read_all(dir + "/a.docx"), "theirs");
    EXPECT_EQ(entries(dir), (QStringList{"a.docx", "a_1.docx", "a_2.docx"}));
}

TEST_P(OutputFilePlacement, AFileNotCommittedLeavesNothing)
{
    const QString dir = tmp.path();
    {
        // The scope ends without a commit, so the destructor alone has to clear away what was
        // written.
        docx::NewFile file(dir);
        file.write("half a document");
    }
    EXPECT_EQ(entries(dir), QStringList());
}

TEST_P(OutputFilePlacement, ReplacingKeepsTheOldFileUntilTheNewOneIsWhole)
{
    const QString dir = tmp.path();
    const QString target = dir + "/b.docx";
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // Owner-only access gives the old file a recognisable mode, which the replacement is later
    // checked to have taken over.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    docx::NewFile file(dir);
    file.write("new");
    EXPECT_EQ(read_all(target), "old");
    file.commit_replacing(target);
    EXPECT_EQ(read_all(target), "new");
    // The mask keeps the owner, group and other digits and drops the 0x0700 ones: 0x6600 & 0x7077
    // is 0x6000, owner read and write.
    EXPECT_EQ(int(QFile::permissions(target)) & 0x7077, int(QFileDevice::ReadOwner | QFileDevice::WriteOwner));  // not the "User" flags
    EXPECT_EQ(entries(dir), QStringList{"b.docx"});
}

TEST_P(OutputFilePlacement, WritersSavingAtOnceTakeDifferentNames)
{
    const QString dir = tmp.path();
    constexpr int threads = 8, files_each = 12;
    std::mutex mutex;
    QStringList names;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < files_each; ++i) {
                // Contents are distinct because i stays below 1000: thread 3, file 5 writes
                // "3005". A file overwritten by another writer would therefore read back
                // differently.
                const QByteArray content = QByteArray::number(t * 1000 + i);
                // Each call starts again at attempt 0, so the threads contend for the same names.
                const QString name = docx::write_new_file(numbered(dir), content);
                // Guards `names`, which all the threads append to.
                std::lock_guard<std::mutex> lock(mutex);
                names << name;
                EXPECT_EQ(read_all(name), content);  // nobody wrote over it since
            }
        });
    for (std::thread& t : pool)
        t.join();
    // A name handed out twice would collapse in the set and leave it short of 8 * 12 = 96.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), threads * files_each);
    EXPECT_EQ(entries(dir).size(), threads * files_each);  // no temporary file left
}

INSTANTIATE_TEST_SUITE_P(EveryWay, OutputFilePlacement,
                         ::testing::Values(Placement::Automatic, Placement::Unnamed, Placement::RenameNoReplace,
                                           Placement::Link, Placement::Placeholder));

TEST(OutputFileLeftovers, AnInterruptRemovesTemporaryFilesAndEmptyFoldersOnly)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QDir().mkpath(root + "/made/inner");
    QDir().mkpath(root + "/kept");
    // The unnamed QFile is destroyed at the end of the statement, leaving a closed, empty file on
    // disk.
    QFile(root + "/kept/result.docx").open(QIODevice::WriteOnly);
    QFile(root + "/made/.temp").open(QIODevice::WriteOnly);
    QFile(root + "/unregistered.tmp").open(QIODevice::WriteOnly);
    {
        // The parent is registered before its contents, yet it can only go once made/inner and
        // made/.temp are gone, so plain registration order would not empty it in time.
        docx::Leftover outer(root + "/made", docx::Leftover::Kind::Folder);
        docx::Leftover inner(root + "/made/inner", docx::Leftover::Kind::Folder);
        docx::Leftover kept(root + "/kept", docx::Leftover::Kind::Folder);
        docx::Leftover temp(root + "/made/.temp", docx::Leftover::Kind::File);
        docx::Leftover released(root + "/unregistered.tmp", docx::Leftover::Kind::File);
        released.release();
        // Must run while the registrations above are still alive; the released one no longer
        // counts.
        docx::remove_leftovers();
    }
    EXPECT_EQ(entries(root), (QStringList{"kept", "unregistered.tmp"}));
    EXPECT_EQ(entries(root + "/kept"), QStringList{"result.docx"});

    // A registration that has ended is not acted on.
    QDir().mkpath(root + "/later");
    { docx::Leftover gone(root + "/later", docx::Leftover::Kind::Folder); }
    // The folder is empty and would qualify for removal, so only the ended registration spares it.
    docx::remove_leftovers();
    EXPECT_TRUE(QFileInfo(root + "/later").isDir());
}

TEST(OutputFileLeftovers, ATemporaryFileBeingWrittenIsALeftover)
{
    QTemporaryDir tmp;
    // This placement gives the unfinished file a name in the folder, which the count of one entry
    // below relies on.
    docx::detail::force_placement(Placement::RenameNoReplace);
    docx::NewFile file(tmp.path());
    // Set back before the ASSERT, which would leave the test early on failure and skip a later
    // reset.
    docx::detail::force_placement(Placement::Automatic);
    file.write("part");
    ASSERT_EQ(entries(tmp.path()).size(), 1);
    // `file` is still open and uncommitted here, so the empty folder is the work of this call and
    // not of the destructor.
    docx::remove_leftovers();
    EXPECT_EQ(entries(tmp.path()), QStringList());
}
