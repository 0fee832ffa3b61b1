// The program's tests share one process when the test program runs whole: the documents one test
// leaves open and what it leaves in the process-wide preferences and pasteboards are taken away
// before the next, so that every test meets the same state in any order (gtest's
// --gtest_shuffle) as when it runs alone.
#include "shell/KMAbstractDocument.h"
#include "shell/KMDocumentController.h"

#include "AppKit/FontPasteboard.h"
#include "AppKit/Pasteboard.h"
#include "Foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <QTest>
#include <QWidget>

namespace {

class TestIsolation : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { m_stored = UserDefaults::standardUserDefaults().storedValues(); }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        KMDocumentController& controller = KMDocumentController::sharedDocumentController();
        while (!controller.documents().isEmpty())
            controller.documents().last()->close();
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        const QVariantMap left = defaults.storedValues();
        for (auto it = left.begin(); it != left.end(); ++it) {
            if (!m_stored.contains(it.key()))
                defaults.removeObject(it.key());
        }
        for (auto it = m_stored.begin(); it != m_stored.end(); ++it) {
            if (left.value(it.key()) != it.value())
                defaults.setObject(it.value(), it.key());
        }
        // The last key a test sent leaves its modifiers as the application's known state (the
        // release of Control is told with Control down), which the next test's first click
        // would read as held: a release with none held clears it.
        QWidget keySink;
        QTest::keyRelease(&keySink, Qt::Key_Shift, Qt::NoModifier);
        Pasteboard::generalPasteboard().declareTypes({});
        FontPasteboard::fontPasteboard().declareTypes({});
    }

    QVariantMap m_stored;
};

const bool kIsolated = (::testing::UnitTest::GetInstance()->listeners().Append(new TestIsolation), true);

} // namespace
