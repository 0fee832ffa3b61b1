#pragma once
// The connections pane: whether lines may attach to the selected shapes, groups and lines, and
// which magnets the shapes offer, chosen from fixed patterns, the outline's vertices or a number
// per side. Shift adds a pattern to the magnets a graphic has, Option takes it away.
#include "inspectors/InspectorPanel.h"

#include "inspectors/KMPopUpButton.h"
#include "inspectors/KMTagMatrix.h"

#include "KytoFoundation/Ref.h"

#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QPointer>

#include <optional>

class ConnectionMagnet;
class KMMagneticGraphic;

class MagnetInspector : public InspectorPanel {
public:
    // Pattern tags of the pop-up's items.
    enum : int {
        kNoMagnetsTag = 0,
        kEightMagnetsTag = 5,
        kVertexTag = 8,
        kOnePerSideTag = 9,
        kFivePerSideTag = 13,
        kCustomTag = -2,
        kNeverEnabledTag = -1,
    };
    // A spaced magnet further than this from the centre (unit lengths) is moved out to
    // kSpacedMagnetDistance when the graphic still places it at the same outline point.
    static constexpr qreal kSpacedMagnetMinimum = 0.1;
    static constexpr qreal kSpacedMagnetDistance = 4.0 / 3.0;
    // How close (points, on each axis) the outline point must stay for the moved-out location.
    static constexpr qreal kSpacedMagnetPlacementTolerance = 1;

    MagnetInspector();
    ~MagnetInspector() override;

    // Makes the pane's class known to the inspector registry under "MagnetInspector".
    static void registerInspectorClass();

    QString nibName() const override { return QStringLiteral("Magnets"); }
    QString label() const override { return QStringLiteral("Magnets"); }
    bool mayInspectObject(const KIInspectedObject& object) const override;
    void inspectObjects(const KIInspectedObjects& objects) override;
    bool loadNib(const QString& nibName) override;
    void awakeFromNib() override;
    void update() override;

    // ---- Actions ----
    void connectionsCheckboxAction();
    void lineLineCheckboxAction();
    void lineConnectCheckboxAction();
    void labelConnectCheckboxAction();
    void groupConnectMatrixAction();
    // The chosen item of the pop-up, with the modifiers held as it was chosen.
    void magnetPopUpAction(Qt::KeyboardModifiers modifiers);

    // ---- Magnet patterns ----
    // The image name of a pattern tag ("noMagnets" … "5perSide"); empty for the others.
    static QString imageNameForTag(int tag);
    // New magnets at the fixed unit locations of tags 0 to 5; empty for other tags.
    static QList<Ref<ConnectionMagnet>> cardinalMagnetsForTag(int tag);
    static QList<Ref<ConnectionMagnet>> endPointMagnetsForGraphic(KMMagneticGraphic* graphic);
    static QList<Ref<ConnectionMagnet>> spacedMagnets(int perSide, KMMagneticGraphic* graphic);
    // None for tags that stand for no pattern.
    static std::optional<QList<Ref<ConnectionMagnet>>> magnetsForGraphic(KMMagneticGraphic* graphic, int tag);
    // The pattern the graphic's magnets are, in order; kCustomTag for none.
    static int magnetTagForGraphic(KMMagneticGraphic* graphic);
    // Remove wins over add; neither replaces the magnets.
    static void setNewMagnets(const QList<Ref<ConnectionMagnet>>& magnets, bool add, bool remove, KMMagneticGraphic* graphic);

    // ---- The pane's controls (made with the view) ----
    QCheckBox* connectionsCheckbox() const { return m_connectionsCheckbox; }
    QCheckBox* lineLineCheckbox() const { return m_lineLineCheckbox; }
    QCheckBox* lineConnectCheckbox() const { return m_lineConnectCheckbox; }
    QCheckBox* labelConnectCheckbox() const { return m_labelConnectCheckbox; }
    KMPopUpButton* magnetPopUpButton() const { return m_magnetPopUpButton; }
    KMTagMatrix* groupConnectMatrix() const { return m_groupConnectMatrix; }
    QLabel* title2() const { return m_title2; }
    QLabel* title3() const { return m_title3; }
    // The item of the tag, -1 for none.
    int indexOfTag(int tag) const;
    bool isItemEnabled(int tag) const;

private:
    void buildView();
    void setItemEnabled(int tag, bool enabled);
    void selectTag(int tag);
    enum class Kind { Shapes, Lines, Groups };
    // The permission actions: every unlocked graphic of kind whose value differs gets it.
    template <typename Get, typename Set>
    void setPermission(Kind kind, QWidget* sender, bool value, const char* onKey, const char* offKey, Get get, Set set);

    QPointer<QCheckBox> m_connectionsCheckbox;
    QPointer<QCheckBox> m_lineLineCheckbox;
    QPointer<QCheckBox> m_lineConnectCheckbox;
    QPointer<QCheckBox> m_labelConnectCheckbox;
    QPointer<KMPopUpButton> m_magnetPopUpButton;
    QPointer<KMTagMatrix> m_groupConnectMatrix;
    QPointer<QLabel> m_title1;
    QPointer<QLabel> m_title2;
    QPointer<QLabel> m_title3;
    bool m_updating = false; // controls set by update send no actions
};
