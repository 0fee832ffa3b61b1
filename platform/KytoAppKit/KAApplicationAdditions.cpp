/*
 * Finds the modifier keys and the help page for the panes. A help request builds a file URL from
 * the program's own directory and passes it to the one opener held in a function-local static,
 * which setHelpOpener replaces for all later requests.
 */
#include "KytoAppKit/KAApplicationAdditions.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>

namespace {

KAHelpOpener& helpOpener()
{
    static KAHelpOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

} // namespace

Qt::KeyboardModifiers currentModifierFlags()
{
    return QGuiApplication::queryKeyboardModifiers();
}

QUrl helpURLForAnchor(const QString& anchor)
{
    // The help book is installed beside the program's other shared files.
    const QString book = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../share/morvane/help/index.html"));
    // cleanPath folds the "..": a program in /opt/x/bin gets /opt/x/share/morvane/help/index.html.
    // Whether the file exists is not tested here.
    QUrl url = QUrl::fromLocalFile(QDir::cleanPath(book));
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    return url;
}

bool showHelpURL(const QString& anchor)
{
    return helpOpener()(helpURLForAnchor(anchor));
}

void setHelpOpener(KAHelpOpener opener)
{
    helpOpener() = std::move(opener);
}
