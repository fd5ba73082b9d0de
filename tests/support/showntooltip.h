#pragma once

#include <QString>
#include <QTextDocument>

// What a tooltip shows of its text: the markup rendered when the text looks like
// markup, as Qt's tooltip decides, and else the text as it stands.
inline QString shownToolTip(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}
