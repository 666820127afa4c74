#pragma once

#include "reports/help.h"

namespace kelo {

// The desktop's "open" of a document or folder. A path that does not exist, and a document
// whose type no application of the desktop handles, count as failures: the desktop launcher
// itself would report success and then show nothing.
class QtShell final : public IShell {
public:
    bool openPath(const QString& path) override;
};

}  // namespace kelo
