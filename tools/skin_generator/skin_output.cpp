/*
 * Turns finished WindowSkin values into files. Pictures are encoded as BMP in memory and passed to
 * skin::WriteSkinPicture. Settings are merged: the old text is decoded, sections of the given
 * skins are dropped, and fresh ones are appended before the file is replaced. The writers report
 * failure through their bool result.
 */
#include "skin_output.h"

#include "core/platform/atomic_file.h"
#include "gui/skin/skin_picture_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringList>

namespace ombrix::skingen {
namespace {

bool WritePicture(const QString& path, const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP")) return false;
    return skin::WriteSkinPicture(path.toStdString(), bytes.toStdString());
}

// Masks have two colours: a 1-bit picture with magenta and black. The bits after the last
// pixel of each row are left as the conversion found them in memory; they are cleared so that
// the same mask always gives the same file.
QImage MaskPicture(const QImage& mask)
{
    // Bit 0 stands for magenta and bit 1 for black, by their order in the table. Threshold mode
    // picks the nearest colour without a dither pattern.
    QImage mono = mask.convertToFormat(QImage::Format_Mono, {qRgb(255, 0, 255), qRgb(0, 0, 0)},
                                       Qt::ThresholdDither);
    const int width = mono.width();
    const int usedBytes = (width + 7) / 8;
    // The leftmost pixel is the highest bit. A width of 13 uses 2 bytes and 5 bits of the second,
    // so the mask is 0xF8; the loop below then clears the bytes that pad the row.
    const auto lastBits = static_cast<uchar>(width % 8 == 0 ? 0xFF : 0xFF << (8 - width % 8));
    for (int y = 0; y < mono.height(); ++y) {
        uchar* line = mono.scanLine(y);
        line[usedBytes - 1] &= lastBits;
        for (qsizetype x = usedBytes; x < mono.bytesPerLine(); ++x) line[x] = 0;
    }
    return mono;
}

// The byte-order mark picks the encoding; text without one is read as UTF-8. The UTF-16 length is
// in 2-byte units, so an odd last byte is dropped.
QString Decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE")) {
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                  (bytes.size() - 2) / 2);
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    return QString::fromUtf8(bytes);
}

bool IsSkinSection(const QString& line, const std::vector<WindowSkin>& skins)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.contains(QLatin1Char(']'))) return false;
    // "[ Login_Win ]" becomes "login_win". Only the file's side is lowered, so skin names must be
    // lower case to match.
    const QString name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed().toLower();
    for (const WindowSkin& s : skins) {
        if (name == s.name + QStringLiteral("_win") || name == s.name + QStringLiteral("_buttons"))
            return true;
    }
    return false;
}

}  // namespace

// Stops at the first failure and leaves the pictures already written in place. Button strips are
// made from skin.background, so it must be complete before this call.
bool WriteSkinPictures(const QString& dataFolder, const WindowSkin& skin)
{
    const QString folder = dataFolder + QStringLiteral("/image/");
    QDir().mkpath(folder);
    bool ok = WritePicture(folder + skin.backgroundFile, skin.background);
    ok = ok && WritePicture(folder + skin.maskFile, MaskPicture(skin.mask));
    for (const ButtonSpec& b : skin.buttons)
        ok = ok && WritePicture(folder + b.file, ButtonStrip(skin.background, b.rect, b.art));
    return ok;
}

bool WriteSkinSettings(const QString& settingsFile, const std::vector<WindowSkin>& skins)
{
    QStringList lines;
    QFile in(settingsFile);
    // A file that does not open counts as empty, and the result then holds just the skin sections.
    if (in.open(QIODevice::ReadOnly)) {
        const QStringList old = Decode(in.readAll()).split(QLatin1Char('\n'));
        bool skip = false;
        for (QString line : old) {
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
            // The decision changes only at a header line, so comments and blank lines after a skin
            // header go with it, while lines before the first header stay.
            if (line.trimmed().startsWith(QLatin1Char('['))) skip = IsSkinSection(line, skins);
            if (!skip) lines << line;
        }
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    }
    for (const WindowSkin& s : skins) {
        // The blank line separates sections. Since trailing blank lines were removed above,
        // repeated runs do not make the file grow.
        lines << QString() << QStringLiteral("[%1_win]").arg(s.name)
              << QStringLiteral("background=image\\%1").arg(s.backgroundFile)
              << QStringLiteral("mask=image\\%1").arg(s.maskFile);
        for (const auto& [key, value] : s.windowValues)
            lines << QStringLiteral("%1=%2").arg(key, value);
        lines << QString() << QStringLiteral("[%1_buttons]").arg(s.name);
        // Commas separate the fields, so one in a tooltip would shift the numbers behind it. The
        // tooltip is inserted before the numbers, so it must not contain a place marker such as %4
        // either.
        for (const ButtonSpec& b : s.buttons) {
            // picture,tooltip,x,y,width,height,border
            lines << QStringLiteral("%1=image\\%2,%3,%4,%5,%6,%7,0")
                         .arg(b.key, b.file, b.tooltip)
                         .arg(b.rect.x())
                         .arg(b.rect.y())
                         .arg(b.rect.width())
                         .arg(b.rect.height());
        }
    }
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    std::string bytes = "\xFF\xFE";
    for (const QChar c : text) {
        // Low byte first, whatever the machine's own order: U+4E2D is stored as 2D 4E. Surrogate
        // pairs pass through as two units.
        bytes.push_back(static_cast<char>(c.unicode() & 0xFF));
        bytes.push_back(static_cast<char>(c.unicode() >> 8));
    }
    return platform::ReplaceFileAtomically(settingsFile.toStdString(), bytes);
}

bool WritePng(const QString& path, const QImage& image)
{
    // Saving an image does not create missing folders, so the parent is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, "PNG");
}

}  // namespace ombrix::skingen
