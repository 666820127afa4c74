#include "app/about_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_icon.h"
#include "reports/help.h"

namespace kelo {

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QString::fromLatin1(kAboutTitle));
    setModal(true);

    auto* icon = new QLabel(this);
    const int side = fontMetrics().height() * 2;
    icon->setPixmap(appIcon().pixmap(side, side));
    icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    icon->setAccessibleName(QStringLiteral("Application icon"));

    auto* version = new QLabel(aboutVersionLine(), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* okColumn = new QVBoxLayout;
    okColumn->addWidget(ok);
    okColumn->addStretch(1);

    auto* row = new QHBoxLayout(this);
    row->addWidget(icon);
    row->addSpacing(fontMetrics().averageCharWidth() * 2);
    row->addWidget(version, 1, Qt::AlignVCenter);
    row->addSpacing(fontMetrics().averageCharWidth() * 4);
    row->addLayout(okColumn);
    row->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace kelo
