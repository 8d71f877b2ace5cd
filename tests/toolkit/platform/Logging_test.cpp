// The platform's logging categories: silent unless asked for, and when asked for, the reader
// stack says what each run was told and why a readback failed.
#include "support/TestSupport.h"

#include "toolkit/platform/Display.h"
#include "toolkit/platform/Logging.h"

#include <QLoggingCategory>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

// Two tests share a fixture and a message handler that stores debug messages in one static list.
// The first checks the default levels of the listed categories. The second installs a display
// reader that always fails, does one read and one run with debug off, then repeats both with debug
// on for the reader categories and checks what was stored. The fixture empties the list before
// each test and resets the handler and the filter rules afterwards.
const QLoggingCategory& (*const kCategories[])() = {
    tk::platform::lcReaderStack,  tk::platform::lcX11Reader,    tk::platform::lcGrabReader,
    tk::platform::lcScreenCastReader, tk::platform::lcX11Backend, tk::platform::lcWin32Backend,
    tk::platform::lcGenericBackend,
};

// A reader whose every readback fails, and whose runs say how they read.
class RefusingReader final : public tk::DisplayReader {
public:
    tk::Readback read(QWidget*, const QRect&) override { return {{}, QStringLiteral("the test refuses")}; }
    QString beginRun() override { return QStringLiteral("Read the test's way."); }
};

struct Line {
    QString category;
    QString text;
};
std::vector<Line>& captured()
{
    static std::vector<Line> lines;
    return lines;
}
// Qt takes a plain function pointer as handler, which can hold no state, hence the static list.
// Other message types are dropped, so an unrelated Qt warning can't upset the count of two below.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtDebugMsg)
        captured().push_back({QString::fromLatin1(context.category), text});
}

class PlatformLogging : public ::testing::Test {
protected:
    void SetUp() override { captured().clear(); }
    // Runs even when an ASSERT has ended the test early; the handler and the rules are
    // process-wide and would otherwise reach the next test.
    void TearDown() override
    {
        qInstallMessageHandler(nullptr);
        QLoggingCategory::setFilterRules(QString());
        tk::testing::setDisplayReader(nullptr);
    }
};

TEST_F(PlatformLogging, EveryCategoryIsSilentByDefaultAndWarns)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        GTEST_SKIP() << "QT_LOGGING_RULES is set: the defaults do not hold";
    for (const auto category : kCategories) {
        SCOPED_TRACE(category().categoryName());
        EXPECT_TRUE(QByteArray(category().categoryName()).startsWith("tk."));
        EXPECT_FALSE(category().isDebugEnabled());
        EXPECT_FALSE(category().isInfoEnabled());
        EXPECT_TRUE(category().isWarningEnabled());
    }
}

TEST_F(PlatformLogging, TheStackSaysWhatARunWasToldAndWhyAReadFailedOnceAskedTo)
{
    QWidget window;
    window.resize(40, 30);
    window.show();
    tk::testing::setDisplayReader(std::make_unique<RefusingReader>());
    qInstallMessageHandler(capture);

    // Silent first: nothing asked for.
    EXPECT_FALSE(tk::displayReader().read(&window, QRect(0, 0, 4, 4)).ok());
    tk::displayReader().beginRun();
    EXPECT_TRUE(captured().empty());

    // The rules QT_LOGGING_RULES would give, set while the program runs.
    QLoggingCategory::setFilterRules(QStringLiteral("tk.reader.*.debug=true"));
    EXPECT_TRUE(tk::platform::lcReaderStack().isDebugEnabled());
    // The pattern matches by prefix: it covers this reader but not the backend category checked
    // next.
    EXPECT_TRUE(tk::platform::lcX11Reader().isDebugEnabled());
    EXPECT_FALSE(tk::platform::lcX11Backend().isDebugEnabled());
    EXPECT_FALSE(tk::displayReader().read(&window, QRect(1, 2, 4, 4)).ok());
    EXPECT_EQ(tk::displayReader().beginRun(), QStringLiteral("Read the test's way."));
    // An ASSERT, because the lines below index both entries: the failed read comes first, the run
    // second.
    ASSERT_EQ(captured().size(), 2u);
    EXPECT_EQ(captured()[0].category, QStringLiteral("tk.reader.stack"));
    EXPECT_TRUE(captured()[0].text.contains(QStringLiteral("the test refuses"))) << captured()[0].text.toStdString();
    // The rectangle differs from the silent read's, so this text can only come from the second
    // read.
    EXPECT_TRUE(captured()[0].text.contains(QStringLiteral("QRect(1,2 4x4)"))) << captured()[0].text.toStdString();
    EXPECT_TRUE(captured()[1].text.contains(QStringLiteral("Read the test's way."))) << captured()[1].text.toStdString();
}

} // namespace
