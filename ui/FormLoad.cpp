/*
 * Builds a frameless splash window, sized from twips, on a pale yellow background and centred on
 * the primary screen. A timer refreshes a clock label every 100 ms.
 */
#include "ui/FormLoad.h"

#include "ui/ModPublicWallpaper.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTime>
#include <QTimer>

namespace {
// Sizes are laid out in twips, 15 to a pixel.
constexpr int px(int twips)
{
    // Integer division drops the remainder: 5355 twips give 357 pixels and 2265 give 151.
    return twips / 15;
}

QFont yaheiFont(double points)
{
    QFont f;
    // The families are tried in order, so the first one installed is used.
    f.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                   QStringLiteral("Noto Sans SC")});
    f.setPointSizeF(points);
    return f;
}
} // namespace

FormLoad::FormLoad(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FormLoad"));
    setFixedSize(px(5355), px(2265));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xC0));
    setPalette(pal);
    setAutoFillBackground(true);

    Label1 = new QLabel(QStringLiteral("正在载入数据.....请稍候！"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(yaheiFont(14.25));
    Label1->setGeometry(px(750), px(480), px(3705), px(465));

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setFont(yaheiFont(12));
    Label2->setGeometry(px(1140), px(1290), px(2775), px(405));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &FormLoad::tick);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    Timer1->start();
    // Called once at once, so the clock shows before the first timeout 100 ms later.
    tick();
    ModPublic::setFormWallpaper(this, 0);
}

void FormLoad::tick()
{
    // The tick runs only while the starting program lets events through, which is also what repaints us.
    Label2->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}
