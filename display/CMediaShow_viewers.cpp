// Creating, switching, laying out, stopping and removing the viewers; keys and splitter drops.
#include "display/CMediaShow.h"

#include "common/MessageBox.h"
#include "display/FramerControl.h"
#include "display/MediaViewer.h"
#include "display/PictureBox.h"
#include "display/TextView.h"
#include "display/VirtualKeys.h"
#include "display/WebViewer.h"
#include "platform/pump.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QPdfDocument>
#include <QPdfView>
#include <QStyle>
#include <QTextEdit>

#include <cmath>

namespace {
// Instance numbers up to this one report a missing viewer in a message box; larger ones through showMsg.
constexpr int16_t kLastBoxInstance = 9;

bool isSplitter(const QObject *o)
{
    return o && o->property("Tag").toString() == QLatin1String("splitter");
}
} // namespace

void CMediaShow::reportMissing(const QString &firstLine, const QString &secondLine)
{
    if (m_ctlNameID <= kLastBoxInstance)
        MessageBox::show(m_host, firstLine + QStringLiteral("\r\n") + secondLine, MessageBox::vbOKOnly, QString());
    else
        raiseMsg(firstLine + QLatin1Char(' ') + secondLine);
}

void CMediaShow::watch(QWidget *control)
{
    control->installEventFilter(this);
}

void CMediaShow::initCls()
{
    if (!m_host || m_picture3)
        return;
    const QString n = QString::number(m_ctlNameID);

    m_picture3 = new QWidget(m_host);
    m_picture3->setObjectName(QStringLiteral("Picture3") + n);
    m_picture3->setAutoFillBackground(true);
    QPalette pal = m_picture3->palette();
    pal.setColor(QPalette::Window, Qt::black);
    m_picture3->setPalette(pal);
    m_picture3->setAcceptDrops(true);
    watch(m_picture3);

    m_picture1 = new PictureBox(m_picture3);
    m_picture1->setObjectName(QStringLiteral("picture1") + n);
    m_picture1->setAcceptDrops(true);
    watch(m_picture1);

    if (m_rtextbox) {
        m_rt1 = m_rtextbox;
        m_rt1->setParent(m_picture3);
        watch(m_rt1);
    }

    initPDF();
    // The sound-and-video players wait for the first content of their kind (ensureMediaPlayers).
    initWeb();
    initDSO();
    // Flash has no player here: its files open with the desktop's program, which is by design and not
    // reported as something missing.
    m_flashOK = false;

    if (m_webOK)
        m_webBrowser1->navigate(QStringLiteral("about:blank"));

    // The Flash player's place in the list stays empty; the two media players take theirs when they are made.
    m_ctlList = {QPointer<QWidget>(m_webBrowser1.data()),
                 QPointer<QWidget>(m_framerControl1.data()),
                 QPointer<QWidget>(),
                 QPointer<QWidget>(m_picture1.data()),
                 QPointer<QWidget>(m_acroPDF1.data()),
                 QPointer<QWidget>(m_wmp1.data()),
                 QPointer<QWidget>(m_rmBrowser1.data()),
                 QPointer<QWidget>(m_rt1.data())};
    m_ctlCount = 8;
    setCtlOff(nullptr);
    m_picture3->hide();
}

void CMediaShow::initPDF()
{
    m_acroPDF1 = new QPdfView(m_picture3);
    m_acroPDF1->setObjectName(QStringLiteral("pdf1") + QString::number(m_ctlNameID));
    m_pdfObj = new QPdfDocument(m_acroPDF1);
    m_acroPDF1->setDocument(m_pdfObj);
    m_acroPDF1->setPageMode(QPdfView::PageMode::MultiPage);
    m_acroPDF1->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_acroPDF1->setAcceptDrops(true);
    watch(m_acroPDF1);
    m_pdfOK = true;
}

