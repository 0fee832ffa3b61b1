#pragma once
// The divider in the row of tool buttons: not a drawing tool but the cell that shows or hides the
// tools behind it. It answers only what the button row asks of every tool; its arrow points the
// way the row would move on a click.
#include "tools/KMTool.h"

class KMDividerTool : public KMTool {
public:
    bool isReadOnly() const override { return false; }
    QString label() const override { return QStringLiteral("Divider"); }
    QString localizedLabel() const override;
    QString toolTip() const override;
    quint32 toolMask() const override { return 0x2000; }
    // "DividerArrowLeft" while the tools behind it show, "DividerArrowRight" otherwise.
    QImage image() override;
    bool isDivider() const override { return true; }
};
