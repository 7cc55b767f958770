#pragma once
// Driving modal dialogs from tests: the action runs inside the dialog's own modal loop.

#include <QApplication>
#include <QTimer>
#include <functional>

namespace kiboro::testing_support {

// Runs action on the modal dialog that opens next, once the event loop of its exec() runs.
inline void WithNextModalDialog(std::function<void(QWidget*)> action) {
    QTimer::singleShot(0, qApp, [action = std::move(action)] { action(QApplication::activeModalWidget()); });
}

}  // namespace kiboro::testing_support
