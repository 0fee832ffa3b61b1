#pragma once
// The drawing-scale and ruler-units controls of a set of canvases: a pop-up of the units lengths
// are shown in, a pop-up of scales (the current one, presets for the paper units, a convert and
// a reset section, a custom entry) and the field a custom scale is typed into. The canvases' own
// scales record undo, rescale graphics and announce their changes; this only calls them.
#include "inspectors/KMPopUpButton.h"

#include "KytoFoundation/Ref.h"

#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class KMModel;
class KMScale;
class QWidget;
struct Notification;

class KMScaleUIController : public QObject {
    Q_OBJECT
public:
    // What choosing an item of the scale pop-up does.
    enum MenuTag : int {
        ResetTag = 0,         // switches every canvas's scale off
        ScaleTag = 1,         // applies the item's scale
        ResetToScaleTag = 2,  // switches the scale off, then applies the item's scale
        CustomTag = 3,        // opens the custom field
        ResetToCustomTag = 4, // switches the scale off, then opens the custom field
        MixedTag = 5,         // nothing
        HeaderTag = 6,        // nothing; disabled
    };
    static constexpr int kTagRole = 0x0100;        // Qt::UserRole: the item's tag
    static constexpr int kIndentRole = 0x0100 + 1; // the item's indentation level

    // Builds the controls into a view of their own, which the owner places.
    explicit KMScaleUIController(QObject* parent = nullptr);
    ~KMScaleUIController() override;

    QWidget* controlView() const { return m_controlView; }
    QComboBox* fractionUnitsPopUp() const { return m_fractionUnitsPopUp; }
    KMPopUpButton* scalePopUp() const { return m_scalePopUp; }
    QLineEdit* scaleTextField() const;

    void setModels(const QList<KMModel*>& models);
    void setModel(KMModel* model) { setModels({model}); }
    void update();
    bool mixedScale() const { return m_mixedScale; }
    bool mixedUnits() const { return m_mixedUnits; }
    bool isEditingCustomScale() const;

    // ---- Actions ----
    // units: the chosen unit code (the pop-up's item tag).
    void fractionTypeChange(int units);
    // The scale pop-up's item at index was chosen.
    void scaleChange(int index);
    void editCustomScale();
    void verbalFieldChange();
    // The custom field's text may stand: white space alone, or a scale the grammar accepts.
    bool scaleFieldShouldEndEditing() const;
    // Escape in the custom field: the entry ends unchanged.
    void cancelCustomScale();
    // Header items cannot be chosen.
    static bool validateMenuItem(int tag) { return tag != HeaderTag; }

    // The scale pop-up's items as titles and tags, in order (what the menu shows).
    QList<QPair<QString, int>> scaleMenuItems() const;
    // The preset scales for paper units u, as scale strings.
    static QStringList scaleStringsForUnits(int paperUnits);

private:
    void setupFractionPopUp();
    void setupScalePopUp();
    void addScaleItem(const QString& title, int tag, int indent = 0);
    void resetScale();
    void selectScaleForString(const QString& string);
    void editCustomScaleNow();
    void endEditingCustomScale();
    void nameUndoOfLastCanvas(const char* undoKey);
    void unitChanged(const Notification& notification);

    QPointer<QWidget> m_controlView; // owned unless a parent widget took it
    QPointer<QComboBox> m_fractionUnitsPopUp;
    QPointer<KMPopUpButton> m_scalePopUp;
    QPointer<QLineEdit> m_scaleTextField;
    QList<Ref<KMModel>> m_models;
    KMScale* m_scale = nullptr; // the first canvas's scale, not retained
    bool m_mixedScale = false;
    bool m_mixedUnits = false;
};
