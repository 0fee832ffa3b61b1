#pragma once
// The area of the action pane that takes dragged files and addresses: it hands each drag to the
// pane, and keeps the pane's first answer while the drag moves so the pane is asked only once.
#include "AppKit/Pasteboard.h"

#include <QStringList>
#include <QWidget>

class KMActionInspectorDropDelegate {
public:
    virtual ~KMActionInspectorDropDelegate() = default;
    // The pasteboard types taken, in the order they are looked for.
    virtual QStringList dragTypesAccepted() const = 0;
    // The drag operation offered for the contents (0: none).
    virtual int draggingEntered(const Pasteboard& pasteboard) = 0;
    virtual void draggingExited() = 0;
    virtual bool performDragOperation(const Pasteboard& pasteboard) = 0;
};

class KMActionInspectorDropView : public QWidget {
public:
    explicit KMActionInspectorDropView(QWidget* parent = nullptr);

    KMActionInspectorDropDelegate* dropDelegate() const { return m_dropDelegate; }
    void setDropDelegate(KMActionInspectorDropDelegate* delegate);
    unsigned currentOperation() const { return m_currentOperation; }

    // The drag protocol as the platform's drag events reach it.
    int draggingEntered(const Pasteboard& pasteboard);
    int draggingUpdated() const { return int(m_currentOperation); }
    void draggingExited();
    bool performDragOperation(const Pasteboard& pasteboard);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool offersAcceptedType(const Pasteboard& pasteboard) const;

    KMActionInspectorDropDelegate* m_dropDelegate = nullptr; // not owned: the pane
    unsigned m_currentOperation = 0;
};
