#pragma once
// A search field: a text field with a menu behind its magnifier button that lists the recent
// searches (kept in the user defaults under the field's autosave name) and the search modes the
// owner puts in the menu template. The delegate hears when a search was entered, when a mode was
// chosen, and validates the mode items each time the menu opens.
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class KASearchField;
class MenuItem;
class QMenu;

// Tags of the template items that the field fills in rather than shows as they stand.
constexpr int KASearchFieldRecentsTitleMenuItemTag = 1000; // heading, shown only with recents
constexpr int KASearchFieldRecentsMenuItemTag = 1001;      // stands for one item per recent search
constexpr int KASearchFieldClearRecentsMenuItemTag = 1002; // clears them, shown only with recents

class KASearchFieldDelegate {
public:
    virtual ~KASearchFieldDelegate() = default;
    // The user finished entering a search (Return, leaving the field, a recent search chosen, or
    // the field cleared).
    virtual void searchFieldDidEndEditing(KASearchField* field) = 0;
    // A mode item of the template was chosen; mode is its represented object.
    virtual void searchFieldDidChooseSearchMode(KASearchField* field, const QVariant& mode) = 0;
    // Whether a mode item is enabled; asked each time the menu opens.
    virtual bool searchFieldValidateMenuItem(KASearchField* field, const MenuItem& item) = 0;
};

class KASearchField : public QLineEdit {
    Q_OBJECT
public:
    // How many recent searches are kept.
    static constexpr int kMaximumRecents = 10;

    explicit KASearchField(QWidget* parent = nullptr);
    ~KASearchField() override;

    void setDelegate(KASearchFieldDelegate* delegate) { m_delegate = delegate; }
    KASearchFieldDelegate* delegate() const { return m_delegate; }

    // Where the recent searches are kept (a user-defaults key); an empty name keeps them for
    // this field only. Setting it reads what the key holds.
    void setRecentsAutosaveName(const QString& name);
    const QString& recentsAutosaveName() const { return m_recentsAutosaveName; }
    const QStringList& recentSearches() const { return m_recentSearches; }
    void clearRecentSearches();

    // Whole-string fields report a search once editing ends; the others also on every change.
    void setSendsWholeSearchString(bool whole) { m_sendsWholeSearchString = whole; }
    bool sendsWholeSearchString() const { return m_sendsWholeSearchString; }

    // The items of the menu: their titles, tags, represented objects, actions and states are
    // copied; the field keeps no pointer to the template. An item with an action is a command,
    // sent through the responder chain of the field's window (and validated there each time the
    // menu shows); the others are search modes.
    void setSearchMenuTemplate(const QMenu* menuTemplate);
    // The menu as it shows now, built afresh: recents and modes in the template's order, the
    // mode items validated by the delegate.
    QMenu* searchMenu();
    // Opens searchMenu() under the magnifier button.
    void popUpSearchMenu();

private:
    struct TemplateItem {
        QString title;
        int tag = 0;
        QVariant representedObject;
        int state = 0;
        QString action;
        bool separator = false;
    };
    void endEditing();
    void noteRecentSearch(const QString& search);
    void storeRecents();
    void chooseMode(const TemplateItem& item);

    QPointer<QMenu> m_menu; // owned; rebuilt for each showing
    QList<TemplateItem> m_template;
    KASearchFieldDelegate* m_delegate = nullptr;
    QString m_recentsAutosaveName;
    QStringList m_recentSearches;
    QString m_lastSent;
    bool m_sendsWholeSearchString = true;
};
