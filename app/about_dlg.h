#pragma once

#include <QDialog>

namespace kelo {

class TextTable;

// The About box: the icon, the version line and OK, in the text table's current language.
class CAboutDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(const TextTable& texts, QWidget* parent = nullptr);
};

}  // namespace kelo
