/*
 * Encodes the drawn icon at each of IconSizes and packs the results into one icon file in memory.
 * IconFileBytes encodes the pictures first, because the directory at the front must state each
 * one's length and offset, then writes header, directory and picture data in that order. Numbers
 * go out through PutWord and PutDoubleWord, low byte first whatever the host's byte order.
 */
#include "res/icon_file.h"

#include <QBuffer>
#include <QImage>

#include "res/app_icon.h"

namespace quelvo {
namespace {

void PutWord(QByteArray& out, quint16 value) {
  out.append(static_cast<char>(value & 0xFF));
  out.append(static_cast<char>(value >> 8));
}

void PutDoubleWord(QByteArray& out, quint32 value) {
  PutWord(out, static_cast<quint16>(value & 0xFFFF));
  PutWord(out, static_cast<quint16>(value >> 16));
}

// A picture as an icon file holds it: a bitmap header of twice the height
// (the colour rows, then the mask's), the rows bottom up in BGRA, then an
// all-clear mask, the alpha doing its work.
QByteArray BitmapEntry(const QImage& picture) {
  // The picture must be square: this one number serves as both width and height.
  const int side = picture.width();
  QByteArray out;
  PutDoubleWord(out, 40);
  PutDoubleWord(out, static_cast<quint32>(side));
  PutDoubleWord(out, static_cast<quint32>(side * 2));
  PutWord(out, 1);
  PutWord(out, 32);
  PutDoubleWord(out, 0);  // no compression
  // Mask rows hold one bit per pixel, padded to four bytes: side 16 takes 4 bytes a row, side 48
  // takes 8.
  const int maskRow = ((side + 31) / 32) * 4;
  PutDoubleWord(out, static_cast<quint32>(side * side * 4 + maskRow * side));
  // Four zero fields (resolution and palette counts) fill the header up to the 40 bytes it
  // declares.
  for (int i = 0; i < 4; ++i) PutDoubleWord(out, 0);
  for (int y = side - 1; y >= 0; --y)
    for (int x = 0; x < side; ++x) {
      const QRgb pixel = picture.pixel(x, y);
      out.append(static_cast<char>(qBlue(pixel)));
      out.append(static_cast<char>(qGreen(pixel)));
      out.append(static_cast<char>(qRed(pixel)));
      out.append(static_cast<char>(qAlpha(pixel)));
    }
  out.append(QByteArray(maskRow * side, '\0'));
  return out;
}

QByteArray PngEntry(const QImage& picture) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return out;
}

}  // namespace

QByteArray IconFileBytes() {
  QList<QByteArray> entries;
  for (int side : IconSizes) {
    // DrawMapIcon returns colours premultiplied by alpha; the icon's pixels hold them straight.
    const QImage picture = DrawMapIcon(side).convertToFormat(QImage::Format_ARGB32);
    entries << (side >= 256 ? PngEntry(picture) : BitmapEntry(picture));
  }
  QByteArray out;
  PutWord(out, 0);
  PutWord(out, 1);  // an icon
  PutWord(out, static_cast<quint16>(entries.size()));
  // Picture data starts after the 6-byte header and 16 bytes per entry: five entries give 86. The
  // 16-pixel bitmap takes 40 + 1024 + 64 = 1128 bytes, so the next one starts at 1214.
  quint32 offset = 6 + 16 * static_cast<quint32>(entries.size());
  for (int i = 0; i < entries.size(); ++i) {
    const int side = IconSizes[i];
    // The width and height fields are one byte each, and 0 stands for 256.
    out.append(static_cast<char>(side >= 256 ? 0 : side));
    out.append(static_cast<char>(side >= 256 ? 0 : side));
    out.append('\0');  // no palette
    out.append('\0');
    PutWord(out, 1);
    PutWord(out, 32);
    PutDoubleWord(out, static_cast<quint32>(entries[i].size()));
    PutDoubleWord(out, offset);
    offset += static_cast<quint32>(entries[i].size());
  }
  // The order must match the loop above, or the offsets point at the wrong pictures.
  for (const QByteArray& entry : entries) out.append(entry);
  return out;
}

}  // namespace quelvo
