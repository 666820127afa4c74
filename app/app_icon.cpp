#include "app/app_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace kelo {

QPixmap drawAppIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);  // drawn on a 64 x 64 grid

    // Cloud of smoke, behind the cabinet.
    QPainterPath cloud;
    cloud.setFillRule(Qt::WindingFill);  // the puffs merge into one outline
    cloud.addEllipse(QRectF(26, 4, 26, 24));
    cloud.addEllipse(QRectF(40, 12, 22, 22));
    cloud.addEllipse(QRectF(18, 14, 22, 20));
    cloud.addEllipse(QRectF(34, 22, 20, 16));
    p.setPen(QPen(QColor(0x5a, 0x66, 0x72), 2.0));
    p.setBrush(QColor(0xe8, 0xec, 0xf0));
    p.drawPath(cloud.simplified());

    // Cabinet.
    const QRectF cabinet(4, 30, 40, 30);
    p.setPen(QPen(QColor(0x1d, 0x2b, 0x3a), 2.0));
    p.setBrush(QColor(0x2f, 0x5d, 0x8a));
    p.drawRoundedRect(cabinet, 5, 5);

    // Nozzle on top of the cabinet, pointing into the cloud.
    p.setBrush(QColor(0x9a, 0xa8, 0xb4));
    p.drawRect(QRectF(28, 24, 10, 8));

    // Status light and a vent.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3c, 0xd0, 0x5a));
    p.drawEllipse(QRectF(10, 36, 9, 9));
    p.setBrush(QColor(0xd0, 0xdc, 0xe8));
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(10, 48.0 + i * 3.5, 28, 2), 1, 1);
    return pixmap;
}

QIcon appIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(drawAppIcon(size));
    return icon;
}

}  // namespace kelo
