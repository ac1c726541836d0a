#pragma once
// The outline of a skinned window: every pixel of the mask picture whose colour differs from the
// key colour is inside; exact key-colour pixels are outside, and so is everything beyond the
// picture's extent.

#include <QImage>
#include <QRegion>

#include <optional>

namespace ombrix::skin {

inline constexpr QRgb kSkinKeyColor = 0xFF00FF;  // magenta; alpha is not compared

// Rectangles handed to the region in one batch.
inline constexpr int kRegionBatch = 2000;

// Nothing for a null picture; otherwise the region made of one rectangle per run of
// non-key pixels of each row, built in batches of kRegionBatch rectangles united together.
std::optional<QRegion> MaskToRegion(const QImage& mask, QRgb keyColor = kSkinKeyColor);

}  // namespace ombrix::skin
