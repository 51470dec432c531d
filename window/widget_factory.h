#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

// Small helpers that give each control its design name, place and caption.
template <class W>
W *place(W *widget, const char *name, int x, int y, int w, int h) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h = 18);
// A sunken text panel whose caption is its accessible description.
QLabel *makePanel(QWidget *parent, const char *name, const QString &caption, int x, int y, int w, int h = 20);
QLineEdit *makeEdit(QWidget *parent, const char *name, const QString &caption, const QString &text, int x, int y, int w,
                    int h = 22);
// A picture drawn from an SVG resource, scaled proportionally, on a transparent background. It is drawn when
// first shown, and a picture shown with the window is drawn just after the window's first frame: drawing SVG is
// slow, and nothing of it should delay the first frame.
QLabel *makePicture(QWidget *parent, const char *name, const QString &resource, int x, int y, int w, int h);
// The same, hidden at first.
QLabel *makeHiddenPicture(QWidget *parent, const char *name, const QString &resource, int x, int y, int w, int h);
// Draws the pictures under root that are not drawn yet, one in each pass of the event loop from now on: once
// the window is up, so that none is drawn in the middle of a command's exchanges.
void drawPicturesWhenIdle(QWidget *root);
// Draws now the pictures under root that are shown and not drawn yet, for a grab of a window that has not
// run its event loop since it was shown.
void drawShownPictures(QWidget *root);
