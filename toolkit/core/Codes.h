// The programming model's integer codes by name: the values the layouts and programs pass to the
// int properties of forms and controls, to MsgBox, and the system colours (&H800000nn).
#pragma once

#include "toolkit/core/Colors.h"
#include "toolkit/core/Units.h"

namespace tk {

// BorderStyle of a form; a label and a picture box know None and FixedSingle only.
namespace BorderStyle {
inline constexpr int None = 0;
inline constexpr int FixedSingle = 1;
inline constexpr int Sizable = 2;
inline constexpr int FixedDialog = 3;
inline constexpr int FixedToolWindow = 4;
} // namespace BorderStyle

// WindowState of a form.
namespace WindowState {
inline constexpr int Normal = 0;
inline constexpr int Minimized = 1;
inline constexpr int Maximized = 2;
} // namespace WindowState

// StartUpPosition of a form.
namespace StartUpPosition {
inline constexpr int Manual = 0; // the client area's top-left corner where the layout says
inline constexpr int CenterOwner = 1;
inline constexpr int CenterScreen = 2;
inline constexpr int Default = 3; // where the window system puts it
} // namespace StartUpPosition

// ScaleMode of a form or picture box: the units of positions and sizes in it.
namespace ScaleMode {
inline constexpr int Twips = static_cast<int>(ScaleModeKind::Twips);
inline constexpr int Pixels = static_cast<int>(ScaleModeKind::Pixels);
} // namespace ScaleMode

// Alignment of a label's caption.
namespace Alignment {
inline constexpr int LeftJustify = 0;
inline constexpr int RightJustify = 1;
inline constexpr int Center = 2;
} // namespace Alignment

// BackStyle of a label.
namespace BackStyle {
inline constexpr int Transparent = 0;
inline constexpr int Opaque = 1;
} // namespace BackStyle

// Style of a command button.
namespace ButtonStyle {
inline constexpr int Standard = 0;
inline constexpr int Graphical = 1; // the back colour shows
} // namespace ButtonStyle

// ScrollBars of a text box.
namespace ScrollBars {
inline constexpr int None = 0;
inline constexpr int Horizontal = 1;
inline constexpr int Vertical = 2;
inline constexpr int Both = 3;
} // namespace ScrollBars

// MsgBox's buttons argument: the buttons plus one icon (IconMask picks the icon out), and what it
// returns.
namespace MsgBoxStyle {
inline constexpr int OkOnly = 0;
inline constexpr int Critical = 16;
inline constexpr int Question = 32;
inline constexpr int Exclamation = 48;
inline constexpr int Information = 64;
inline constexpr int IconMask = 0x70;
} // namespace MsgBoxStyle
namespace MsgBoxResult {
inline constexpr int Ok = 1;
} // namespace MsgBoxResult

// Shell's window style: how the started program's window shows.
namespace AppWindowStyle {
inline constexpr int Hide = 0;
inline constexpr int NormalFocus = 1;
inline constexpr int MinimizedFocus = 2;
inline constexpr int MaximizedFocus = 3;
inline constexpr int NormalNoFocus = 4;
inline constexpr int MinimizedNoFocus = 6;
} // namespace AppWindowStyle

// System colours: the palette role a colour value names (see toQColor).
namespace SystemColor {
inline constexpr OleColor ScrollBars = 0x80000000u;
inline constexpr OleColor Desktop = 0x80000001u;
inline constexpr OleColor ActiveTitleBar = 0x80000002u;
inline constexpr OleColor InactiveTitleBar = 0x80000003u;
inline constexpr OleColor MenuBar = 0x80000004u;
inline constexpr OleColor WindowBackground = 0x80000005u;
inline constexpr OleColor WindowFrame = 0x80000006u;
inline constexpr OleColor MenuText = 0x80000007u;
inline constexpr OleColor WindowText = 0x80000008u;
inline constexpr OleColor TitleBarText = 0x80000009u;
inline constexpr OleColor ActiveBorder = 0x8000000Au;
inline constexpr OleColor InactiveBorder = 0x8000000Bu;
inline constexpr OleColor ApplicationWorkspace = 0x8000000Cu;
inline constexpr OleColor Highlight = 0x8000000Du;
inline constexpr OleColor HighlightText = 0x8000000Eu;
inline constexpr OleColor ButtonFace = 0x8000000Fu;
inline constexpr OleColor ButtonShadow = 0x80000010u;
inline constexpr OleColor GrayText = 0x80000011u;
inline constexpr OleColor ButtonText = 0x80000012u;
inline constexpr OleColor InactiveCaptionText = 0x80000013u;
inline constexpr OleColor ButtonHighlight = 0x80000014u;
inline constexpr OleColor DarkShadow3D = 0x80000015u;
inline constexpr OleColor Light3D = 0x80000016u;
inline constexpr OleColor InfoText = 0x80000017u;
inline constexpr OleColor InfoBackground = 0x80000018u;
static_assert(isSystemColor(ScrollBars) && isSystemColor(InfoBackground) && !isSystemColor(InfoBackground + 1));
} // namespace SystemColor

} // namespace tk
