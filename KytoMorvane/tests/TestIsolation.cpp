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
        Pasteboard::generalPasteboard().declareTypes({});
        FontPasteboard::fontPasteboard().declareTypes({});
    }

    QVariantMap m_stored;
};

const bool kIsolated = (::testing::UnitTest::GetInstance()->listeners().Append(new TestIsolation), true);

} // namespace
