#pragma once
// The pictures that a list of file names brings onto a canvas (pasted, dropped or chosen with
// Place Image). Each name is read only as a regular file, opened without waiting and within the
// image readers' size limit, so a name of a named pipe, a device such as /dev/zero or a socket
// can neither hang the program nor fill its memory. Files that hold no picture are skipped
// quietly, as the canvas always did; files that could not be read at all are told to the user in
// one message.
#include "Foundation/KMError.h"
#include "Graphics/Image.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QString>
#include <QStringList>

class QObject;

class FileListImages {
public:
    struct Entry {
        QString path;
        Ref<Image> image;
    };

    // Reads every path in order.
    explicit FileListImages(const QStringList& paths);

    // The pictures read, in the order of their names.
    const QList<Entry>& images() const { return m_images; }
    // The files refused, each with its reason.
    const QList<KMError>& refusals() const { return m_refusals; }
    // One error naming every refused file and why; null when none was refused.
    KMError refusalError() const;
    // Shows refusalError to the user once the paste or drop that met the files is over (a modal
    // alert inside a drop would hold up the program the drop came from); nothing when none was
    // refused. context: the receiver whose end cancels the message.
    void presentRefusalsLater(QObject* context) const;

private:
    QList<Entry> m_images;
    QList<KMError> m_refusals;
};
