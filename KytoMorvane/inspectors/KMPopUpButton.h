#pragma once
// A pop-up button with a second action: pressed with Option held it sends that action instead of
// opening its menu (the scale controls reset the scale so).
#include <QComboBox>

#include <functional>

class KMPopUpButton : public QComboBox {
    Q_OBJECT
public:
    using Action = std::function<void(KMPopUpButton* sender)>;

    explicit KMPopUpButton(QWidget* parent = nullptr);

    const Action& alternateAction() const { return m_alternateAction; }
    void setAlternateAction(Action action) { m_alternateAction = std::move(action); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    Action m_alternateAction;
};
