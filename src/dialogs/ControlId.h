#pragma once
// Dialog controls keep the resource numbers of their templates: each control carries its number in
// a widget property, so code and tests find it by number.

#include <QVariant>
#include <QWidget>

namespace kiboro {

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

inline constexpr char kControlIdProperty[] = "controlId";

inline void SetControlId(QWidget* control, int id) { control->setProperty(kControlIdProperty, id); }

// The child of dialog of type T that carries id; nullptr when there is none.
template <typename T = QWidget>
T* FindControl(const QWidget* dialog, int id) {
    for (T* child : dialog->findChildren<T*>()) {
        if (child->property(kControlIdProperty) == QVariant(id)) return child;
    }
    return nullptr;
}

}  // namespace kiboro
