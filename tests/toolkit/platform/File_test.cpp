// The platform's bounded read at its limit: a file of exactly the limit reads, one byte more fails
// or is cut as asked, and a file that says it is empty is read for what it really holds.
#include "toolkit/platform/File.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tk::platform::FileRead;
using tk::platform::PastLimit;

TEST(FileRead, TheLimitIsTheLastByteThatReads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ten.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0123456789");
    file.close();

    struct Case {
        qint64 limit;
        PastLimit pastLimit;
        FileRead::Outcome outcome;
        QByteArray bytes;
    };
    const Case cases[] = {
        {10, PastLimit::Fails, FileRead::Outcome::Read, "0123456789"},
        {9, PastLimit::Fails, FileRead::Outcome::TooLarge, {}},
        {11, PastLimit::Fails, FileRead::Outcome::Read, "0123456789"},
        {9, PastLimit::Cut, FileRead::Outcome::Read, "012345678"},
        {64, PastLimit::Cut, FileRead::Outcome::Read, "0123456789"},
        {0, PastLimit::Cut, FileRead::Outcome::Read, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << (c.pastLimit == PastLimit::Cut ? ", cut" : ", fails"));
        const FileRead read = tk::platform::readFile(path, c.limit, c.pastLimit);
        EXPECT_EQ(read.outcome, c.outcome) << read.why.toStdString();
        EXPECT_EQ(read.bytes, c.bytes);
    }
    EXPECT_EQ(tk::platform::readFile(dir.filePath(QStringLiteral("none.bin")), 10, PastLimit::Fails).outcome,
              FileRead::Outcome::Missing);
}

#if defined(Q_OS_LINUX)
// A kernel file says it holds 0 bytes; what it gives still counts against the limit.
TEST(FileRead, AFileThatSaysItIsEmptyIsReadForWhatItHolds)
{
    const QString path = QStringLiteral("/proc/self/status");
    const FileRead whole = tk::platform::readFile(path, 1024 * 1024, PastLimit::Fails);
    ASSERT_EQ(whole.outcome, FileRead::Outcome::Read) << whole.why.toStdString();
    EXPECT_TRUE(whole.bytes.startsWith("Name:")) << whole.bytes.left(40).toStdString();
    EXPECT_EQ(tk::platform::readFile(path, 16, PastLimit::Fails).outcome, FileRead::Outcome::TooLarge);
    const FileRead head = tk::platform::readFile(path, 16, PastLimit::Cut);
    ASSERT_EQ(head.outcome, FileRead::Outcome::Read);
    EXPECT_EQ(head.bytes, whole.bytes.left(16));
}
#endif

} // namespace
