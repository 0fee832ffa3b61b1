#pragma once
// The program's widget style: the platform's own, with the few standard icons that Qt would read
// from image files drawn here instead. Reading the first such file makes Qt load every image
// format plug-in on the machine to identify it, which cost a new window tens of milliseconds for
// the chevron of a toolbar's overflow button alone.
#include <QProxyStyle>

class ApplicationStyle : public QProxyStyle {
public:
    ApplicationStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
