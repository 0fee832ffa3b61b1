#pragma once
// A toolbar item of the windows with toolbars: known by its identifier, with a label, a palette
// label and a tool tip, showing either an image (plain or tinted to the toolbar's text colour, as
// monochrome template artwork wants) or a view of its own such as a search field, within the
// sizes it is given.
#include <QSize>
#include <QString>
#include <QWidgetAction>

class Bundle;
class QIcon;
class QImage;

class KAToolbarItem : public QWidgetAction {
    Q_OBJECT
public:
    explicit KAToolbarItem(const QString& itemIdentifier, QObject* parent = nullptr);

    const QString& itemIdentifier() const { return m_itemIdentifier; }
    QString label() const { return text(); }
    void setLabel(const QString& label) { setText(label); }
    // The name shown where the user arranges the toolbar; the label when none was given.
    QString paletteLabel() const { return m_paletteLabel.isEmpty() ? label() : m_paletteLabel; }
    void setPaletteLabel(const QString& label) { m_paletteLabel = label; }

    // The item's own view, shown in place of a button; the item owns it from here on.
    void setView(QWidget* view);
    QWidget* view() const { return defaultWidget(); }
    // Bounds of the view's size (points); an empty size leaves that bound free.
    void setMinSize(const QSize& size);
    void setMaxSize(const QSize& size);

    // Shows the bundle's image resource imageName (PNG) drawn in the toolbar's text colour, its
    // alpha kept; false (the image unchanged) when the bundle has no such image.
    bool setUsesTintedImage(const QString& imageName, const Bundle& bundle);
    bool usesTintedImage() const { return m_tinted; }
    // The template tinted with colour: every pixel takes the colour, scaled by its own alpha.
    static QImage tintedImage(const QImage& image, const QColor& colour);

private:
    QString m_itemIdentifier;
    QString m_paletteLabel;
    bool m_tinted = false;
};
