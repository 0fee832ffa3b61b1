#pragma once
// The outline of a canvas's connected graphics as an outliner document (format version 3): a
// note column and the outline column, then one item per outline node with its rich text, the
// graphic's fill colour as the row's background, the graphic's notes, and the children below.
#include "shell/KMExportWriters.h"

#include "Foundation/AttributedString.h"

#include <QStringList>

class KMKytoOutlinerExportFilter : public KMOutlinerWriter {
public:
    KMKytoOutlinerExportFilter();
    static std::shared_ptr<KMKytoOutlinerExportFilter> kytoOutlinerExportFilter();

    // The document of the outline laid over these graphics.
    QByteArray dataForGraphics(const QList<Graphic*>& graphics, KMModel* canvas) override;
    // One top-level item per node, children depth first.
    QByteArray dataForNodes(const QList<Ref<KMOutlineNode>>& nodes) override;

    // The columns every document gets, note column first.
    const QStringList& columns() const { return m_columns; }

private:
    QStringList m_columns;
};
