/*
 * Builds the fixed-size About dialog from twip measures turned into pixels, with coloured labels,
 * two separator lines and two buttons. OK accepts the dialog; the system-information button runs
 * StartSysInfo, which looks the program up in the settings file through GetKeyValue and launches
 * it through startProgram. startProgram goes through a shared, replaceable Starter when one is
 * set, else starts the program detached. The wallpaper is picked anew at each showing and each
 * activation, with m_freshWallpaper keeping the activation that follows a showing from picking a
 * second time.
 */
#include "manager/programAbout.h"

#include "common/MessageBox.h"
#include "common/cInifile.h"
#include "platform/fixeddialog.h"
#include "ui/ModPublicWallpaper.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {
// A function-local static, so the hook is built on first use; it stays empty until setStarter
// fills it.
programAbout::Starter &starter()
{
    static programAbout::Starter s;
    return s;
}

// With a starter set, its answer alone decides; otherwise the program starts detached with no
// arguments, false when it could not be started.
bool startProgram(const QString &program)
{
    if (starter())
        return starter()(program);
    return QProcess::startDetached(program, {});
}

// Fifteen twips to a pixel, truncating: 5925 gives 395, 5774 gives 384.
int px(int twips)
{
    return twips / 15;
}

QRect twipRect(int left, int top, int width, int height)
{
    return {px(left), px(top), px(width), px(height)};
}

// The families after the named one are tried when the named one is not installed.
QFont cjkFont(const QString &family, double points, bool bold)
{
    QFont f;
    f.setFamilies({family, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC"),
                   QStringLiteral("Noto Sans SC")});
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// A label with its back colour given as a COLORREF (red in the low byte).
QLabel *makeLabel(QWidget *parent, const QString &name, const QRect &r, const QFont &font, uint32_t colour,
                  Qt::Alignment align)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(r);
    label->setFont(font);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    // Red comes from the low byte: 0xC0FFC0 gives red 0xC0, green 0xFF, blue 0xC0; 0xFFC0C0 gives
    // red 0xC0, green 0xC0, blue 0xFF.
    p.setColor(QPalette::Window, QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    label->setPalette(p);
    return label;
}

const QString kUnavailable = QStringLiteral("目前无法取得系统信息");
} // namespace

// The hook is shared by every programAbout; an empty function makes startProgram start programs
// itself again.
void programAbout::setStarter(Starter s)
{
    starter() = std::move(s);
}

