/*
 * Shows one file over a maximised dialog through a CMediaShow display object, with a one-panel
 * status bar underneath. The constructor builds the text box, the status bar and the display
 * object, wires the display's messages and keys to this window, and installs an application-wide
 * key filter. Each resize lays everything out again, and each activation lays out and shows the
 * stored file and format. A closing key sets m_closing, which stops later activations from
 * redisplaying until the window is shown again.
 */
#include "display/FormMedia.h"
#include "common/SettingKeys.h"

#include "common/gui/UserText.h"
#include "display/CMediaShow.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/Moddrawback.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTextEdit>

namespace {
// Virtual-key numbers that isClosingKey compares with; eventFilter maps only Qt's Escape and Q
// keys onto them.
constexpr int kVkEscape = 27;
constexpr int kVkQ = 81;
// Wallpaper slot consulted when the status bar's message is painted.
constexpr int kStatusBarSlot = 9;

// Packs red into the low byte, then green and blue, e.g. QColor(255, 128, 0) gives 0x0080FF.
uint32_t colorRefOf(const QColor &c)
{
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}
} // namespace

FormMedia::FormMedia(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormMedia"));
    setWindowTitle(QStringLiteral("全窗口浏览"));
    // A fixed frame with no minimise or maximise button, opened maximised.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowState(Qt::WindowMaximized);
    setSizeGripEnabled(false);
    QFont f(QStringLiteral("微软雅黑"));
    f.setPointSizeF(10.5);
    setFont(f);

    m_rt1 = new TextView(this);
    m_rt1->setObjectName(QStringLiteral("rt1"));
    m_rt1->setAcceptRichText(false);

    m_statusBar1 = new QStatusBar(this);
    m_statusBar1->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar1->setSizeGripEnabled(false);
    auto *panel = UserText::plain(new QLabel(m_statusBar1));
    panel->setObjectName(QStringLiteral("panel1"));
    m_statusBar1->addWidget(panel, 1);

    m_cmedia = new CMediaShow(this);
    m_cmedia->setForms(this);
    m_cmedia->setMenuShow(true);
    m_cmedia->setRtextbox(m_rt1);
    // Instance 11 is above the message-box limit, so a missing viewer is reported through showMsg
    // into the status bar; resizeAll also gives it width m_w - 1 without the scroll-bar allowance.
    m_cmedia->setCtlNameID(11);
    // Connected before initCls, so anything it reports already reaches these handlers.
    connect(m_cmedia, &CMediaShow::showMsg, this, &FormMedia::cmedia_showMsg);
    connect(m_cmedia, &CMediaShow::keyDown, this, &FormMedia::cmedia_keyDown);
    m_cmedia->initCls();
    m_cmedia->setCtlOff(nullptr);
    m_cmedia->setDocEditable(false);

    QFont statusFont = m_statusBar1->font();
    ModPublic::applyFontRecord(statusFont, Settings::program().font(settings::keys::statusFont));
    // An empty family means no usable font record; the bar keeps its default font.
    if (!statusFont.family().isEmpty())
        m_statusBar1->setFont(statusFont);

    // The window sees every key before its controls do.
    qApp->installEventFilter(this);
}

FormMedia::~FormMedia()
{
    // The filter is removed first, so no key reaches this object while the display object is being
    // deleted.
    qApp->removeEventFilter(this);
    delete m_cmedia;
    m_cmedia = nullptr;
}

void FormMedia::layoutDisplay()
{
    // At least the font height plus 8, e.g. 17 gives 25, unless the size hint is taller.
    const int statusHeight = qMax(m_statusBar1->sizeHint().height(), m_statusBar1->fontMetrics().height() + 8);
    m_statusBar1->setFixedHeight(statusHeight);
    m_statusBar1->setGeometry(0, height() - statusHeight, width(), statusHeight);
    // Panel 1 is as wide as the window.
    if (auto *panel = m_statusBar1->findChild<QLabel *>(QStringLiteral("panel1"))) {
        panel->setMinimumWidth(qMax(0, width() - 8));
        panel->setMinimumHeight(qMax(0, statusHeight - 4));
        // Sized now, not at the next layout pass: a message may be drawn into it before that.
        panel->setGeometry(2, 2, qMax(0, width() - 8), qMax(0, statusHeight - 4));
    }
    // The message is a picture of the panel's size: drawn again for the new size.
    if (!m_statusText.isEmpty())
        paintStatus(m_statusText);
    if (m_cmedia)
        m_cmedia->setRect(0, 0, width(), height() - statusHeight);
}

