#pragma once

#include <QObject>
#include <QRectF>
#include <QTextObjectInterface>

#include "certificate/certificate_content.h"

class QPainter;

// The error diagram of a certificate: each phase's deviations against the nominal pressures, each with an error
// bar of ±U, and the permissible error as limit lines over the gauge's range, with axes, units and a legend. Drawn
// with lines, paths and text only, so that a PDF keeps it as vector graphics. Sizes follow the painter's device
// (its dots per inch), so the same call serves any resolution.
void paintErrorDiagram(QPainter &painter, const QRectF &area, const CertificateContent &content);

// The diagram as an object inside a QTextDocument, so that it flows with the text and moves to the next page as a
// whole: register it on the document's layout for `objectType`, then insert QChar::ObjectReplacementCharacter with
// a QTextCharFormat of that object type. It takes the document's full text width.
class ErrorDiagramObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int objectType = QTextFormat::UserObject + 1;

    ErrorDiagramObject(CertificateContent content, QObject *parent);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    CertificateContent content_;
};
