/*
 * Turns a mask picture into a window outline by scanning it row by row and collecting the runs of
 * non-key pixels as rectangles one pixel high. A builder gathers the runs and unites them with the
 * result batch by batch.
 */
#include "gui/skin/mask_region.h"

#include <vector>

namespace ombrix::skin {
namespace {

// Collected rectangles, turned into a region and united into the result every kRegionBatch.
class RegionBuilder
{
public:
    RegionBuilder() { rects_.reserve(100); }

    void Add(const QRect& rect)
    {
        if (rects_.size() == rects_.capacity()) rects_.reserve(rects_.capacity() + 100);
        rects_.push_back(rect);
        if (static_cast<int>(rects_.size()) == kRegionBatch) Flush();
    }

    QRegion Finish()
    {
        Flush();
        return result_;
    }

private:
    void Flush()
    {
        QRegion batch;
        // setRects needs rectangles sorted by Y and then X that neither overlap nor touch
        // sideways. The row scan delivers them so, which is why Add must be called in scan order.
        batch.setRects(rects_.data(), static_cast<int>(rects_.size()));
        result_ = result_.united(batch);
        rects_.clear();
    }

    std::vector<QRect> rects_;
    QRegion result_;
};

}  // namespace

std::optional<QRegion> MaskToRegion(const QImage& mask, QRgb keyColor)
{
    if (mask.isNull()) return std::nullopt;
    const QImage image = mask.convertToFormat(QImage::Format_RGB32);
    const QRgb key = keyColor & 0xFFFFFF;
    RegionBuilder builder;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            while (x < image.width() && (row[x] & 0xFFFFFF) == key) ++x;
            if (x >= image.width()) break;
            const int x0 = x;
            while (x < image.width() && (row[x] & 0xFFFFFF) != key) ++x;
            // For a row K A A K B with key K, the runs are x = 1, width 2 and x = 4, width 1.
            builder.Add(QRect(x0, y, x - x0, 1));
        }
    }
    return builder.Finish();
}

}  // namespace ombrix::skin
