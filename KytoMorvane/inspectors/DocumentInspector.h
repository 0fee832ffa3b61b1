#pragma once
// The document properties pane: how the inspected document is saved (file type, compression,
// preview files) and its print margins, or the whole paper instead of the printer's imageable
// area. Two opposite margins always leave at least one point of paper.
#include "inspectors/InspectorPanel.h"

#include "inspectors/UnitTextField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>

class PrintInfo;

class DocumentInspector : public InspectorPanel {
public:
    // Paper that opposite margins must leave.
    static constexpr float kMinimumPaperBetweenMargins = 1.0f; // points
    enum Side : int { Left = 0, Right = 1, Top = 2, Bottom = 3 };

    DocumentInspector();
    ~DocumentInspector() override;

    // Makes the pane's class known to the inspector registry under "DocumentInspector".
    static void registerInspectorClass();

    QString nibName() const override { return QStringLiteral("DocumentProperties"); }
    QString label() const override;
    bool mayInspectObject(const KIInspectedObject& object) const override;
    std::optional<bool> shouldBeDimmed() const override { return document() == nullptr; }
    bool loadNib(const QString& nibName) override;
    void awakeFromNib() override;
    void update() override;

    // The first document among the inspected objects; null when none.
    GraphDocument* document() const;

    // ---- Actions ----
    void preferredOutputPopUpAction();
    void compressionButtonAction();
    void saveQuickLookFilesAction();
    void useEntireImageablePageBoundsButtonAction();
    void setMarginsAction(QWidget* sender);
    // Whether a margin field's typed text may stand: with the opposite margin it leaves at least
    // kMinimumPaperBetweenMargins of the paper.
    bool marginShouldEndEditing(const UnitTextField* field) const;

    // ---- The pane's controls (made with the view) ----
    QComboBox* preferredOutputPopup() const { return m_preferredOutputPopup; }
    QCheckBox* compressionButton() const { return m_compressionButton; }
    QCheckBox* quickLookButton() const { return m_quickLookButton; }
    QCheckBox* useEntireImageablePageBoundsButton() const { return m_useEntireImageablePageBoundsButton; }
    UnitTextField* marginField(Side side) const { return m_marginFields[side]; }
    QLabel* marginLabel(Side side) const { return m_marginLabels[side]; }

private:
    void buildView();
    void documentChanged();

    QPointer<QLabel> m_formatTextField;
    QPointer<QComboBox> m_preferredOutputPopup;
    QPointer<QCheckBox> m_compressionButton;
    QPointer<QLabel> m_marginsLabelTextField;
    QPointer<QLabel> m_marginLabels[4];
    QPointer<UnitTextField> m_marginFields[4];
    QPointer<QCheckBox> m_useEntireImageablePageBoundsButton;
    QPointer<QCheckBox> m_quickLookButton;
    bool m_updating = false; // controls set by update send no actions
};
