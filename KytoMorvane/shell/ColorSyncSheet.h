#pragma once
// The common part of the two colour-profile sheets: a document-modal dialog on the document
// window with OK and Cancel, owned by its controller, which lives exactly as long as the sheet.
#include <QObject>
#include <QDialog>
#include <QPointer>

#include "KytoFoundation/Ref.h"

class GraphDocument;
class KAColorProfile;
class QComboBox;
class QFormLayout;
class QWidget;

class ColorSyncSheet : public QObject {
    Q_OBJECT
public:
    ~ColorSyncSheet() override;

    // The sheet.
    QDialog* window() const { return m_window; }
    GraphDocument* document() const { return m_document; }

    // The OK button: the subclass's change, then the same end as Cancel.
    virtual void ok() = 0;
    // Ends the sheet, orders it out and lets the controller go.
    void cancel();

protected:
    ColorSyncSheet(GraphDocument* document, QWidget* parentWindow, const QString& title);
    // The sheet's rows, above the buttons.
    QFormLayout* form() const { return m_form; }
    // The RGB, CMYK and gray pop-ups of the system's profiles, each with the name of selected's
    // profile of its kind chosen (the first when the name is not offered).
    struct ProfilePopUps {
        QComboBox* rgb;
        QComboBox* cmyk;
        QComboBox* gray;
    };
    ProfilePopUps addProfilePopUps(const KAColorProfile& selected);
    // The profile made of the pop-ups' three names; empty when one is no longer offered.
    static Ref<KAColorProfile> chosenProfile(const ProfilePopUps& popUps);
    // Shows the sheet, document-modal where there is a window.
    void begin();

private:
    GraphDocument* m_document; // not retained: the sheet is on the document's window
    QPointer<QDialog> m_window;
    QFormLayout* m_form = nullptr;
    bool m_ended = false;
};
