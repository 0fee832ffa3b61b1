#pragma once
// The desktop's file services as the system asks for them: open a file with the application the
// desktop chooses for it, show a file in the file manager, and tell whether a file is of a type
// that may be opened without asking (images and documents). Opening anything else needs the
// confirmation the application installs; without one it is refused. Web and mail addresses open
// in the desktop's browser and mail program; other addresses need the same confirmation.
#include <QString>

class QUrl;

#include <functional>

class Workspace {
public:
    // What the desktop does with a file: open it, or show it selected in the file manager.
    using Handler = std::function<bool(const QString& path)>;
    // Whether the user agrees to an outside action: opening a file of another type or an address
    // of another scheme, or running a script a document carries. Given what is to be opened or
    // run, as the user should see it.
    using Confirmation = std::function<bool(const QString& subject)>;
    // The default application of a file, as applicationForFile answers.
    using ApplicationLookup = std::function<QString(const QString& path)>;

    static Workspace& sharedWorkspace();

    // Opens an image or document at once; anything else only when the confirmation agrees. False
    // when the file is missing, refused, or could not be handed over.
    bool openFile(const QString& path);
    // Shows the file's folder in the file manager.
    bool selectFile(const QString& path);
    // Opens an address: a file address as openFile; http, https and mailto at once; any other
    // scheme only when the confirmation agrees. False when refused or not handed over.
    bool openURL(const QUrl& url);
    static bool isWebOrMailURL(const QUrl& url);
    // Asks the installed confirmation; without one every outside action is refused.
    bool confirm(const QString& subject) const { return m_confirm && m_confirm(subject); }
    // The short warning sound of a refused request.
    void beep();
    // Images and documents (pictures, PDF and PostScript, plain and rich text, office and
    // diagram documents) by their content and name; executables, scripts, launchers and
    // unknown data are not.
    static bool isImageOrDocument(const QString& path);
    // The desktop file (its name, e.g. "org.example.viewer.desktop") of the application that
    // opens path by default; empty when the file is missing or no application is known.
    QString applicationForFile(const QString& path) const;

    // Replace what the desktop does (tests and headless runs); null restores the desktop's own.
    void setOpenHandler(Handler handler) { m_open = std::move(handler); }
    void setRevealHandler(Handler handler) { m_reveal = std::move(handler); }
    void setConfirmation(Confirmation confirmation) { m_confirm = std::move(confirmation); }
    // Hands addresses that are not files over (tests and headless runs); null: the desktop's own.
    void setURLHandler(std::function<bool(const QUrl&)> handler) { m_openURL = std::move(handler); }
    void setBeepHandler(std::function<void()> handler) { m_beep = std::move(handler); }
    void setApplicationLookup(ApplicationLookup lookup) { m_applicationLookup = std::move(lookup); }

private:
    Workspace() = default;
    Handler m_open;
    Handler m_reveal;
    Confirmation m_confirm;
    std::function<bool(const QUrl&)> m_openURL;
    std::function<void()> m_beep;
    ApplicationLookup m_applicationLookup;
};
