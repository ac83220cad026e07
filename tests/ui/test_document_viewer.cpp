// The desktop opener: xdg-open starts even when nothing handles the file and
// then exits with a failure; the window must hear of that, not claim the
// preview was opened.

#include "ui/document_viewer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// An xdg-open of our own that leaves a mark and exits with `code`.
QString fake_opener(const QTemporaryDir& dir, int code)
{
    const QString path = dir.filePath(QStringLiteral("xdg-open"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\nexit %2\n").arg(dir.filePath("ran")).arg(code).toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

}  // namespace

TEST(DocumentOpener, AFailingXdgOpenIsReportedWithItsReason)
{
    struct Case {
        int code;
        const char* reason;  // nullptr: no failure reported
    };
    for (const Case& c : {Case{0, nullptr}, Case{3, "没有可以打开此类文件的程序"}, Case{4, "打开文件的程序未能启动"}}) {
        SCOPED_TRACE(c.code);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString opener = fake_opener(dir, c.code);
        bool failed = false;
        QString reason;
        QString error;
        ASSERT_TRUE(start_opener(opener, {dir.filePath("preview.docx")}, &error, [&](const QString& why) {
            failed = true;
            reason = why;
        }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return failed || QFile::exists(dir.filePath("ran")); }, 10000));
        // The mark comes before the exit: give the exit time to arrive.
        EXPECT_EQ(QTest::qWaitFor([&] { return failed; }, c.reason ? 10000 : 300), c.reason != nullptr);
        if (c.reason) {
            EXPECT_EQ(reason, QString::fromUtf8(c.reason));
        }
    }
}

TEST(DocumentOpener, AnOpenerThatCannotStartFailsAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    bool failed = false;
    EXPECT_FALSE(start_opener(dir.filePath("xdg-open"), {dir.filePath("a.docx")}, &error,
                              [&](const QString&) { failed = true; }));
    EXPECT_FALSE(error.isEmpty());
    QTest::qWait(50);
    EXPECT_FALSE(failed);
}