void FormMedia::showContent()
{
    layoutDisplay();
    // With no file set, only the layout and wallpaper are refreshed.
    if (!m_showFileName.isEmpty() && m_cmedia)
        m_cmedia->showfile(m_showFileName, m_showFileGS, QString());
    ModPublic::setFormWallpaper(this, 0);
}

void FormMedia::showEvent(QShowEvent *event)
{
    // Reset here so a window shown again after a closing key redisplays on activation and reacts
    // to keys.
    m_closing = false;
    QDialog::showEvent(event);
}

void FormMedia::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutDisplay();
}

void FormMedia::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Every activation shows the file again, except after a closing key has started the close.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_closing)
        showContent();
}

bool FormMedia::isClosingKey(int keyCode, int shift)
{
    // Shift bits are 1 Shift, 2 Ctrl, 4 Alt: Esc closes with any of them, Q only with at least
    // one.
    return keyCode == kVkEscape || (keyCode == kVkQ && shift != 0);
}

bool FormMedia::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && !m_closing) {
        auto *w = qobject_cast<QWidget *>(watched);
        // The filter sees the whole application's keys; only those aimed at this dialog or its
        // children count.
        if (w && (w == this || isAncestorOf(w))) {
            auto *ke = static_cast<QKeyEvent *>(event);
            // Any other key becomes 0, which never closes.
            const int code = ke->key() == Qt::Key_Escape ? kVkEscape : ke->key() == Qt::Key_Q ? kVkQ : 0;
            int shift = 0;
            if (ke->modifiers() & Qt::ShiftModifier)
                shift |= 1;
            if (ke->modifiers() & Qt::ControlModifier)
                shift |= 2;
            if (ke->modifiers() & Qt::AltModifier)
                shift |= 4;
            if (isClosingKey(code, shift)) {
                m_closing = true;
                close();
                // Consuming the key keeps it from reaching the control after the window starts
                // closing.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FormMedia::cmedia_keyDown(qintptr hwnd, int16_t KeyCode, int16_t Shift, bool &handled)
{
    // Only this window's own display object counts, and every key from it is marked as handled.
    if (!m_cmedia || hwnd != m_cmedia->hwnd())
        return;
    handled = true;
    if (isClosingKey(KeyCode, Shift) && !m_closing) {
        m_closing = true;
        close();
    }
}

void FormMedia::cmedia_showMsg(qintptr hwnd, const QString &sMsg, bool &handled)
{
    if (!m_cmedia || hwnd != m_cmedia->hwnd())
        return;
    // Kept so layoutDisplay can repaint the message at a new panel size.
    m_statusText = sMsg;
    paintStatus(sMsg);
    handled = true;
}

void FormMedia::paintStatus(const QString &sMsg)
{
    // A status font without a colour of its own writes in the window's text colour.
    const uint32_t back = ModPublic::colourRef(settings::keys::statusBack);
    const int32_t fontColour = Settings::program().font(settings::keys::statusFont).Color;
    const uint32_t fore = fontColour == -999 ? colorRefOf(QApplication::palette().windowText().color())
                                             : static_cast<uint32_t>(fontColour);
    const ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(kStatusBarSlot);
    // A nonzero useWallpaper draws the message over that slot's wallpaper instead of a plain
    // background.
    if (slot && slot->useWallpaper != 0)
        Moddrawback::drawPanelTextOnWallpaper(m_statusBar1, 1, sMsg, back, fore, 3, slot->wallpaperId);
    else
        Moddrawback::drawPanelText(m_statusBar1, 1, sMsg, back, fore, 3);
}
