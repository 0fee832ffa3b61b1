#pragma once
// A stencil library of its own for each test: a built-in stencil folder, the user's stencil
// folder and one more search folder, all below a fresh data folder, with the errors the library
// shows collected instead of shown and the desktop's trash replaced by a record.
#include "stencils/KMStencilManager.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// The list file of a user's stencil folder.
inline QString stencilListFile(const QString& userFolder)
{
    return userFolder + QStringLiteral("/stencils.xml");
}

class StencilLibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A stencil file (its text is its content) at a path relative to folder; returns the path.
    static QString writeStencil(const QString& folder, const QString& relativePath, const QByteArray& content = "stencil");
    // The manager, made as the program makes it at start.
    KMStencilManager& startManager();
    QString listFileText() const;
    QStringList titles(const KMResourceItemList& items) const;
    // The titles of the items, folders followed by their children in brackets: "X[Y[a, b]], c".
    QString tree(const KMResourceItemList& items) const;

    QTemporaryDir dataHome;
    QString internalFolder;  // the application's built-in stencils
    QString appResources;
    QString userFolder;      // $XDG_DATA_HOME/Morvane/Stencils
    QString otherFolder;     // a further search folder
    QStringList presented;   // descriptions of the errors shown
    QStringList recoverySuggestions;
    QStringList trashed;     // what went to the trash
    bool trashWorks = true;
    QSet<QString> undeletable;
    std::unique_ptr<KMStencilManager> manager;

private:
    QByteArray m_savedDataHome;
    QString m_savedResources;
};
