#pragma once
// The splash window shown while a program starts: a fixed message and a running clock on a random tile.
#include <QWidget>

class QLabel;
class QTimer;

class FormLoad : public QWidget
{
    Q_OBJECT
public:
    explicit FormLoad(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr; // "正在载入数据.....请稍候！"
    QLabel *Label2 = nullptr; // the time, HH:MM:SS
    QTimer *Timer1 = nullptr; // 100 ms

private:
    void tick();
};
