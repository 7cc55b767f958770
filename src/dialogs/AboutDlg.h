#pragma once
// The about box: the program's name and file version.

#include <QDialog>

namespace kiboro {

class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kVersionText = 1001;

    explicit CAboutDlg(QWidget* parent = nullptr);
};

// The main window's side of the about command: runs the dialog; nothing goes in or out.
void RunAboutDialog(QWidget* mainWindow);

}  // namespace kiboro
