// The generated icons: compressed PNG files that decode to the pictures drawn, the same bytes on
// every run of the generator.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kAssets = QStringLiteral(ASSET_DIR);
const char* const kPrograms[] = {"vantorix3", "kestrom"};
const int kSizes[] = {16, 32, 48, 64, 128, 256};

QString png(const char* program, int size)
{
    return kAssets + QStringLiteral("/%1-%2.png").arg(QLatin1String(program)).arg(size);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(Icons, DecodeToTheirSizeWithAlphaAndMatchTheProgramIcon)
{
    for (const char* program : kPrograms) {
        // The program icon's 32 x 32 image is drawn from the same design with one sample per
        // pixel, as the 32-pixel PNG is: the two agree pixel for pixel.
        QImageReader ico(kAssets + QStringLiteral("/%1.ico").arg(QLatin1String(program)));
        QImage icon;
        for (int i = 0; i < ico.imageCount() && icon.isNull(); ++i) {
            ico.jumpToImage(i);
            const QImage candidate = ico.read();
            if (candidate.size() == QSize(32, 32))
                icon = candidate.convertToFormat(QImage::Format_ARGB32);
        }
        ASSERT_FALSE(icon.isNull()) << program << ".ico has no 32 x 32 image";

        for (const int size : kSizes) {
            SCOPED_TRACE(png(program, size).toStdString());
            QImage image(png(program, size));
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), QSize(size, size));
            EXPECT_TRUE(image.hasAlphaChannel());
            image = image.convertToFormat(QImage::Format_ARGB32);
            // Transparent around the design, drawn in the middle.
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
            EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
            if (size == 32) {
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 32; ++x) {
                        const QRgb a = image.pixel(x, y), b = icon.pixel(x, y);
                        if (qAlpha(b) == 0)
                            ASSERT_EQ(qAlpha(a), 0) << x << ", " << y;
                        else
                            ASSERT_EQ(a, b) << x << ", " << y;
                    }
            }
        }
        // Compressed: the largest takes a few kilobytes, where stored blocks would take 256 KB.
        EXPECT_LT(QFileInfo(png(program, 256)).size(), 16 * 1024) << program;
    }
}

TEST(Icons, TheGeneratorWritesTheSameBytesOnEveryRun)
{
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    for (const QTemporaryDir* dir : {&first, &second})
        ASSERT_EQ(QProcess::execute(QStringLiteral(MAKE_ASSETS), {dir->path()}), 0);
    const QStringList files = QDir(first.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files, QDir(kAssets).entryList(QDir::Files, QDir::Name));
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = contents(first.path() + QLatin1Char('/') + name);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(bytes, contents(second.path() + QLatin1Char('/') + name));
        EXPECT_EQ(bytes, contents(kAssets + QLatin1Char('/') + name));
    }
}

} // namespace
