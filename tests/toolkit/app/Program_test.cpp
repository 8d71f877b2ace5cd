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

#include <iostream>

namespace {

using testsupport::FormTest;
using testsupport::TempProgramFolder;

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
    TempProgramFolder folder(QStringLiteral("odd; name $(x) & co"));
    const QString marker = folder.file(QStringLiteral("started"));
    writeScript(folder, QStringLiteral("companion"), "sleep 0.2; echo \"$#\" > started", true);

    const double pid = tk::Shell(folder.file(QStringLiteral("companion")), 1);
    EXPECT_GT(pid, 0);
    EXPECT_FALSE(QFileInfo::exists(marker)); // not waited for
    ASSERT_TRUE(testsupport::pumpUntil([&] { return QFileInfo::exists(marker) && QFileInfo(marker).size() > 0; }));
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().trimmed(), "0"); // no arguments
}

TEST(Launch, MissingOrNonExecutableFilesFail)
{
    TempProgramFolder folder;
    writeScript(folder, QStringLiteral("plain"), "true", false);
    QDir(folder.path()).mkdir(QStringLiteral("folder"));
    for (const char* name : {"missing", "plain", "folder"}) {
        SCOPED_TRACE(name);
        try {
            tk::Shell(folder.file(QString::fromLatin1(name)), 1);
            ADD_FAILURE() << "started";
        } catch (const tk::Error& e) {
            EXPECT_TRUE(e.Description().contains(folder.file(QString::fromLatin1(name)))) << e.Description().toStdString();
        }
    }
}

TEST(ProgramFolder, IsTheExecutablesFolderWithoutTrailingSeparator)
{
    const QString path = tk::AppPath();
    EXPECT_EQ(path, QCoreApplication::applicationDirPath());
    EXPECT_FALSE(path.endsWith('/'));
    EXPECT_EQ(tk::executableName(QStringLiteral("kestrom")), "kestrom");
}

class Quiet : public tk::Form {
protected:
    void Build() override {}
    void Form_Unload() override { std::cerr << "unload handler ran" << std::endl; }
};

TEST_F(FormTest, EndStopsAtOnceWithoutUnloadHandlers)
{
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
    EXPECT_TRUE(now.contains(QString::number(QDate::currentDate().year() % 100))) << now.toStdString();
    EXPECT_TRUE(now.contains(':')) << now.toStdString();
}

} // namespace
