// File names as text: the bytes of a Unix name kept exactly, and the form they are shown in.
#include "toolkit/core/Error.h"
#include "toolkit/core/FileNames.h"

#include <gtest/gtest.h>

namespace {

const QString kReplacement(QChar::ReplacementCharacter);

TEST(FileNames, EveryNameComesBackAsItsBytesAndShowsWithReplacementCharacters)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        QString shown;
    };
    const Case cases[] = {
        {"ASCII", "a.bmp", "a.bmp"},
        {"UTF-8 of two, three and four bytes", "\xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80.bmp",
         QString::fromUtf8("\xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80.bmp")},
        {"Latin-1", "caf\xe9.bmp", "caf" + kReplacement + ".bmp"},
        {"a byte that starts nothing", "\xff.bmp", kReplacement + ".bmp"},
        {"a lone continuation byte", "a\x80" "b", "a" + kReplacement + "b"},
        {"a sequence cut short by the end", "x\xe2\x82", "x" + kReplacement + kReplacement},
        {"a sequence cut short by a letter", "\xe2\x82z", kReplacement + kReplacement + "z"},
        {"an overlong slash", "\xc0\xaf", kReplacement + kReplacement},
        {"an overlong three-byte form", "\xe0\x80\xaf", kReplacement + kReplacement + kReplacement},
        {"an encoded surrogate", "\xed\xa0\x80", kReplacement + kReplacement + kReplacement},
        {"above U+10FFFF", "\xf4\x90\x80\x80", QString(4, QChar::ReplacementCharacter)},
        {"a valid character beside kept bytes", "\xe9\xc3\xa9\xe9", kReplacement + QString::fromUtf8("\xc3\xa9") + kReplacement},
        {"the character just above the surrogates", "\xf0\x90\x82\x80\xfe",
         QString::fromUtf8("\xf0\x90\x82\x80") + kReplacement}, // U+10080: a pair whose low half is U+DC80
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = tk::fileNameFromBytes(c.bytes);
        EXPECT_EQ(tk::fileNameBytes(name), c.bytes);
        EXPECT_EQ(tk::shownFileName(name), c.shown);
        // Joined to a folder, as a program builds a path, the bytes stay as they were.
        EXPECT_EQ(tk::fileNameBytes(QStringLiteral("/tmp/\u00fc/") + name), QByteArray("/tmp/\xc3\xbc/") + c.bytes);
    }
}

TEST(FileNames, ValidUtf8ReadsAsQtReadsIt)
{
    const QByteArray text = "Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xa8";
    EXPECT_EQ(tk::fileNameFromBytes(text), QString::fromUtf8(text));
    EXPECT_EQ(tk::fileNameBytes(QString::fromUtf8(text)), text);
}

// A failure's description is text to show: a name's kept bytes appear as replacement characters,
// in the description and in what() alike.
TEST(FileNames, FailuresShowKeptBytesAsReplacementCharacters)
{
    const tk::Error e(tk::ErrorNumber::FileNotFound, "File not found: " + tk::fileNameFromBytes("/p/caf\xe9.bmp"));
    EXPECT_EQ(e.Description(), "File not found: /p/caf" + kReplacement + ".bmp");
    EXPECT_STREQ(e.what(), "File not found: /p/caf\xef\xbf\xbd.bmp");
}

} // namespace
