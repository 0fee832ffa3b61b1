#pragma once
// Shared support of the tool tests: user defaults set for one test, tools that record what
// they receive, and a window stand-in that records what a mode controller does to it.
#include "tools/KMModeControllerHost.h"
#include "tools/KMTool.h"

#include "AppKit/Cursor.h"

#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <utility>
#include <vector>

// Stores values in the standard user defaults for the scope, restoring what was there.
class ToolDefaultsScope {
public:
    ToolDefaultsScope(std::initializer_list<std::pair<QString, QVariant>> values);
    ~ToolDefaultsScope();
    ToolDefaultsScope(const ToolDefaultsScope&) = delete;
    ToolDefaultsScope& operator=(const ToolDefaultsScope&) = delete;
    void set(const QString& key, const QVariant& value);
    // Takes key out of both layers, whatever an earlier test of the process registered.
    void unregister(const QString& key);

private:
    std::vector<std::pair<QString, QVariant>> m_saved; // null: was not stored
    QVariantMap m_unregistered; // registered values the scope took out, to put back
};

// A tool with a label and a few answers, counting the canvas events it gets.
class RecordingTool : public KMTool {
public:
    explicit RecordingTool(QString label, bool creation = false, bool readOnly = false, bool divider = false)
        : m_label(std::move(label)), m_creation(creation), m_readOnly(readOnly), m_divider(divider)
    {
    }
    QString label() const override { return m_label; }
    QString localizedLabel() const override { return m_label; }
    bool isReadOnly() const override { return m_readOnly; }
    bool isDivider() const override { return m_divider; }
    bool isGraphicTool() const override { return m_creation; }
    bool hasPopup() const override { return m_creation; }
    bool alwaysSticky() const override { return m_label == QLatin1String("Selection") || KMTool::alwaysSticky(); }
    QList<Graphic*> inspectableGraphics() const override { return m_inspectable; }
    void mouseDown(const Event&, GraphicView*) override { ++mouseDowns; }
    void applyStyle(const QVariantMap& style) override { appliedStyles.append(style); }
    bool performToolDoubleClickActionForGraphicView(GraphicView*) override { return doubleClickAction; }

    int mouseDowns = 0;
    bool doubleClickAction = false;
    QList<QVariantMap> appliedStyles;
    QList<Graphic*> m_inspectable;

private:
    QString m_label;
    bool m_creation;
    bool m_readOnly;
    bool m_divider;
};

// Registers the recording tools under test class names: TestSelection, TestShape, TestLine,
// TestText, TestZoom (read-only), TestBrowse (read-only), TestDivider, TestTool1...TestTool9.
void registerRecordingTools();

class RecordingHost : public KMModeControllerHost {
public:
    GraphicView* graphicView() const override { return nullptr; }
    bool isDocumentReadOnly() const override { return readOnly; }
    KMModel* currentModel() const override { return model; }
    KMSelection* selection() const override { return selectionObject; }
    void clearTargetGraphic() override { ++targetClears; }
    void endEditing() override { ++editingEnds; }
    void setDocumentCursor(const Cursor& cursor) override { cursors.append(cursor.shape()); }

    bool readOnly = false;
    KMModel* model = nullptr;
    KMSelection* selectionObject = nullptr;
    int targetClears = 0;
    int editingEnds = 0;
    QList<Qt::CursorShape> cursors;
};
