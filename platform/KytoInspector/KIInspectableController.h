#pragma once
// The source of the objects the inspectors show: the key window's controller adds them, model
// objects and views alike, in the order the inspectors should meet them.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <typeinfo>

// Posted (object: whoever changed what is inspected, or none) to make the inspectors reload.
extern const QString KIInspectorSelectionDidChangeNotification; // "KIInspectorSelectionDidChangeNotification"

// One inspected object: a model object (kept alive while inspected) or a view.
struct KIInspectedObject {
    Ref<KFObject> object;
    QPointer<QObject> view;
    // The object's (or view's) class, when whoever handed it on has read it already: the
    // registry notes it once, so that panes can test thousands of objects by class without
    // reading each object again. Null when not known.
    const std::type_info* type = nullptr;

    template <typename T>
    T* as() const
    {
        if (T* found = dynamic_cast<T*>(object.get()))
            return found;
        return dynamic_cast<T*>(view.data());
    }
};
using KIInspectedObjects = QList<KIInspectedObject>;

class KIInspectableController {
public:
    virtual ~KIInspectableController() = default;
    virtual bool canInspect() const { return true; }
    // Appends the objects to inspect.
    virtual void addInspectedObjects(KIInspectedObjects& objects) = 0;
};
