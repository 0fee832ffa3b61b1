#pragma once
// A length field that can hold a whole number of pages instead (the canvas-size pane's width
// and height in pages): at least one page, stepped by 1 or 10 with the arrow keys.
#include "inspectors/UnitTextField.h"

class KMPageUnitTextField : public UnitTextField {
    Q_OBJECT
public:
    explicit KMPageUnitTextField(QWidget* parent = nullptr);

    void setUsePages(bool use) { m_usePages = use; }
    bool usePages() const { return m_usePages; }

    bool textShouldEndEditing() override;
    bool textViewDoCommandBySelector(Command command) override;

    // The leading whole number of the text, 0 when there is none.
    int intValue() const;

private:
    bool m_usePages = false;
};
