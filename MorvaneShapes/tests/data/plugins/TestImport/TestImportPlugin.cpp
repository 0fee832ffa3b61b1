// A plug-in module for the import tests: one reader whose class the module offers only once it
// is loaded. Each line of the file becomes a shape, "a->b" lines become lines between them.
#include "document/KMImportFilter.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"

#include "Foundation/KMError.h"
#include "KytoFoundation/KFBundleRegistry.h"

#include <QFile>
#include <QHash>

namespace {

class TestListImporter : public KMImportFilter {
public:
    bool readFromFileWithError(KMError* error) override
    {
        QFile file(fileToBeOpened().toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            return setError(error, KMError(KMErrorDomain, 4, QStringLiteral("unreadable")));
        QHash<QString, Graphic*> byName;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty())
                continue;
            const QStringList ends = line.split(QStringLiteral("->"));
            if (ends.size() == 2) {
                Graphic* tail = byName.value(ends[0]);
                Graphic* head = byName.value(ends[1]);
                if (!tail || !head)
                    continue;
                // Like a real reader, the line starts with its two end points; attaching it
                // then places them on the shapes.
                Ref<LineGraphic> connector = Graphic::create<LineGraphic>();
                const QPointF centres[] = {tail->bounds().center(), head->bounds().center()};
                connector->setPoints(centres, 2);
                connectLine(connector.get(), tail, head);
                addLine(connector);
            } else {
                Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
                shape->reallySetBounds(QRectF(byName.size() * 100, 0, 50, 30));
                byName.insert(line, shape.get());
                addOther(shape);
            }
        }
        addLinesAndOthersToModel();
        return true;
    }
};

const bool registered = [] {
    KFBundledClass::registerClass(QStringLiteral("TestListImporter"),
                                  [] { return Ref<KFObject>(new TestListImporter); });
    return true;
}();

} // namespace
