// Opening the screen-cast module, "tkscreencast" beside the executable.
#include "toolkit/platform/screencast/ScreenCastLoader.h"

#include "toolkit/platform/Logging.h"
#include "toolkit/platform/Module.h"

namespace tk::screencast {

namespace {

// Keeps the loader's state in function-local statics, built on first use and reached by reference,
// and makes casts from it. createScreenCast() asks a set factory first and otherwise opens the
// module, at the override path or beside the program.
QString& pathOverride()
{
    static QString path;
    return path;
}

// Set once the module's entry point was found and never reset; a cast from the factory leaves it
// false.
bool& loaded()
{
    static bool opened = false;
    return opened;
}

QString modulePath()
{
    if (!pathOverride().isEmpty())
        return pathOverride();
    return platform::moduleBesideProgram(QStringLiteral("tkscreencast"));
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
    const platform::ModuleEntry module = platform::openModule(modulePath(), kCreateScreenCastSymbol);
    if (!module.entry) {
        // A missing file and one that failed to load get different texts; the reason is logged
        // even when the caller passes no why.
        const QString reason = module.missing
            ? QStringLiteral("the screen-cast module is missing (looked for as %1)").arg(module.file)
            : QStringLiteral("the screen-cast module %1 could not be loaded: %2").arg(module.file, module.error);
        qCDebug(platform::lcScreenCastReader) << reason;
        if (why)
            *why = reason;
        return nullptr;
    }
    qCDebug(platform::lcScreenCastReader) << "the screen-cast module is open:" << module.file;
    loaded() = true;
    // The entry is an untyped address, cast to the contract's signature; the raw pointer it
    // returns is owned from here.
    return std::unique_ptr<ScreenCast>(reinterpret_cast<CreateScreenCastFn>(module.entry)());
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