void CMediaShow::initWMP()
{
    if (!MediaViewer::backEndInstalled()) {
        m_wmpOK = false;
        reportMissing(QStringLiteral("WMP-OCX 没找到!"),
                      QStringLiteral("需要安装 Microsoft Media Player 控件, 浏览器才能浏览wmp类型书籍!"));
        return;
    }
    m_wmp1 = new MediaViewer(m_picture3);
    // A back end that loads but cannot play leaves the player idle: its kinds go to the desktop.
    m_wmpOK = m_wmp1->isAvailable();
    if (!m_wmpOK) {
        delete m_wmp1.data();
        reportMissing(QStringLiteral("WMP-OCX 没找到!"),
                      QStringLiteral("需要安装 Microsoft Media Player 控件, 浏览器才能浏览wmp类型书籍!"));
        return;
    }
    m_wmp1->setObjectName(QStringLiteral("WMP1") + QString::number(m_ctlNameID));
    m_wmp1->setAcceptDrops(true);
    m_wmp1->hide();
    watch(m_wmp1);
    // The player says it in its pane too; the status bar hears it as for the other player.
    connect(m_wmp1, &MediaViewer::playError, this, [this](const QString &description) { raiseMsg(description); });
}

void CMediaShow::initWeb()
{
    m_webBrowser1 = new WebViewer(m_picture3);
    m_webBrowser1->setObjectName(QStringLiteral("Web1") + QString::number(m_ctlNameID));
    m_webBrowser1->setAcceptDrops(true);
    watch(m_webBrowser1);
    m_webOK = true;
}

void CMediaShow::initRM()
{
    if (!MediaViewer::backEndInstalled()) {
        m_rmOK = false;
        reportMissing(QStringLiteral("rmBrowserx-OCX 没找到!"),
                      QStringLiteral("需要安装 realPlayer 控件, 浏览器才能浏览rm类型书籍!"));
        return;
    }
    m_rmBrowser1 = new MediaViewer(m_picture3);
    m_rmOK = m_rmBrowser1->isAvailable();
    if (!m_rmOK) {
        delete m_rmBrowser1.data();
        reportMissing(QStringLiteral("rmBrowserx-OCX 没找到!"),
                      QStringLiteral("需要安装 realPlayer 控件, 浏览器才能浏览rm类型书籍!"));
        return;
    }
    m_rmBrowser1->setObjectName(QStringLiteral("RealAudio1") + QString::number(m_ctlNameID));
    m_rmBrowser1->setAcceptDrops(true);
    m_rmBrowser1->hide();
    watch(m_rmBrowser1);
    connect(m_rmBrowser1, &MediaViewer::playError, this,
            [this](const QString &description) { raiseMsg(QStringLiteral("rmBrowserx: ") + description); });
}

void CMediaShow::ensureMediaPlayers()
{
    if (m_mediaTried || !m_picture3)
        return;
    m_mediaTried = true;
    initWMP();
    initRM();
    // Their places in the list were kept for them.
    if (m_ctlList.size() > 6) {
        m_ctlList[5] = m_wmp1.data();
        m_ctlList[6] = m_rmBrowser1.data();
    }
    moveToArea(m_wmp1);
    moveToArea(m_rmBrowser1);
}

bool CMediaShow::wmpOK() const
{
    return m_mediaTried ? m_wmpOK : m_picture3 && MediaViewer::backEndInstalled();
}

bool CMediaShow::rmOK() const
{
    return m_mediaTried ? m_rmOK : m_picture3 && MediaViewer::backEndInstalled();
}

void CMediaShow::initDSO()
{
    m_framerControl1 = new FramerControl(m_picture3);
    m_framerControl1->setObjectName(QStringLiteral("FramerControl1") + QString::number(m_ctlNameID));
    m_framerControl1->setAcceptDrops(true);
    watch(m_framerControl1);
    m_dsoOK = docIsAvailable();
}

bool CMediaShow::docIsAvailable()
{
    return true;
}

void CMediaShow::stopVoice()
{
    // Stopped, not closed: the pane keeps its file, so 播放 plays it again, and keeps what it said of it (no sound
    // device, with the desktop's program) when the window is left and taken up again.
    if (m_wmpOK && m_wmp1)
        m_wmp1->stop();
    if (m_rmOK && m_rmBrowser1)
        m_rmBrowser1->stop();
}

