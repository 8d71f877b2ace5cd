// A program folder whose name is not UTF-8: starting a program there, listing its bitmaps and
// loading them, all by the file system's own bytes.
#include "support/TestSupport.h"

#include "toolkit/app/Program.h"
#include "toolkit/core/Error.h"
#include "toolkit/core/FileNames.h"
#include "toolkit/forms/FileListBox.h"
#include "toolkit/forms/Form.h"
#include "toolkit/picture/PictureLoader.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::TempProgramFolder;

class Lister : public tk::Form {
public:
    tk::FileListBox File1{*this, "File1"};

protected:
    void Build() override
    {
        File1.setVisible(false);
        File1.create({0, 0, 300, 300});
    }
};

class FolderBytes : public testsupport::FormTest {};

// Folder names as bytes: Latin-1, bytes that start no UTF-8 sequence with a folder under them, and
// valid UTF-8 for comparison.
const QByteArray kFolders[] = {QByteArray("caf\xe9"), QByteArray("\xff\xfe/sub"), QByteArray("caf\xc3\xa9")};

QByteArray contentsOf(const QByteArray& path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

bool exists(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && st.st_size > 0;
}

// The program starts from its folder, in that folder, and is nobody's child here: when it ends
// first, nothing of it stays behind in this process (no zombie to collect).
TEST_F(FolderBytes, ShellStartsAProgramInItsOwnFolder)
{
    for (const QByteArray& name : kFolders) {
        SCOPED_TRACE(name.toHex().toStdString());
        TempProgramFolder folder(tk::fileNameFromBytes(name));
        const QByteArray folderBytes = tk::fileNameBytes(folder.path());
        folder.write(QStringLiteral("companion"), "#!/bin/sh\npwd -P > started.tmp && mv started.tmp started\n");
        ASSERT_EQ(::chmod((folderBytes + "/companion").constData(), 0755), 0);

        const double pid = tk::Shell(folder.file(QStringLiteral("companion")), 1);
        ASSERT_GT(pid, 0);
        const QByteArray marker = folderBytes + "/started";
        ASSERT_TRUE(testsupport::pumpUntil([&] { return exists(marker); }));
        char resolved[PATH_MAX];
        ASSERT_NE(::realpath(folderBytes.constData(), resolved), nullptr);
        EXPECT_EQ(contentsOf(marker).trimmed(), QByteArray(resolved));
        errno = 0;
        EXPECT_EQ(::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

// The file list finds the bitmaps of such a folder, and each listed name, joined to the folder,
// loads; a missing program there fails with the folder's name shown, not with another file's.
TEST_F(FolderBytes, BitmapsAreListedAndLoadedAndAMissingProgramIsNamed)
{
    for (const QByteArray& name : kFolders) {
        SCOPED_TRACE(name.toHex().toStdString());
        TempProgramFolder folder(tk::fileNameFromBytes(name));
        for (const QString& bitmap : {QStringLiteral("one.bmp"), QStringLiteral("two.bmp")})
            folder.writeBitmap(bitmap, 3, 2, [](int x, int y) { return static_cast<std::uint32_t>(x * 40 + y); });
        Lister& form = tk::form<Lister>();
        form.Show();
        tk::FileListBox& list = form.File1;
        list.setPath(folder.path());
        list.setPattern(QStringLiteral("*.bmp"));
        ASSERT_EQ(list.ListCount(), 2);
        for (std::int16_t i = 0; i < list.ListCount(); ++i) {
            const QImage picture = tk::loadPicture(folder.path() + QLatin1Char('/') + list.List(i));
            EXPECT_EQ(picture.size(), QSize(3, 2));
        }
        try {
            tk::Shell(folder.file(QStringLiteral("kestrom")), 1);
            ADD_FAILURE() << "started";
        } catch (const tk::Error& e) {
            EXPECT_EQ(e.Description(), QStringLiteral("File not found: ") + tk::shownFileName(folder.file("kestrom")));
        }
        form.Unload();
    }
}

} // namespace
