/*
 * Builds the modal About box: the application icon, a selectable plain-text version line and an OK
 * button that accepts the dialog, laid out in one row. All captions come from the text table
 * passed in, so the box speaks the table's current language.
 */
#include "app/about_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_icon.h"
#include "kelo_version.h"
#include "texts/text_ids.h"
#include "texts/text_table.h"

namespace kelo {

CAboutDlg::CAboutDlg(const TextTable& texts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(texts.text(txt::AboutTitle));
    setModal(true);

    auto* icon = new QLabel(this);
    // Two text lines high, so the icon follows the font: a line height of 14 pixels gives a 28 x
    // 28 pixmap.
    const int side = fontMetrics().height() * 2;
    icon->setPixmap(appIcon().pixmap(side, side));
    icon->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    icon->setAccessibleName(texts.text(txt::AppIconName));

    auto* version =
        new QLabel(texts.text(txt::AboutVersionLine).arg(QLatin1String(kVersion)), this);
    version->setTextFormat(Qt::PlainText);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* ok = new QPushButton(texts.text(txt::AboutOk), this);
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
    // The dialog takes its layout's size hint and cannot be resized.
    row->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace kelo
