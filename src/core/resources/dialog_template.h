#pragma once
// Dialog templates as data: the window's style, size, caption and font, and one entry per
// control with its identifier, kind, style flags, rectangle in dialog units and text.

#include <span>
#include <string_view>

namespace ombrix::resources {

// A rectangle in dialog units.
struct DialogRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

enum class ControlKind
{
    PushButton,
    CheckBox,
    Edit,
    Static,
    GroupBox,
    ListView,  // report-mode list with columns
    ComboBox,  // drop-down with an edit field
    ListBox,
    ProgressBar,
    Link,  // hyperlink text
};

// Control style flags that change what the control is or does.
enum ControlStyle : unsigned
{
    kHidden = 1u << 0,
    kDisabled = 1u << 1,
    kDefaultButton = 1u << 2,
    kPassword = 1u << 3,
    kSorted = 1u << 4,
    kReportMode = 1u << 5,
    kAutoHScroll = 1u << 6,
    kBorder = 1u << 7,
    kCenterText = 1u << 8,
    kNotify = 1u << 9,
    kNoIntegralHeight = 1u << 10,
};

// Window style flags of the dialog itself.
enum DialogStyle : unsigned
{
    kPopup = 1u << 0,
    kCaption = 1u << 1,
    kSystemMenu = 1u << 2,
    kModalFrame = 1u << 3,
    kVisible = 1u << 4,
};

inline constexpr int kNoControlId = -1;

struct ControlTemplate
{
    int id = kNoControlId;
    ControlKind kind = ControlKind::Static;
    unsigned style = 0;
    DialogRect rect;
    std::string_view text;  // UTF-8
};

struct DialogTemplate
{
    int id = 0;
    unsigned style = 0;
    DialogRect rect;  // only the size counts: dialogs are placed by the window system
    std::string_view caption;
    std::string_view fontFace;
    int fontPoints = 8;
    std::span<const ControlTemplate> controls;
};

}  // namespace ombrix::resources
