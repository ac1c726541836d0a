#pragma once
// The shipped skin's visual language: one palette, one type family, one outline shape for all
// four windows.

#include <QColor>
#include <QFont>
#include <QString>

namespace ombrix::skingen {

namespace color {
inline const QColor kHeaderTop{0x0b, 0x12, 0x30};
inline const QColor kHeaderBottom{0x15, 0x2c, 0x72};
inline const QColor kHeaderGlow{0x2f, 0x7d, 0xff};
inline const QColor kStreak{0x57, 0xc7, 0xff};
inline const QColor kCyan{0x5c, 0xd6, 0xff};
inline const QColor kBody{0xef, 0xf3, 0xf9};
inline const QColor kCard{0xff, 0xff, 0xff};
inline const QColor kCardLine{0xd9, 0xe1, 0xee};
inline const QColor kWellLine{0xc3, 0xcf, 0xe2};
inline const QColor kText{0x1e, 0x2a, 0x44};
inline const QColor kMuted{0x6f, 0x7d, 0x96};
inline const QColor kBlue{0x2f, 0x6b, 0xff};
inline const QColor kOrange{0xff, 0x8a, 0x1f};
inline const QColor kOrangeDeep{0xf2, 0x5c, 0x14};
inline const QColor kRed{0xe5, 0x48, 0x4d};
inline const QColor kOutline{0x07, 0x0c, 0x22};
inline const QColor kDisabled{0xc5, 0xcc, 0xd8};
inline const QColor kDisabledText{0xf5, 0xf7, 0xfa};
}  // namespace color

// The CJK sans face the skin's text is drawn in, at a pixel size.
QFont SkinFont(int pixelSize, bool bold = false);

}  // namespace ombrix::skingen
