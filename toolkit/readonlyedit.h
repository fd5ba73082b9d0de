#pragma once

#include <QBasicTimer>
#include <QLineEdit>

namespace vandrelle {

// The read-only edit box: it takes the focus, shows a blinking caret that the arrow,
// Home and End keys move, and its text can be selected and copied, but nothing typed,
// pasted, cut or dropped changes it. White inside a classic two-pixel sunken frame.
class ReadOnlyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ReadOnlyEdit(QWidget* parent = nullptr);
    ReadOnlyEdit(const QString& text, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void init();
    void restartCaret();

    QBasicTimer m_blink;
    bool m_caretOn = false;
};

} // namespace vandrelle
