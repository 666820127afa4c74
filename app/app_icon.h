#pragma once

#include <QIcon>
#include <QPixmap>

namespace kelo {

// The application's icon, drawn in code: a smoke generator's cabinet with its nozzle
// blowing a cloud. Drawn per size so that the small sizes stay crisp.
QPixmap drawAppIcon(int size);
QIcon appIcon();

}  // namespace kelo
