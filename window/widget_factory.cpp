#include "window/widget_factory.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h) {
    return place(new QLabel(text, parent), name, x, y, w, h);
}

QLabel *makePanel(QWidget *parent, const char *name, const QString &caption, int x, int y, int w, int h) {
    QLabel *panel = place(new QLabel(parent), name, x, y, w, h);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setIndent(3);
    panel->setAccessibleDescription(caption);
    panel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return panel;
}

QLineEdit *makeEdit(QWidget *parent, const char *name, const QString &caption, const QString &text, int x, int y, int w,
                    int h) {
    QLineEdit *edit = place(new QLineEdit(text, parent), name, x, y, w, h);
    edit->setAccessibleDescription(caption);
    return edit;
}

QLabel *makePicture(QWidget *parent, const char *name, const QString &resource, int x, int y, int w, int h) {
    QLabel *picture = place(new QLabel(parent), name, x, y, w, h);
    QSvgRenderer renderer(resource);
    const qreal ratio = parent->devicePixelRatioF();
    QPixmap pixmap(QSize(w, h) * ratio);
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
        QSizeF size = renderer.defaultSize();
        size.scale(QSizeF(w, h) * ratio, Qt::KeepAspectRatio);
        QPainter painter(&pixmap);
        const QPointF corner((w * ratio - size.width()) / 2, (h * ratio - size.height()) / 2);
        renderer.render(&painter, QRectF(corner, size));
    }
    pixmap.setDevicePixelRatio(ratio);
    picture->setPixmap(pixmap);
    picture->setAttribute(Qt::WA_TranslucentBackground);
    return picture;
}