programAbout::programAbout(const QString &settingsFile, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_settingsFile(settingsFile)
{
    setObjectName(QStringLiteral("programAbout"));
    setWindowTitle(QStringLiteral("About ") + QStringLiteral("ZelvaneManager"));
    // 395 by 276 pixels.
    setFixedSize(px(5925), px(4140));

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setGeometry(twipRect(90, 90, 540, 540));
    QIcon icon = QApplication::windowIcon();
    // Without an application icon a standard style icon fills the picture.
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_FileDialogInfoView);
    picIcon->setPixmap(icon.pixmap(px(540), px(540)));

    lblTitle = makeLabel(this, QStringLiteral("lblTitle"), twipRect(1230, 210, 3375, 480),
                         cjkFont(QStringLiteral("微软雅黑"), 18, true), 0xC0FFC0, Qt::AlignHCenter);
    lblTitle->setText(QStringLiteral("Zelvane书库"));
    lblVersion = makeLabel(this, QStringLiteral("lblVersion"), twipRect(1620, 1050, 2355, 345),
                           cjkFont(QStringLiteral("新宋体"), 14.25, false), 0xFFC0C0, Qt::AlignHCenter);
    lblVersion->setText(QStringLiteral("版本：") + QString::number(ZELVANE_VERSION_MAJOR) + QLatin1Char('.') +
                        QString::number(ZELVANE_VERSION_MINOR));
    LabelDesigner = makeLabel(this, QStringLiteral("LabelDesigner"), twipRect(600, 1680, 4575, 465),
                              cjkFont(QStringLiteral("微软雅黑"), 14.25, true), 0xFFFF80, Qt::AlignHCenter);
    LabelDesigner->setText(QStringLiteral("Zelvane 开发组"));
    lblDescription = makeLabel(this, QStringLiteral("lblDescription"), twipRect(3600, 2280, 1575, 330),
                               cjkFont(QStringLiteral("微软雅黑"), 10.5, false), 0xFF8080, Qt::AlignLeft);
    lblDescription->setText(QStringLiteral("2026年12月"));

    Line1_0 = new QFrame(this);
    Line1_0->setObjectName(QStringLiteral("Line1_0"));
    // At y 183, x 4, 384 pixels wide and two high; the grey line below is at y 190, x 14, 370 wide
    // and one high.
    Line1_0->setGeometry(px(60), px(2760) - 1, px(5820) - px(60), 2);
    Line1_0->setAutoFillBackground(true);
    Line1_0->setStyleSheet(QStringLiteral("background: white;"));
    Line1_1 = new QFrame(this);
    Line1_1->setObjectName(QStringLiteral("Line1_1"));
    Line1_1->setGeometry(px(210), px(2850), px(5774) - px(210), 1);
    Line1_1->setStyleSheet(QStringLiteral("background: #808080;"));

    lblDisclaimer = makeLabel(this, QStringLiteral("lblDisclaimer"), twipRect(150, 3090, 3870, 675),
                              cjkFont(QStringLiteral("微软雅黑"), 10.5, false), 0x80FF80, Qt::AlignLeft);
    lblDisclaimer->setWordWrap(true);
    lblDisclaimer->setText(QStringLiteral("问题与建议请写入程序目录中的日志，随程序一同交给维护者。"));

    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twipRect(4440, 3120, 1260, 345));
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    cmdSysInfo = new QPushButton(QStringLiteral("&S系统信息..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setGeometry(twipRect(4440, 3600, 1245, 345));
    cmdSysInfo->setAutoDefault(false);
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { StartSysInfo(); });

    // Centred on the primary screen's free area; with no screen the window keeps its position.
    if (QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // No minimise, whatever the window manager offers other windows.
    platform::keepFromMinimising(winId());
}

void programAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Enter and Esc reach the box's own buttons from the start.
    cmdOK->setFocus(Qt::ActiveWindowFocusReason);
    // A new random background at every showing and every activation.
    ModPublic::setFormWallpaper(this, 0);
    m_freshWallpaper = true;
}

void programAbout::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Only becoming the active window counts; losing activation changes nothing.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    if (!m_freshWallpaper)
        ModPublic::setFormWallpaper(this, 0);
    // Cleared at every activation, so only the first activation after a showing reuses the
    // showing's picture.
    m_freshWallpaper = false;
}

bool programAbout::GetKeyValue(const QString &keyName, const QString &valueName, QString &value) const
{
    // Cleared first, so every false answer comes with an empty value.
    value.clear();
    // A missing or unnamed settings file answers false without opening it.
    if (m_settingsFile.isEmpty() || !QFileInfo::exists(m_settingsFile))
        return false;
    cInifile ini;
    ini.setPath(m_settingsFile);
    ini.setSection(keyName);
    ini.setKey(valueName);
    value = ini.Value();
    // A value written with its terminating NUL is read without it.
    if (value.endsWith(QChar(0)))
        value.chop(1);
    // An empty value, including one that held only a NUL, counts as absent.
    return !value.isEmpty();
}

void programAbout::StartSysInfo()
{
    // The first key found decides: when PATH is set but its program fails to start, the folder key
    // is not tried.
    try {
        QString path;
        if (GetKeyValue(QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"), QStringLiteral("PATH"), path)) {
            if (startProgram(path))
                return;
        } else if (GetKeyValue(QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"), QStringLiteral("MSINFO"),
                               path)) {
            const QString program = QDir(path).filePath(QStringLiteral("MSINFO32.EXE"));
            // The folder must actually hold the program before a start is tried.
            if (QFileInfo::exists(program) && startProgram(program))
                return;
        }
    } catch (const std::exception &) {
        // An unreadable key is as good as a missing one: the message below says the tool is unavailable.
    }
    // The box is titled in the user's language after the button that asked; the window's own English caption is
    // the one its design gives it.
    MessageBox::show(this, kUnavailable, MessageBox::vbOKOnly, QStringLiteral("系统信息"));
    // A window manager that hands the focus back to the main window rather than to this box (openbox skips a
    // toolbar-type window) would leave Esc and Enter to the main window: the box takes it back itself.
    activateWindow();
    cmdOK->setFocus(Qt::ActiveWindowFocusReason);
}
