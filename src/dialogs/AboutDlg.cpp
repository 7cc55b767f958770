#include "dialogs/AboutDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "dialogs/ControlId.h"
#include "net/UpdateCheck.h"
#include "qt/QtText.h"

namespace kiboro {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("キボロ(きぼろ)です のバージョン情報"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* name = new QLabel(QStringLiteral("キボロ(きぼろ)です Version 0.9"), this);
    auto* version = new QLabel(this);
    SetControlId(version, kVersionText);
    version->setText(ToQString(net::GetFileVersion()));
    auto* notice = new QLabel(QStringLiteral("Copyright (C) kiboro developers"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, kIdOk);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(name, 0, 0);
    layout->addWidget(version, 0, 1);
    layout->addWidget(ok, 0, 2, Qt::AlignTop);
    layout->addWidget(notice, 1, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void RunAboutDialog(QWidget* mainWindow) {
    CAboutDlg dialog(mainWindow);
    dialog.exec();
}

}  // namespace kiboro
