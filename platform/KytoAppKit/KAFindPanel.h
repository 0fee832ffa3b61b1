#pragma once
// The find panel: one small window for the whole program with the text to find, its
// replacement, case and whole-word options, and the buttons that find and replace in the
// target: the find target of the document window that was active last. The menus' find items
// reach it with their tag (KAFindPanelAction).
#include "KytoAppKit/KAFindPattern.h"

#include <QDialog>
#include <QPointer>

class KAFindControllerTarget;
class QCheckBox;
class QLabel;
class QLineEdit;

// The tags of the find items of the menus.
enum KAFindPanelAction : int {
    KAFindPanelActionShowFindPanel = 1,
    KAFindPanelActionNext = 2,
    KAFindPanelActionPrevious = 3,
    KAFindPanelActionReplaceAll = 4,
    KAFindPanelActionReplace = 5,
    KAFindPanelActionReplaceAndFind = 6,
    KAFindPanelActionSetFindString = 7,
    KAFindPanelActionReplaceAllInSelection = 8,
};

class KAFindPanel : public QDialog {
    Q_OBJECT
public:
    static KAFindPanel& sharedFindPanel();
    // Whether the panel was made (the menus ask before making it).
    static bool exists();

    // Carries out the action of a menu item's tag on target; false when nothing was found or
    // nothing could be done.
    bool performFindPanelAction(int tag, KAFindControllerTarget* target);
    // The pattern the panel's fields and options describe, searching in the given direction.
    KAFindPattern pattern(bool backwards = false) const;
    void setFindString(const QString& string);
    void setReplaceString(const QString& string);
    // The target the panel's own buttons act on: the one a menu command used last.
    void setTarget(QObject* target) { m_target = target; }
    // What the last action reported ("Not found", a count), for the panel's status line.
    QString statusText() const;

private:
    KAFindPanel();
    void act(int tag);

    QLineEdit* m_findField = nullptr;
    QLineEdit* m_replaceField = nullptr;
    QCheckBox* m_ignoreCase = nullptr;
    QCheckBox* m_wholeWords = nullptr;
    QLabel* m_status = nullptr;
    QPointer<QObject> m_target;
};
