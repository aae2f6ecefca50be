#pragma once
// One tooltip window: watches its controls and shows the text of the one the mouse rests on.
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

class TooltipWindow : public QWidget
{
    Q_OBJECT
public:
    TooltipWindow(QWidget *owner, bool balloon);

    bool balloon() const { return m_balloon; }
    void setMaxTipWidth(int width) { m_maxWidth = width; }
    void setInitialDelay(int ms);
    void setAutoPopDelay(int ms) { m_autoPop = ms; }
    void setTipTextColor(const QColor &c);
    void setTipBkColor(const QColor &c);
    // Adds or replaces the tool; centred places the tip centred below the control.
    void addTool(QWidget *control, const QString &text, bool centred);
    int toolCount() const { return int(m_tools.size()); }
    QString textOf(QWidget *control) const;
    // The label that shows the tip (tests read it).
    QLabel *tipLabel() const { return m_label; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Tool
    {
        QString text;
        bool centred = false;
    };
    void popUp();
    void applyColours();

    bool m_balloon;
    int m_maxWidth = -1;
    int m_autoPop = 5000;
    QColor m_text = Qt::black;
    QColor m_back = QColor(255, 255, 225);
    QHash<QWidget *, Tool> m_tools;
    QPointer<QWidget> m_hover;
    QPointer<QWidget> m_pointerIn; // the control the pointer is over, between its enter and leave
    QLabel *m_label;
    QTimer *m_showTimer;
    QTimer *m_hideTimer;
};
