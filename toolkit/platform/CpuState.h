// The vector registers' state that code of Qt's leaves behind for the code that runs after it.
#pragma once

namespace tk::platform {

// Qt picks AVX2 routines at run time (the raster engine's fills and conversions) and some of them
// return with the upper halves of the YMM registers still in use. Until something clears them,
// every SSE instruction of ours, which is all the program's arithmetic (the build targets plain
// x86-64), pays for a transition between the two states: the point loops then run two to three
// times slower. The toolkit calls this wherever Qt's painting may have run before control goes back
// to a program's loop: at the end of an event pump, after a message box, after showing or
// unloading a window and after drawing into a picture. A few cycles; nothing where the processor
// has no AVX or the build is not for x86-64.
void clearUpperVectorState();

// Whether the upper halves of the vector registers are in use now, as the processor records it
// (XINUSE, from XGETBV with ECX=1). Unknown where the processor or the build cannot tell.
enum class VectorState { Clean, Dirty, Unknown };
VectorState upperVectorState();

} // namespace tk::platform
