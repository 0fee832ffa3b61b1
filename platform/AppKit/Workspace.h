#pragma once
// The desktop's file services as the system asks for them: open a file with the application the
// desktop chooses for it, show a file in the file manager, and tell whether a file is of a type
// that may be opened without asking (images and documents). Opening anything else needs the
// confirmation the application installs; without one it is refused.
#include <QString>

#include <functional>

class Workspace {
public:
    // What the desktop does with a file: open it, or show it selected in the file manager.
    using Handler = std::function<bool(const QString& path)>;
    // Whether the user agrees to open a file of another type.
    using Confirmation = std::function<bool(const QString& path)>;

    static Workspace& sharedWorkspace();

    // Opens an image or document at once; anything else only when the confirmation agrees. False
    // when the file is missing, refused, or could not be handed over.
    bool openFile(const QString& path);
    // Shows the file's folder in the file manager.
    bool selectFile(const QString& path);
    // Images and documents (pictures, PDF and PostScript, plain and rich text, office and
    // diagram documents) by their content and name; executables, scripts, launchers and
    // unknown data are not.
    static bool isImageOrDocument(const QString& path);

    // Replace what the desktop does (tests and headless runs); null restores the desktop's own.
    void setOpenHandler(Handler handler) { m_open = std::move(handler); }
    void setRevealHandler(Handler handler) { m_reveal = std::move(handler); }
    void setConfirmation(Confirmation confirmation) { m_confirm = std::move(confirmation); }

private:
    Workspace() = default;
    Handler m_open;
    Handler m_reveal;
    Confirmation m_confirm;
};
