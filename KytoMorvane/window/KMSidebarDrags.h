#pragma once
// What the sidebars' own drags carry and how a drop reads it. A drag of canvas, layer or graphic
// rows carries an item token list: for each dragged object a number that means something only to
// this process and only for the drag that wrote it. The numbers are drawn at random and kept in
// a table of the current drag that holds the objects weakly; reading looks each number up in that
// table and nowhere else. Since any program can put these types on a pasteboard, a list written
// elsewhere, a forged number, one of an earlier drag or one whose object has gone names nothing,
// and then the whole list reads as empty: a drop never acts on part of what was dragged.
#include "AppKit/Pasteboard.h"

#include "KytoFoundation/KFObject.h"

#include <QList>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class Graphic;
class QDragMoveEvent;
class QDropEvent;
class UndoManager;
class QTreeView;
class QWidget;

extern const QString KMPageOrderPboardType;    // "KMPageOrderPboardType": canvas rows
extern const QString KMLayerOrderPboardType;   // "KMLayerOrderPboardType": own and shared layer rows
extern const QString KMGraphicOrderPboardType; // "KMGraphicOrderPboardType": graphic rows of the list

// A drop as the sidebars weigh it: the dragged contents, the operations the source allows and
// the keys held (Alt, the Option key, asks for a copy).
struct KMSidebarDrop {
    Pasteboard pasteboard;
    Qt::DropActions sourceMask = Qt::CopyAction | Qt::MoveAction;
    Qt::KeyboardModifiers modifiers;

    bool optionHeld() const { return modifiers.testFlag(Qt::AltModifier); }
    // Option limits a drag to copying.
    bool allowsMove() const { return sourceMask.testFlag(Qt::MoveAction) && !optionHeld(); }
    bool copyOnly() const { return !allowsMove(); }
};

class KMSidebarDrags {
public:
    static const QString StyleFormatType; // "KytoMorvane Style Format"

    // Declares type alone on the pasteboard and stores the token list of items, which replace
    // the items of any earlier drag.
    static void writeItems(const QList<KFObject*>& items, const QString& type, Pasteboard& pasteboard);
    // The items the type's token list names, in its order; empty when the type is absent, the
    // text is no list of numbers, or any number names no live item of the current drag.
    static QList<KFObject*> readItems(const Pasteboard& pasteboard, const QString& type);
    template <class T>
    static QList<T*> readItemsAs(const Pasteboard& pasteboard, const QString& type)
    {
        QList<T*> typed;
        for (KFObject* item : readItems(pasteboard, type)) {
            T* cast = dynamic_cast<T*>(item);
            if (!cast)
                return {};
            typed.append(cast);
        }
        return typed;
    }
    // A drag of the pasteboard's contents out of source, copy or move; the items it named are
    // forgotten once it ends.
    static Qt::DropAction runDrag(QWidget* source, const Pasteboard& pasteboard);
    // The drop a Qt drag event proposes.
    static KMSidebarDrop dropForEvent(const QDropEvent& event);
    // Where a drop at the viewport point lands in a tree: onto a row (childIndex -1), between
    // the rows under parent before childIndex (the root for an invalid parent), or onto nothing
    // (invalid parent, -1). The top and bottom quarter of a row are between rows.
    struct ProposedDrop {
        QModelIndex parent;
        int childIndex = -1;
    };
    static ProposedDrop proposedDrop(const QTreeView& view, QPoint viewportPoint);
    // Weighs (perform false) or performs a drop at a viewport point: the operation, or
    // Qt::IgnoreAction when refused or when performing failed.
    using DropHandler = std::function<Qt::DropAction(const KMSidebarDrop& drop, QPoint viewportPoint, bool perform)>;
    // Answers a drag passing over a sidebar list with the operation a drop there would perform.
    static void answerDrag(QDragMoveEvent& event, const DropHandler& handler);
    // Performs the drop, telling the event what was done.
    static void performDrop(QDropEvent& event, const DropHandler& handler);

    // One undo step for everything a drop does.
    class UndoStep {
    public:
        explicit UndoStep(UndoManager* undo);
        ~UndoStep();
        UndoStep(const UndoStep&) = delete;
        UndoStep& operator=(const UndoStep&) = delete;
        // Names the step from the "UndoStrings" table.
        void name(const char* action);

    private:
        UndoManager* m_undo;
    };

    // Forgets the current drag's items.
    static void forgetItems();

    // The style a style drop carries: the type's data read as a property list, and only a
    // dictionary counts; anything else (an object archive among them) is no style.
    static std::optional<QVariantMap> styleDictionary(const Pasteboard& pasteboard);

    // The graphics in the order their canvases keep them (those on no canvas first), as copies
    // are made from them.
    static QList<Graphic*> sortedInCanvasOrder(const QList<Graphic*>& graphics);

};
