// Program launch, the program folder, End, dates.
#include "support/TestSupport.h"

#include "toolkit/app/Program.h"
#include "toolkit/core/Error.h"
#include "toolkit/forms/Form.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <iostream>

namespace {

using testsupport::FormTest;
using testsupport::TempProgramFolder;

// Tests starting another program by path, locating the running executable's folder, ending the
// process from a shown form, and the text of the current date. The launch tests look in a
// temporary folder for what the started program wrote. One folder test has two roles in the same
// binary: the main run starts the executable again through links and in a root of its own, and
// that second run only prints its folder for comparison.
void writeScript(const TempProgramFolder& folder, const QString& name, const QByteArray& body, bool executable)
{
    folder.write(name, "#!/bin/sh\n" + body + "\n");
    QFile f(folder.file(name));
    auto perms = f.permissions();
    if (executable)
        perms |= QFile::ExeOwner | QFile::ExeUser;
    else
        perms &= ~(QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
    f.setPermissions(perms);
}

TEST(Launch, StartsAProgramWithoutShellAndWithoutWaiting)
{
    // Put unquoted into a shell's command line, this name would be split at its blanks, semicolon
    // and ampersand; the companion starts only if the path is passed on as it stands.
    TempProgramFolder folder(QStringLiteral("odd; name $(x) & co"));
    const QString marker = folder.file(QStringLiteral("started"));
    const double pid = tk::Shell(testsupport::writeCompanion(folder, QStringLiteral("companion")), 1);
    EXPECT_GT(pid, 0);
    EXPECT_FALSE(QFileInfo::exists(marker)); // not waited for
    // The marker can exist before its text is written, so its size is waited for too; reading
    // earlier could give an empty file.
    ASSERT_TRUE(testsupport::pumpUntil([&] { return QFileInfo::exists(marker) && QFileInfo(marker).size() > 0; }));
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().trimmed(), "0"); // no arguments
}

TEST(Launch, MissingOrNonExecutableFilesFailWithTheirNumber)
{
    TempProgramFolder folder;
    // A valid script that lacks nothing but the execute permission, so the permission alone
    // decides this case.
    writeScript(folder, QStringLiteral("plain"), "true", false);
    QDir(folder.path()).mkdir(QStringLiteral("folder"));
    // The folder exists too, yet must report the same number as a missing file; an existing file
    // that cannot be executed gives 5.
    const struct {
        const char* name;
        tk::ErrorNumber number;
    } cases[] = {
        {"missing", tk::ErrorNumber::FileNotFound}, // 53
        {"plain", tk::ErrorNumber::InvalidCall},    // 5: there, but not a program
        {"folder", tk::ErrorNumber::FileNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.file(QString::fromLatin1(c.name));
        try {
            tk::Shell(path, 1);
            ADD_FAILURE() << "started";
        } catch (const tk::Error& e) {
            EXPECT_EQ(static_cast<int>(e.Number()), static_cast<int>(c.number));
            EXPECT_TRUE(e.Description().contains(path)) << e.Description().toStdString();
        }
    }
}

TEST(ProgramFolder, HasNoTrailingSeparator)
{
    const QString path = tk::AppPath();
    EXPECT_FALSE(path.isEmpty());
    EXPECT_FALSE(path.endsWith('/') || path.endsWith('\\'));
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    // canonicalFilePath() is empty for a file that does not exist, so a wrong folder gives a
    // mismatch; resolving both sides keeps links in either path from mattering.
    EXPECT_EQ(QFileInfo(path + QDir::separator() + executable.fileName()).canonicalFilePath(),
              executable.canonicalFilePath());
#ifdef Q_OS_WIN
    EXPECT_EQ(tk::executableName(QStringLiteral("kestrom")), "kestrom.exe");
#else
    EXPECT_EQ(tk::executableName(QStringLiteral("kestrom")), "kestrom");
#endif
}

#ifdef Q_OS_LINUX
// Must match the suite and name of the test below: a filter that matches nothing runs no test, so
// no folder would be printed and the comparisons would fail.
constexpr const char* kReporter = "ProgramFolder.IsTheRealExecutablesFolderWhereverItIsStartedFrom";

// This binary started again by `command` (the program and the arguments before gtest's), running
// only the test below in its reporting role; returns the folder that run printed.
QString folderAsStarted(QStringList command)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only its presence is tested, not its value. Without it the child would take the main role
    // and start children of its own.
    environment.insert(QStringLiteral("TK_TEST_REPORT_PROGRAM_FOLDER"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // In the private root below the sanitizers' files are not there; leaks are the main run's.
    environment.remove(QStringLiteral("LSAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    const QString program = command.takeFirst();
    child.start(program, command << QStringLiteral("--gtest_filter=") + QString::fromLatin1(kReporter));
    // Also false when the program could not be started. The wait after kill() lets the child end
    // before its QProcess is destroyed.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the run did not end";
        return {};
    }
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
    const QString mark = QStringLiteral("program folder: [");
    const qsizetype at = out.indexOf(mark);
    if (at < 0)
        return {};
    const qsizetype from = at + mark.size();
    // The closing bracket counts only with the line end after it, so a folder named a]b is read
    // whole.
    return out.mid(from, out.indexOf(QStringLiteral("]\n"), from) - from);
}

// Started through a link to the executable, or through a link to a folder that holds it, the
// program's folder is the real executable's; an executable at the root of the file system has
// "/" as its folder, not an empty one.
TEST(ProgramFolder, IsTheRealExecutablesFolderWhereverItIsStartedFrom)
{
    if (qEnvironmentVariableIsSet("TK_TEST_REPORT_PROGRAM_FOLDER")) { // the run started below
        std::cout << "program folder: [" << tk::AppPath().toStdString() << "]" << std::endl;
        return;
    }
    const QFileInfo executable(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    TempProgramFolder links(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(executable.filePath(), links.file(QStringLiteral("linked"))));
    ASSERT_TRUE(QFile::link(executable.path(), links.file(QStringLiteral("folder"))));
    EXPECT_EQ(folderAsStarted({links.file(QStringLiteral("linked"))}), executable.path());
    EXPECT_EQ(folderAsStarted({links.file(QStringLiteral("folder")) + QDir::separator() + executable.fileName()}),
              executable.path());

    // The root: a root file system of its own (in a user and mount namespace of its own) with the
    // system's folders and this executable as /program.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no user and mount namespace can be made here: the root case is not run";
    TempProgramFolder root(QStringLiteral("root"));
    // A bind mount needs an existing target, hence the empty /program file. System folders that
    // are links are made again as links, real ones are mounted. exec puts the program in the
    // shell's place, so its exit code is the one folderAsStarted checks.
    const QString inRoot = QStringLiteral(R"sh(
        set -e
        root=$1 exe=$2
        shift 2
        mount -t tmpfs tmpfs "$root"
        for d in /usr /etc /proc /dev /bin /lib /lib64 /sbin; do
            if [ -L "$d" ]; then ln -s "$(readlink "$d")" "$root$d"
            elif [ -d "$d" ]; then mkdir "$root$d"; mount --rbind "$d" "$root$d"; fi
        done
        mkdir "$root/tmp"
        : > "$root/program"
        mount --bind "$exe" "$root/program"
        exec chroot "$root" /program "$@"
    )sh");
    // The argument after the script becomes $0, so root.path() is $1 and the executable $2; after
    // shift 2, "$@" holds just the filter that folderAsStarted appended.
    EXPECT_EQ(folderAsStarted({QStringLiteral("unshare"), QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                               inRoot, QStringLiteral("sh"), root.path(), executable.filePath()}),
              QStringLiteral("/"));
}
#endif

class Quiet : public tk::Form {
protected:
    void Build() override {}
    void Form_Unload() override { std::cerr << "unload handler ran" << std::endl; }
};

TEST_F(FormTest, EndStopsAtOnceWithoutUnloadHandlers)
{
    // The block runs in a child process whose error output must end with the pattern: text from
    // Quiet's unload handler would follow "before end" and break the match at $.
    EXPECT_EXIT(
        {
            tk::form<Quiet>().Show();
            std::cerr << "before end" << std::endl;
            tk::End();
        },
        ::testing::ExitedWithCode(0), "before end\n$");
}

TEST(Dates, GeneralDateHasDateAndTime)
{
    const QString now = tk::Now();
    // The last two digits are found whether the year is written short or in full: 2031 % 100 is
    // 31, which is in both 31 and 2031.
    EXPECT_TRUE(now.contains(QString::number(QDate::currentDate().year() % 100))) << now.toStdString();
    EXPECT_TRUE(now.contains(':')) << now.toStdString();
}

} // namespace
