// Where the tests find the shared corpus of outside files: only beside the repository (beside
// the main working tree for a linked worktree) or through MORVANE_CORPUS; a test that needs it
// fails when it is missing unless MORVANE_CORPUS=none says there is none.
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace CorpusLocationTestDetail {

// Restores MORVANE_CORPUS when the test ends.
class CorpusVariable {
public:
    CorpusVariable() : m_saved(qgetenv("MORVANE_CORPUS")), m_wasSet(qEnvironmentVariableIsSet("MORVANE_CORPUS")) {}
    ~CorpusVariable()
    {
        if (m_wasSet)
            qputenv("MORVANE_CORPUS", m_saved);
        else
            qunsetenv("MORVANE_CORPUS");
    }

private:
    QByteArray m_saved;
    bool m_wasSet;
};

} // namespace CorpusLocationTestDetail

TEST(CorpusLocation, FoundOnlyBesideTheRepositoryOrWhereTheVariableSays)
{
    CorpusLocationTestDetail::CorpusVariable restore;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    // main/ is a repository with shared/ beside it; wt/linked is a worktree of it.
    ASSERT_TRUE(root.mkpath(QStringLiteral("main/.git/worktrees/linked")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("shared/corpus/nib")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("wt/linked")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("elsewhere/repo")));
    QFile dotGit(root.filePath(QStringLiteral("wt/linked/.git")));
    ASSERT_TRUE(dotGit.open(QIODevice::WriteOnly));
    dotGit.write("gitdir: " + root.filePath(QStringLiteral("main/.git/worktrees/linked")).toLocal8Bit() + "\n");
    dotGit.close();
    const QString expected = QDir::cleanPath(root.filePath(QStringLiteral("shared/corpus/nib")));

    qunsetenv("MORVANE_CORPUS");
    EXPECT_EQ(TestSupport::corpusPath(qPrintable(root.filePath(QStringLiteral("main"))), QStringLiteral("nib")), expected);
    EXPECT_EQ(TestSupport::corpusPath(qPrintable(root.filePath(QStringLiteral("wt/linked"))), QStringLiteral("nib")), expected);
    // Nothing beside this repository: no corpus, wherever this machine keeps one.
    EXPECT_EQ(TestSupport::corpusPath(qPrintable(root.filePath(QStringLiteral("elsewhere/repo"))), QStringLiteral("nib")), QString());

    qputenv("MORVANE_CORPUS", root.filePath(QStringLiteral("shared/corpus")).toLocal8Bit());
    EXPECT_EQ(TestSupport::corpusPath(qPrintable(root.filePath(QStringLiteral("elsewhere/repo"))), QStringLiteral("nib")), expected);
    qputenv("MORVANE_CORPUS", "none");
    EXPECT_EQ(TestSupport::corpusPath(qPrintable(root.filePath(QStringLiteral("main"))), QStringLiteral("nib")), QString());
}

// A test that needs the corpus, run as a child with the corpus elsewhere: it fails, and skips
// only under MORVANE_CORPUS=none.
TEST(CorpusLocation, ATestThatNeedsTheCorpusFailsWhenItIsMissing)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    struct Case {
        QString corpus;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {empty.path(), 1, "the shared corpus is missing"},
        {QStringLiteral("none"), 0, "MORVANE_CORPUS=none"},
    };
    for (const Case& c : cases) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MORVANE_CORPUS"), c.corpus);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=TypedStreamCorpus.ArchivesWrittenElsewhereAreWalkedToTheEnd")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray output = child.readAllStandardOutput();
        EXPECT_EQ(child.exitCode(), c.exitCode) << c.corpus.toStdString() << output.constData();
        EXPECT_TRUE(output.contains(c.says)) << c.corpus.toStdString() << output.constData();
    }
}
