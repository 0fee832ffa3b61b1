#pragma once
// One graphic of a canvas view as the accessibility system sees it: static text whose name is the
// graphic's kind, whose value is its texts, placed where the graphic is on screen, with the
// members of a group as children and one action, which selects the graphic alone. Two elements
// are equal when they stand for the same graphic in the same view.
#include "KytoFoundation/KFWeakRef.h"

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QPointer>

class Graphic;
class GraphicView;

class AccessibleGraphic : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    AccessibleGraphic(GraphicView* view, Graphic* graphic);

    GraphicView* graphicView() const { return m_view.data(); }
    Graphic* graphic() const { return m_graphic.get(); }
    bool operator==(const AccessibleGraphic& other) const;
    bool operator!=(const AccessibleGraphic& other) const { return !(*this == other); }
    size_t hash() const;

    // The value: the strings of the graphic's texts in their order, joined with commas.
    static QString valueOfGraphic(Graphic* graphic);

    // --- QAccessibleInterface.
    // An element outlives neither its view nor its graphic: once either is gone it is invalid.
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // --- QAccessibleActionInterface: the one action selects the graphic alone.
    QStringList actionNames() const override;
    QString localizedActionDescription(const QString& actionName) const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    QPointer<GraphicView> m_view;
    // Weak: the accessibility system keeps elements as long as it likes, and must not keep a
    // graphic alive that its canvas has let go.
    KFWeakRef<Graphic> m_graphic;
};

size_t qHash(const AccessibleGraphic& element, size_t seed = 0);
