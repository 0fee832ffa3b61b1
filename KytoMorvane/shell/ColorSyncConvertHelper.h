#pragma once
// The sheet that converts a document's colours from its current colour profile into another;
// the conversion is undoable, and converting to the profile it already has changes nothing.
#include "shell/ColorSyncSheet.h"

class QComboBox;
class QLabel;

class ColorSyncConvertHelper : public ColorSyncSheet {
    Q_OBJECT
public:
    // Begins the sheet on window; the controller frees itself when the sheet ends.
    static ColorSyncConvertHelper* convertProfileForDocument(GraphDocument* document, QWidget* window);

    // The names of the document's current profiles (empty without one).
    QLabel* convertSourceRGB() const { return m_sourceRGB; }
    QLabel* convertSourceCMYK() const { return m_sourceCMYK; }
    QLabel* convertSourceGray() const { return m_sourceGray; }
    QComboBox* convertDestinationRGB() const { return m_popUps.rgb; }
    QComboBox* convertDestinationCMYK() const { return m_popUps.cmyk; }
    QComboBox* convertDestinationGray() const { return m_popUps.gray; }

    void ok() override;

private:
    ColorSyncConvertHelper(GraphDocument* document, QWidget* window);

    QLabel* m_sourceRGB = nullptr;
    QLabel* m_sourceCMYK = nullptr;
    QLabel* m_sourceGray = nullptr;
    ProfilePopUps m_popUps{};
};
