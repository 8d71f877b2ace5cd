// The running executable's folder and its user, starting another program and loading a module
// beside it, with paths as the file system names them (see core/FileNames.h on Unix).
#pragma once

#include <QString>

#include <cstdint>

namespace tk::platform {

// The running executable's folder, resolved through links, without a trailing separator (except
// at the root of the file system). Its name keeps every byte the file system has, valid text or not.
QString executableFolder();

// What starting a program came to.
enum class StartResult { Started, NotFound, NotExecutable, Failed };

// Starts the program at `path` with no arguments and no shell, in its own folder, and does not
// wait for it: it goes on running on its own when this program ends, and leaves nothing behind
// here when it ends first. `pid` gets its process identifier.
StartResult startProgram(const QString& path, std::int64_t& pid);

// The user the program runs as, by the system's number: 0 is root (the superuser) on Unix. On
// Windows, which has no root account to speak of, never 0.
unsigned effectiveUserId();

// Whether anything is there at `path` (a dangling link is nothing).
bool fileExists(const QString& path);

// Opens the module (a shared library) at `path`, the file itself, and returns the address of
// `symbol` in it, or null with `error` saying why. The module stays loaded for the rest of the
// program. Our own modules are opened through platform/Module.h, which names their files.
void* loadModuleSymbol(const QString& path, const char* symbol, QString& error);

} // namespace tk::platform
