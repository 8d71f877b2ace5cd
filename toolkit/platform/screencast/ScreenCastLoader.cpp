// Opening the screen-cast module: "tkscreencast.so" beside the executable.
#include "toolkit/platform/screencast/ScreenCastLoader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace tk::screencast {

namespace {

QString& pathOverride()
{
    static QString path;
    return path;
}

bool& loaded()
{
    static bool opened = false;
    return opened;
}

QString modulePath()
{
    if (!pathOverride().isEmpty())
        return pathOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tkscreencast");
}

std::function<std::unique_ptr<ScreenCast>(QString*)>& factory()
{
    static std::function<std::unique_ptr<ScreenCast>(QString*)> make;
    return make;
}

} // namespace

std::unique_ptr<ScreenCast> createScreenCast(QString* why)
{
    if (factory())
        return factory()(why);
    QLibrary module(modulePath());
    auto entry = reinterpret_cast<CreateScreenCastFn>(module.resolve(kCreateScreenCastSymbol));
    if (!entry) {
        if (why) {
            const QString file = QLibrary::isLibrary(modulePath()) ? modulePath() : modulePath() + QStringLiteral(".so");
            *why = QFileInfo::exists(file) ? QStringLiteral("the screen-cast module %1 could not be loaded: %2").arg(file, module.errorString())
                                           : QStringLiteral("the screen-cast module is missing (looked for as %1)").arg(file);
        }
        return nullptr;
    }
    loaded() = true;
    return std::unique_ptr<ScreenCast>(entry());
}

bool moduleLoaded()
{
    return loaded();
}

namespace testing {

void setModulePath(const QString& path)
{
    pathOverride() = path;
}

void setScreenCastFactory(std::function<std::unique_ptr<ScreenCast>(QString* why)> make)
{
    factory() = std::move(make);
}

} // namespace testing

} // namespace tk::screencast
