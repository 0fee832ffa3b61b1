#pragma once
// The align pane: lines the selected graphics up in a row or a column, spaces them by the
// canvas's spacing or spreads them evenly, against each other or against the canvas. The chosen
// alignments and the spacings are the canvas's settings; the moves are the align helper's.
#include "inspectors/AlignmentView.h"
#include "inspectors/InspectorPanel.h"
#include "inspectors/UnitTextField.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>

class AlignInspector : public InspectorPanel, public AlignmentViewTarget {
public:
    AlignInspector();
    ~AlignInspector() override;

    // Makes the pane's class known to the inspector registry under "AlignInspector".
    static void registerInspectorClass();

    QString nibName() const override { return QStringLiteral("Align"); }
    QString label() const override { return QStringLiteral("Align"); }
    bool mayInspectObject(const KIInspectedObject& object) const override;
    void inspectObjects(const KIInspectedObjects& objects) override;
    std::optional<bool> shouldBeDimmed() const override;
    bool loadNib(const QString& nibName) override;
    void awakeFromNib() override;
    void update() override;

    // The inspected graphics in the order they were selected: the helper aligns to the first.
    QList<Graphic*> selectedGraphics() const;

    // The widget's choice, stored on the canvas.
    void setRowAlignment(int rowAlignment, int columnAlignment) override;
    void columnSpacingFieldAction();
    void rowSpacingFieldAction();
    void alignRow(QWidget* sender);
    void alignColumn(QWidget* sender);
    void makeRow(QWidget* sender);
    void makeColumn(QWidget* sender);
    // Spacing without aligning, from a menu item or a button (sender may be null).
    void spaceRow(QWidget* sender);
    void spaceColumn(QWidget* sender);
    void distributeRow(QWidget* sender);
    void distributeColumn(QWidget* sender);
    void toPageButtonAction();

    // ---- The pane's controls (made with the view) ----
    AlignmentView* alignmentView() const { return m_alignmentView; }
    UnitTextField* columnSpacingField() const { return m_columnSpacingField; }
    UnitTextField* rowSpacingField() const { return m_rowSpacingField; }
    QPushButton* alignRowButton() const { return m_alignRowButton; }
    QPushButton* alignColumnButton() const { return m_alignColumnButton; }
    QPushButton* makeRowButton() const { return m_makeRowButton; }
    QPushButton* makeColumnButton() const { return m_makeColumnButton; }
    QPushButton* distributeRowButton() const { return m_distributeRowButton; }
    QPushButton* distributeColumnButton() const { return m_distributeColumnButton; }
    QCheckBox* toPageButton() const { return m_toPageButton; }
    // The name of the image a button shows ("AlignRowTop" …).
    static QString imageNameOfButton(const QPushButton* button);

private:
    void buildView();
    void _updateButtonsForRowAlignment(int rowAlignment, int columnAlignment);
    // The canvas the pane may change: none while its document is read-only.
    KMModel* editableModel() const;
    bool toPage() const;
    void operate(QWidget* commitSender, UnitTextField* spacingFirst, bool row, int alignment, int spacing, bool toPage);

    QPointer<AlignmentView> m_alignmentView;
    QPointer<UnitTextField> m_columnSpacingField;
    QPointer<UnitTextField> m_rowSpacingField;
    QPointer<QPushButton> m_alignRowButton;
    QPointer<QPushButton> m_alignColumnButton;
    QPointer<QPushButton> m_makeRowButton;
    QPointer<QPushButton> m_makeColumnButton;
    QPointer<QPushButton> m_distributeRowButton;
    QPointer<QPushButton> m_distributeColumnButton;
    QPointer<QCheckBox> m_toPageButton;
    bool m_updating = false; // controls set by update send no actions
};
