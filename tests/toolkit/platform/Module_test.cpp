// Our modules as the platform opens them: the file a path is looked for as, and each way opening
// one can end.
#include "toolkit/platform/Module.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(Modules, APathWithoutItsSuffixIsLookedForWithThePlatformsOne)
{
#if defined(Q_OS_WIN)
    const QString suffix = QStringLiteral(".dll");
#else
    const QString suffix = QStringLiteral(".so");
#endif
    // The file as the system writes it, with its own separators.
    const QString file = QDir::toNativeSeparators(QStringLiteral("/opt/v/tkwebengine") + suffix);
    EXPECT_EQ(tk::platform::moduleFile(QStringLiteral("/opt/v/tkwebengine")), file);
    EXPECT_EQ(tk::platform::moduleFile(QStringLiteral("/opt/v/tkwebengine") + suffix), file);
    EXPECT_TRUE(tk::platform::moduleBesideProgram(QStringLiteral("tkscreencast")).endsWith(QStringLiteral("/tkscreencast")));
}

#if !defined(Q_OS_WIN)
TEST(Modules, OpeningFindsTheEntryOrSaysWhetherTheFileIsMissingOrWouldNotLoad)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile notALibrary(dir.filePath(QStringLiteral("tkbroken.so")));
    ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
    notALibrary.write("this is no shared object\n");
    notALibrary.close();
    const QString qtCore = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
    ASSERT_TRUE(QFile::exists(qtCore)) << qtCore.toStdString();

    struct Case {
        const char* what;
        QString path;
        const char* symbol;
        bool found;
        bool missing;
        QString file;
    };
    const Case cases[] = {
        {"no such file", dir.filePath(QStringLiteral("tkabsent")), "anything", false, true, dir.filePath(QStringLiteral("tkabsent.so"))},
        {"a file that is no library", dir.filePath(QStringLiteral("tkbroken")), "anything", false, false, notALibrary.fileName()},
        {"a library without the entry", qtCore, "tkNoSuchEntry", false, false, qtCore},
        {"a library with it", qtCore, "qVersion", true, false, qtCore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tk::platform::ModuleEntry module = tk::platform::openModule(c.path, c.symbol);
        EXPECT_EQ(module.entry != nullptr, c.found);
        EXPECT_EQ(module.missing, c.missing);
        EXPECT_EQ(module.file, c.file);
        // The system's reason only where a file was there and gave no entry.
        EXPECT_EQ(module.error.isEmpty(), c.found || c.missing) << module.error.toStdString();
    }
    // The entry found is the library's own function.
    const auto version = reinterpret_cast<const char* (*)()>(tk::platform::openModule(qtCore, "qVersion").entry);
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), qVersion());
}
#endif

} // namespace
