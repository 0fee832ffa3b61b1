// The application's additions to the inspector panels: the closing flag is up exactly while a
// panel is being ordered out.
#include "inspectors/KIInspectorExtensions.h"

#include "KytoInspector/KIInspectorWindow.h"

#include <QEvent>

#include <gtest/gtest.h>

namespace {

// Notes the flag at the moment the panel hides.
class HideWatcher : public QObject {
public:
    bool closingWhenHidden = false;
    int hides = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            ++hides;
            closingWhenHidden = KIInspectorWindowExtensions::isClosing();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TEST(KIInspectorExtensions, APanelIsClosingExactlyWhileItIsOrderedOut)
{
    KIInspectorWindowExtensions::install();
    KIInspectorWindowExtensions::install(); // a second installation changes nothing
    KIInspectorWindow panel(QStringLiteral("Inspector"));
    HideWatcher watcher;
    panel.installEventFilter(&watcher);
    panel.orderFront();
    EXPECT_FALSE(KIInspectorWindowExtensions::isClosing());
    panel.orderOut();
    EXPECT_EQ(watcher.hides, 1);
    EXPECT_TRUE(watcher.closingWhenHidden);
    EXPECT_FALSE(KIInspectorWindowExtensions::isClosing());
    EXPECT_FALSE(panel.isShown());
    // Hidden any other way, it is not closing.
    panel.orderFront();
    panel.hide();
    EXPECT_FALSE(watcher.closingWhenHidden);
    EXPECT_FALSE(KIInspectorControllerExtensions::isSettingExpansion(panel));
}
