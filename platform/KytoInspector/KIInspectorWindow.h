#pragma once
// The floating panel of one inspector group: the group's panes stacked under headings that fold
// them away. It floats over the document windows, steps aside while the application is inactive
// and comes back when it is active again. Where a pane asks, it passes every pointer movement
// over it to mouseMoved, which the application may extend at start-up.
#include "KytoBase/KBDidLoad.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class KIInspector;
class QMouseEvent;
class QToolButton;
class QVBoxLayout;
class QLabel;

class KIInspectorWindow : public QWidget {
    Q_OBJECT
public:
    explicit KIInspectorWindow(const QString& title);
    ~KIInspectorWindow() override;

    // One section per pane, in order; a pane's view is asked for only once its section is open.
    void setInspectors(const QList<KIInspector*>& inspectors);
    void setExpanded(const QString& identifier, bool expanded);
    bool isExpanded(const QString& identifier) const;
    QStringList expandedIdentifiers() const;
    // Shows the pane greyed out (its controls take no input) or normal.
    void setDimmed(const QString& identifier, bool dimmed);
    bool isDimmed(const QString& identifier) const;
    // The container the pane's view sits in once shown; null for an unknown pane.
    QWidget* sectionContent(const QString& identifier) const;

    // What the user asked for: shown stays true while the window steps aside for an inactive
    // application.
    bool isShown() const { return m_shown; }
    void orderFront();
    // Goes through orderOutMethod, which the application may extend at start-up (and then calls
    // the implementation it replaced).
    void orderOut();
    static KBReplaceableMethod<void(KIInspectorWindow*)>& orderOutMethod();
    // True while the window opens or closes a pane's section.
    bool isSettingExpansion() const { return m_settingExpansion; }

    // Pointer movements without a button pressed reach mouseMoved.
    void setAcceptsMouseMovedEvents(bool accepts);
    bool acceptsMouseMovedEvents() const { return m_acceptsMouseMoved; }
    // Every pointer movement over the window, while it accepts them; the application replaces it
    // at start-up to announce movements (and then calls the implementation it replaced).
    static KBReplaceableMethod<void(KIInspectorWindow*, const QMouseEvent&)>& mouseMoved();

signals:
    // The user opened or closed a pane's section.
    void expansionChanged(const QString& identifier, bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    struct PaneSection {
        KIInspector* inspector = nullptr; // the registry owns the panes
        QString identifier;
        QToolButton* header = nullptr;
        QWidget* content = nullptr;
        bool viewPlaced = false;
    };
    PaneSection* section(const QString& identifier);
    const PaneSection* section(const QString& identifier) const;
    void placeView(PaneSection& section);
    void applicationStateChanged(Qt::ApplicationState state);
    void trackMouse(QWidget* widget);

    struct MoveKey {
        const void* event = nullptr;
        quint64 timestamp = 0;
        QPointF global;
        bool operator==(const MoveKey&) const = default;
    };
    MoveKey m_lastMove;
    QVBoxLayout* m_sections = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QList<PaneSection> m_panes;
    bool m_shown = false;
    bool m_steppedAside = false;
    bool m_acceptsMouseMoved = false;
    bool m_settingExpansion = false;
};
