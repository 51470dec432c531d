#include "window/widget_factory.h"

#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSvgRenderer>
#include <QTimer>
#include <utility>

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

namespace {

void drawPicture(QLabel *picture, const QString &resource) {
    const int w = picture->width();
    const int h = picture->height();
    QSvgRenderer renderer(resource);
    const qreal ratio = picture->devicePixelRatioF();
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
}

// Draws its picture when it is first shown; with the window, once the window's first frame is out.
class SvgPicture : public QLabel {
public:
    SvgPicture(QWidget *parent, QString resource, bool visibleAtStart)
        : QLabel(parent), resource_(std::move(resource)), visibleAtStart_(visibleAtStart) {}

    // Draws the picture now, unless it is drawn already.
    void drawPending() {
        if (!resource_.isEmpty()) {
            drawPicture(this, std::exchange(resource_, QString()));
        }
        visibleAtStart_ = false;
    }

protected:
    void showEvent(QShowEvent *event) override {
        QLabel::showEvent(event);
        if (!visibleAtStart_) {
            drawPending();
        }
    }
    void paintEvent(QPaintEvent *event) override {
        QLabel::paintEvent(event);
        if (std::exchange(visibleAtStart_, false)) {
            // This paint is part of the window's first frame: the picture follows once the frame is out.
            QTimer::singleShot(0, this, [this] { drawPending(); });
        }
    }

private:
    QString resource_;
    bool visibleAtStart_;
};

}  // namespace

QLabel *makePicture(QWidget *parent, const char *name, const QString &resource, int x, int y, int w, int h) {
    QLabel *picture = place(new SvgPicture(parent, resource, true), name, x, y, w, h);
    picture->setAttribute(Qt::WA_TranslucentBackground);
    return picture;
}

QLabel *makeHiddenPicture(QWidget *parent, const char *name, const QString &resource, int x, int y, int w, int h) {
    QLabel *picture = place(new SvgPicture(parent, resource, false), name, x, y, w, h);
    picture->setAttribute(Qt::WA_TranslucentBackground);
    picture->setVisible(false);
    return picture;
}

namespace {

// Draws the pictures it is given one by one, one in each pass of the event loop, so that input waits for one
// picture at most; it goes when all are drawn.
class PictureQueue : public QObject {
public:
    PictureQueue(QObject *parent, QList<QPointer<SvgPicture>> pictures)
        : QObject(parent), pending_(std::move(pictures)) {
        QTimer::singleShot(0, this, [this] { drawNext(); });
    }

private:
    void drawNext() {
        while (!pending_.isEmpty()) {
            const QPointer<SvgPicture> picture = pending_.takeFirst();
            if (picture) {
                picture->drawPending();
                break;
            }
        }
        if (pending_.isEmpty()) {
            deleteLater();
        } else {
            QTimer::singleShot(0, this, [this] { drawNext(); });
        }
    }

    QList<QPointer<SvgPicture>> pending_;
};

QList<QPointer<SvgPicture>> picturesUnder(QWidget *root) {
    QList<QPointer<SvgPicture>> pictures;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (auto *picture = dynamic_cast<SvgPicture *>(label)) {
            pictures << picture;
        }
    }
    return pictures;
}

}  // namespace

void drawPicturesWhenIdle(QWidget *root) {
    new PictureQueue(root, picturesUnder(root));
}

void drawShownPictures(QWidget *root) {
    for (const QPointer<SvgPicture> &picture : picturesUnder(root)) {
        if (picture->isVisibleTo(root)) {
            picture->drawPending();
        }
    }
}