void CMediaShow::setCtlOff(QWidget *showobj)
{
    m_currentControl = showobj;
    if (!showobj)
        m_shownID = 0;
    // The framer never shows a document itself: the desktop's program does.
    if (showobj && showobj == m_framerControl1 && m_docShow)
        return;
    if (m_framerControl1)
        m_framerControl1->hide();
    m_docShow = false;

    if (showobj && showobj != m_framerControl1 && showobj->isVisible()) {
        showobj->raise();
        return;
    }

    // Only a document that was open lets the window repaint here: with nothing to close, repainting now would
    // show the empty container between the old pane and the new one.
    if (m_pdfOK && m_acroPDF1 && m_pdfObj && m_pdfObj->status() != QPdfDocument::Status::Null) {
        m_pdfObj->close();
        platform::paintPending();
    }
    if (m_wmpOK && m_wmp1)
        m_wmp1->close();
    if (m_webOK && m_webBrowser1)
        m_webBrowser1->navigate(QStringLiteral("about:blank"));
    if (m_rmOK && m_rmBrowser1)
        m_rmBrowser1->stop();

    for (const QPointer<QWidget> &c : std::as_const(m_ctlList)) {
        if (c && c != showobj)
            c->hide();
    }
    if (showobj && showobj != m_framerControl1) {
        showobj->show();
        showobj->raise();
    }
}

void CMediaShow::forgetShown()
{
    setCtlOff(nullptr);
    if (auto *text = qobject_cast<TextView *>(m_rt1.data()))
        text->setWholeText(QString());
    else if (m_rt1)
        m_rt1->clear();
    if (m_picture1)
        m_picture1->setPicture(QPixmap());
}

void CMediaShow::setRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    m_x = x;
    m_y = y;
    m_w = w;
    m_h = h;
    resizeAll();
}

void CMediaShow::resizeAll()
{
    if (!m_picture3)
        return;
    // The container reaches under the host's scroll-bar column for the main window's instances.
    const int scrollBar = m_picture3->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int width = m_ctlNameID < 10 ? m_w + scrollBar - 4 : m_w - 1;
    m_picture3->setGeometry(m_x, m_y, qMax(0, width), qMax(0, m_h));
    for (const QPointer<QWidget> &c : std::as_const(m_ctlList)) {
        if (c)
            c->setGeometry(0, 0, qMax(0, m_w), qMax(0, m_h));
    }
    if (m_framerControl1)
        m_framerControl1->hide();
}

void CMediaShow::moveToArea(QWidget *control)
{
    if (control)
        control->setGeometry(0, 0, qMax(0, m_w), qMax(0, m_h));
}

void CMediaShow::removePlayers()
{
    if (m_picture3)
        m_picture3->hide();
    // The document belongs to its view: when the host took the view with it, the document is gone too.
    if (m_acroPDF1 && m_pdfObj) {
        m_pdfObj->close();
        platform::paintPending();
    }
    // Deleting a player stops it; the host's text box is not ours and stays in the container.
    delete m_acroPDF1.data();
    m_pdfObj = nullptr;
    delete m_wmp1.data();
    delete m_webBrowser1.data();
    delete m_rmBrowser1.data();
    delete m_framerControl1.data();
    m_pdfOK = m_wmpOK = m_webOK = m_rmOK = m_dsoOK = false;
}

void CMediaShow::dropOnContent(QWidget *source, QWidget *target, int x)
{
    if (!isSplitter(source) || !m_picture3 || !target)
        return;
    const QPoint inContainer = target == m_picture3 ? QPoint(x, 0) : target->mapTo(m_picture3, QPoint(x, 0));
    const double hostX = inContainer.x() + m_picture3->x();
    int32_t sz = static_cast<int32_t>(std::lrint(hostX - (m_oldxx + source->x())));
    bool handled = false;
    emit resize(hwnd(), sz, handled);
}

bool CMediaShow::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        // A key that the text box or the picture box passed on to the container was reported there already,
        // and keys of the players never reach the host.
        const bool own = w == m_picture1 || (m_rt1 && w == m_rt1) || (w == m_picture3 && w->hasFocus());
        if (own) {
            auto *ke = static_cast<QKeyEvent *>(event);
            bool handled = false;
            emit keyDown(hwnd(), VirtualKeys::virtualKeyOf(ke), VirtualKeys::shiftStateOf(ke->modifiers()), handled);
        }
        break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *de = static_cast<QDropEvent *>(event);
        if (isSplitter(de->source())) {
            de->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto *de = static_cast<QDropEvent *>(event);
        if (isSplitter(de->source())) {
            dropOnContent(qobject_cast<QWidget *>(de->source()), w, qRound(de->position().x()));
            de->acceptProposedAction();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
