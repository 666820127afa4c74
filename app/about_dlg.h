#pragma once

#include <QDialog>

namespace kelo {

// The About box: the icon, the version line and OK. Its texts are fixed, never translated.
class CAboutDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace kelo
