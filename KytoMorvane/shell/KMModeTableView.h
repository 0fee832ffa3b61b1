#pragma once
// The tool table of the Tools pane: a click in the hot-key column (or a double click on a tool's
// picture) and Return on a selected row start editing the row's hot key; while it is typed the
// newest keystroke wins and a space reads "Space". Rows are reordered by dragging.
#include <QTableWidget>

class KMModePreferences;
class QLineEdit;

class KMModeTableView : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kHotKeyColumn = 2;

    explicit KMModeTableView(KMModePreferences* pane, QWidget* parent = nullptr);

    // Starts editing the hot key of row with its text selected.
    void editHotKey(int row);
    // What the field shows after a change of its text: the last character typed, and "Space"
    // for a space.
    static QString typedHotKeyText(const QString& text);
    // The field editing a hot key, while one is edited.
    QLineEdit* hotKeyEditor() const;
    // The field's text changed: shown as typedHotKeyText, stored at once, red while in conflict.
    void textDidChange(QLineEdit* editor);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    KMModePreferences* m_pane;
    bool m_adjusting = false;
};
