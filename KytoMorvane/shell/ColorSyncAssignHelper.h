#pragma once
// The sheet that assigns a colour profile to a document (or takes it away) without touching a
// colour; the change is undoable.
#include "shell/ColorSyncSheet.h"

class QComboBox;
class QRadioButton;

class ColorSyncAssignHelper : public ColorSyncSheet {
    Q_OBJECT
public:
    // Begins the sheet on window; the controller frees itself when the sheet ends.
    static ColorSyncAssignHelper* assignProfileForDocument(GraphDocument* document, QWidget* window);

    QComboBox* assignDestinationRGB() const { return m_popUps.rgb; }
    QComboBox* assignDestinationCMYK() const { return m_popUps.cmyk; }
    QComboBox* assignDestinationGray() const { return m_popUps.gray; }
    // The radio choice: 1 assigns the chosen profiles, 0 assigns none.
    int selectedTag() const;
    void selectTag(int tag);

    void ok() override;

private:
    ColorSyncAssignHelper(GraphDocument* document, QWidget* window);

    ProfilePopUps m_popUps{};
    QRadioButton* m_none = nullptr;    // tag 0
    QRadioButton* m_profile = nullptr; // tag 1
};
