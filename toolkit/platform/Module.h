// Our own loadable modules: libraries beside the executable that the program opens at run time,
// the first time it needs what one of them holds, so that no program maps a large library (the
// web engine, PipeWire) before it is used.
#pragma once

#include <QString>

namespace tk::platform {

// The path of our module `name` beside the executable, without the platform's suffix.
QString moduleBesideProgram(const QString& name);

// The file a module at `path` (given with or without its suffix) is looked for as first: `path`
// itself where it names a library file already, else `path` with the platform's suffix, ".dll" on
// Windows and ".so" elsewhere; in the system's separators, for the user to read.
QString moduleFile(const QString& path);

// What opening a module gave: its entry point, or why there is none.
struct ModuleEntry {
    void* entry = nullptr;
    QString file;         // the file looked for (moduleFile)
    bool missing = false; // without an entry: no such file; else the file is there but did not load
    QString error;        // the system's reason where the file is there and did not load
};

// Opens the module at `path` (its file as moduleFile names it) and finds `symbol` in it, through
// the backend's loadModuleSymbol (platform/Executable.h). A module once opened stays loaded for the
// rest of the program (the entry points it gives out stay valid), and opening it again finds it.
ModuleEntry openModule(const QString& path, const char* symbol);

} // namespace tk::platform
