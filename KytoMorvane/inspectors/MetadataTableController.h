#pragma once
// A key/value table of one subject (a graphic, a document, or any object adopting
// MetadataTableSubject): first the built-in rows its owner gives, each bound to a property of the
// subject by a key path, then one row per key of the subject's user data in case-sensitive order.
// It keeps the selected keys selected across refreshes, adds a row whose name is edited at once
// (Escape takes it away again), renames, removes and edits rows, and shows read-only rows dimmed.
#include "KytoFoundation/Ref.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class KFObject;
class QPushButton;
class QTableView;
class QWidget;
struct Notification;

// What the table asks of a subject that is neither a graphic nor a document.
class MetadataTableSubject {
public:
    virtual ~MetadataTableSubject() = default;
    virtual QVariantMap userData() const = 0;
    virtual void setUserData(const QVariantMap& userData) = 0;
    // The property at a built-in row's key path; null when the subject has none.
    virtual QVariant valueForKeyPath(const QString& keyPath) const = 0;
    virtual void setValueForKeyPath(const QVariant& value, const QString& keyPath) = 0;
};

class MetadataTableController : public QObject {
    Q_OBJECT
public:
    // Keys of a built-in row's dictionary.
    static const QString DisplayNameKey;  // "displayName": shown in the name column
    static const QString PropertyPathKey; // "propertyPath": the subject's property shown and set
    static const QString ReadOnlyKey;     // "readOnly": present means the value cannot change
    static const QString EmptyValueKey;   // "emptyValue": set when the row is removed
    static const QString TipKey;          // "tip": the row's tool tip
    // The name column's identifier.
    static const QString ItemNameColumn; // "itemName"
    enum Column : int { NameColumn = 0, ValueColumn = 1 };

    // Builds the table and its add and remove buttons into a view of their own.
    explicit MetadataTableController(QObject* parent = nullptr);
    ~MetadataTableController() override;

    QWidget* view() const { return m_view; }
    QTableView* mdataTable() const { return m_mdataTable; }
    QPushButton* addSpecificPopUp() const { return m_addSpecificPopUp; }
    QPushButton* removeThingsButton() const { return m_removeThingsButton; }

    void setBuiltins(const QList<QVariantMap>& builtins);
    // A graphic, a document, an object adopting MetadataTableSubject, or null.
    void setSubject(KFObject* subject);
    KFObject* subject() const { return m_subject.get(); }
    QStringList userItems() const { return m_userItems.value_or(QStringList()); }
    const QString& justAddedItem() const { return m_justAddedItem; }

    // ---- Actions ----
    void addRow();
    void removeRow();

    // ---- The table's rows ----
    int numberOfRows() const;
    QVariant objectValue(int column, int row) const;
    void setObjectValue(const QVariant& value, int column, int row);
    bool isEditable(int column, int row) const;
    // An edit of the cell begins: whether it may.
    bool shouldEdit(int column, int row);
    bool isReadOnlyRow(int row) const;
    QString toolTip(int row) const;
    const QFont& fontForRow(int row) const;
    // Escape while editing: the edit is abandoned, and a row just added loses its key again.
    bool cancelEditing();
    void selectionDidChange();

    // Refreshes the rows; a notification that leaves the keys as they were keeps the selection.
    void update(const Notification* notification);

private:
    class TableModel;
    class CellDelegate;

    bool subjectHasUserData() const;
    QVariantMap subjectUserData() const;
    void setSubjectUserData(const QVariantMap& userData);
    QVariant subjectValue(const QString& keyPath) const;
    void setSubjectValue(const QVariant& value, const QString& keyPath);
    bool validateRename(const QString& oldKey, const QString& newKey) const;
    QList<int> selectedRows() const;
    void selectRows(const QList<int>& rows);
    void reloadData();
    void observeSubject();

    QPointer<QWidget> m_view; // owned unless a parent widget took it
    QPointer<QTableView> m_mdataTable;
    QPointer<QPushButton> m_addSpecificPopUp;
    QPointer<QPushButton> m_removeThingsButton;
    TableModel* m_model = nullptr; // owned by the table
    Ref<KFObject> m_subject;
    QList<QVariantMap> m_builtinItems;
    std::optional<QStringList> m_userItems; // null until a subject's keys were read
    QString m_justAddedItem;
    QFont m_enabledCellFont;
    QFont m_disabledCellFont;
    char m_observer = 0;
};
