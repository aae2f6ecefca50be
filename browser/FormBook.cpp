#include "browser/FormBook.h"

#include "browser/FormZelvaneBrowser.h"
#include "browser/Modtree2_backpic.h"
#include "common/gui/UserText.h"

#include "common/clsFilePath.h"
#include "display/Mod解释.h"
#include "ui/CommandTimer.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModPublic_passwords.h"
#include "ui/Modtooltip.h"
#include "ui/Modtree3_dialogs.h"
#include "ui/SettingsSections.h"

#include "common/Settings.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <utility>

namespace {
// The end-of-text pause, and the pause per speed step.
constexpr int kEndPauseMs = 2000;
constexpr int kStepMsPerSleep = 3;
enum Pending { None = 0, Step = 1, EndPause = 2 };

bool isBuiltInSource(const QString &source)
{
    const QString word = source.trimmed().toLower();
    return word == QLatin1String("rand") || word == QLatin1String("any");
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, const char *colour = nullptr)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->resize(65, 25);
    if (colour) {
        QPalette pal = b->palette();
        pal.setColor(QPalette::Button, QColor(QString::fromLatin1(colour)));
        b->setPalette(pal);
        b->setAutoFillBackground(true);
    }
    return b;
}
} // namespace

FormBook::FormBook(FormZelvaneBrowser *mainWindow)
    // A tool window of the main window: off the task bar, above the main window, not modal.
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint), m_main(mainWindow)
{
    setObjectName(QStringLiteral("FormBook"));
    setWindowTitle(QStringLiteral("全屏阅读"));
    setFocusPolicy(Qt::ClickFocus);

    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAutoFillBackground(true);
    QPalette black = Picture1->palette();
    black.setColor(QPalette::Window, Qt::black);
    Picture1->setPalette(black);

    rt1 = new TextView(Picture1);
    rt1->setObjectName(QStringLiteral("rt1"));
    rt1->setWindowing(kWindow, kMargin, kSnap);
    rt1->setReadOnly(true);
    rt1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    rt1->setFrameShape(QFrame::NoFrame);
    rt1->setUndoRedoEnabled(false);
    rt1->installEventFilter(this);
    rt1->viewport()->installEventFilter(this);

    Label1 = UserText::plain(new QLabel(this));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAutoFillBackground(true);
    QPalette title = Label1->palette();
    title.setColor(QPalette::Window, QColor(192, 192, 192));
    title.setColor(QPalette::WindowText, Qt::blue);
    Label1->setPalette(title);
    QFont titleFont = Label1->font();
    titleFont.setPointSize(12);
    Label1->setFont(titleFont);

    Command2 = button(this, "Command2", QStringLiteral("字体"));
    Command3 = button(this, "Command3", QStringLiteral("颜色"));
    Command1 = button(this, "Command1", QStringLiteral("滚动"), "cyan");
    Command5 = button(this, "Command5", QString());
    Command5->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    Command5->resize(36, 25);
    Command6 = button(this, "Command6", QString());
    Command6->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    Command6->resize(36, 25);
    cmdOK = button(this, "cmdOK", QStringLiteral("退出"), "cyan");
    Command1->installEventFilter(this);

    Frame1 = new QGroupBox(QStringLiteral("解释"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Text2 = new QTextEdit(Frame1);
    Text2->setObjectName(QStringLiteral("Text2"));
    Frame1->hide();

    VScroll1 = new QScrollBar(Qt::Vertical, this);
    VScroll1->setObjectName(QStringLiteral("VScroll1"));
    VScroll1->hide();
    VScroll1->setEnabled(false);
    connect(VScroll1, &QScrollBar::valueChanged, this, [this](int v) {
        if (v > m_lastVScroll)
            ScrollDown();
        else
            ScrollUp();
        m_lastVScroll = v;
    });

    // The wallpaper's change may open a library and ask its password, and the scroll's pause at an item's end
    // reads the next one: neither runs inside a command or a wait.
    Timer1 = new CommandTimer(this, [this] { timerTick(); });
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(300);

    m_tickTimer = new CommandTimer(this, [this] { tick(); });
    m_tickTimer->setSingleShot(true);

    connect(Command1, &QPushButton::clicked, this, &FormBook::startScroll);
    connect(Command2, &QPushButton::clicked, this, &FormBook::fontButton);
    connect(Command3, &QPushButton::clicked, this, &FormBook::colourButton);
    connect(Command5, &QPushButton::clicked, this, [this] { stepItem(0); });
    connect(Command6, &QPushButton::clicked, this, [this] { stepItem(1); });
    // The main window saves its settings as it closes: a running scroll gives its interval back first.
    if (mainWindow)
        mainWindow->installEventFilter(this);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        handBackReadingPos();
        close();
    });
}

FormBook::~FormBook()
{
    Modtooltip::destroyTooltipWindowsOf(this);
}

// ---- opening, activation, closing ----

void FormBook::formLoad()
{
    Timer1->stop();
    QFont font = rt1->font();
    const ModPublic::FontRecord record = Settings::program().font(settings::keys::fullScreenFont);
    ModPublic::applyFontRecord(font, record);
    rt1->setFont(font);
    QPalette pal = rt1->palette();
    const uint32_t back = ModPublic::colourRef(settings::keys::fullScreenBack);
    pal.setColor(QPalette::Base, ModPublic::colourFromRef(static_cast<int32_t>(back)));
    rt1->setPalette(pal);
    if (record.Color != -999)
        setfc(record.Color);
    Frame1->hide();
    Modtooltip::createTooltipWindow(this, true);
    m_loaded = true;
}

void FormBook::open()
{
    if (!m_loaded)
        formLoad();
    const bool wasVisible = isVisible();
    QScreen *screen = m_main ? m_main->screen() : QGuiApplication::primaryScreen();
    if (screen)
        setGeometry(screen->availableGeometry());
    showMaximized();
    raise();
    activateWindow();
    activate();
    if (!wasVisible)
        emit readerOpened();
}

void FormBook::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        activate();
}

void FormBook::activate()
{
    const ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(2);
    if (slot && slot->useWallpaper != 0)
        ModPublic::drawResourcePicture(rt1, Picture1, slot->wallpaperId);
    // Only what the opener handed over is shown: coming back from the rest window, a dialog or the main window
    // keeps the text and the place the reader had reached.
    if (m_handedOver) {
        m_handedOver = false;
        // A text already in place is not laid out again.
        if (m_pane && !(m_shared && rt1->sharesSourceWith(*m_pane))) {
            rt1->showSourceOf(*m_pane);
            m_text.clear();
            m_shared = true;
        }
        m_pane = nullptr;
        Label1->setText(m_titleStr);
        // A place beyond what has been read yet is shown when the reading reaches it.
        rt1->select(qMax<qsizetype>(0, m_selstart), 5, true);
    }
    Timer1->start();
    drawBackPicture();
    rt1->setFocus();
}

void FormBook::closeEvent(QCloseEvent *event)
{
    m_stop = true;
    m_tickTimer->stop();
    if (m_scrolling)
        finishScroll();
    m_pending = None;
    Timer1->stop();
    // The font as drawn: a font never chosen has no family of its own.
    QFont font = rt1->font();
    if (font.family().isEmpty())
        font.setFamily(QFontInfo(font).family());
    ModPublic::saveFont(settings::keys::readerFont, font);
    // Over a background picture the box is see-through: its colour is the reader's background setting.
    const QColor base = rt1->palette().color(QPalette::Base);
    const uint32_t back =
        base.alpha() == 0 ? ModPublic::colourRef(settings::keys::fullScreenBack) : ModPublic::colourRefOf(base);
    Settings::program().setNumber(settings::keys::readerBack, back);
    Settings::program().setNumber(settings::keys::readerText, ModPublic::colourRefOf(rt1->textColor()));
    // The reader's look is kept when the reader closes, as it always was, not only when the program ends.
    ModPublic::saveProgramSettings();
    // Only the reader's own tips go: the main window's explanations keep theirs.
    Modtooltip::destroyTooltipWindowsOf(this);
    m_loaded = false;
    const bool wasVisible = isVisible();
    QWidget::closeEvent(event);
    if (wasVisible)
        emit readerClosed();
}

// ---- layout ----

void FormBook::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void FormBook::arrange()
{
    const int top = height() - cmdOK->height() - 2;
    int x = width() - 2;
    for (QPushButton *b : {cmdOK, Command6, Command5, Command1, Command3, Command2}) {
        x -= b->width();
        b->move(x, top);
        x -= 2;
    }
    Label1->setGeometry(2, top, qMax(0, Command1->x() - 2), cmdOK->height());
    const double scale = m_main ? m_main->readerScale() : 1.0;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int w = static_cast<int>((width() + bar) * scale);
    const int h = static_cast<int>(top * scale);
    const bool caretWasShown = isVisible() && caretShown();
    Picture1->hide();
    Picture1->setGeometry(0, 0, w, h);
    rt1->setGeometry(0, 0, w, h);
    Picture1->show();
    // The title line runs beneath 字体 and 颜色.
    Label1->stackUnder(Command2);
    // The text view keeps the first character on screen through a new width.
    if (isVisible())
        keepCaretShown(caretWasShown);
}

// ---- the text ----

bool FormBook::caretShown() const
{
    return rt1->viewport()->rect().intersects(rt1->cursorRect());
}

void FormBook::keepCaretShown(bool wasShown)
{
    // The reading place is the caret while it is on screen: a new wrapping does not hand back another one.
    if (wasShown && !caretShown())
        rt1->placeAtTop(rt1->selectionStart());
}

void FormBook::showAtTop(qsizetype pos)
{
    rt1->placeAtTop(pos);
}

void FormBook::showText(const QString &text)
{
    m_text = TextView::oneCharLineEnds(text);
    rt1->setWholeText(m_text);
    m_shared = false;
    rt1->select(0, 0, true);
}

qsizetype FormBook::windowStart() const
{
    return rt1->windowStart();
}

int32_t FormBook::caretPos() const
{
    return static_cast<int32_t>(rt1->selectionStart());
}

int32_t FormBook::selectionLength() const
{
    return static_cast<int32_t>(rt1->selectionEnd() - rt1->selectionStart());
}

int32_t FormBook::readingPos() const
{
    return static_cast<int32_t>(rt1->readingPos());
}

// ---- operations ----

void FormBook::setfc(int32_t colour)
{
    rt1->setTextColour(ModPublic::colourFromRef(colour));
}

int32_t FormBook::GetLineCount()
{
    const qreal width = rt1->viewport()->width();
    int32_t lines = 0;
    const QString whole = text();
    const QStringView all(whole);
    qsizetype from = 0;
    do {
        qsizetype nl = all.indexOf(QLatin1Char('\n'), from);
        if (nl < 0)
            nl = all.size();
        QTextLayout layout(whole.mid(from, nl - from), rt1->font());
        layout.beginLayout();
        int inPara = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++inPara;
        }
        layout.endLayout();
        lines += qMax(1, inPara);
        from = nl + 1;
    } while (from <= all.size());
    return lines;
}

void FormBook::ScrollUp()
{
    rt1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
}

void FormBook::ScrollDown()
{
    rt1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

// ---- automatic scrolling ----

bool FormBook::atTextEnd() const
{
    // A text still being read has no end yet: the scroll waits at what has been read.
    if (rt1->filling() || rt1->windowStart() + rt1->windowLength() < rt1->length())
        return false;
    rt1->document()->pageCount();
    const QScrollBar *bar = rt1->verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void FormBook::startScroll()
{
    m_stop = false;
    rt1->setFocus();
    // One scroll at a time: a second click only keeps the running one going.
    if (m_scrolling)
        return;
    m_scrolling = true;
    if (m_main) {
        m_savedShowTime = m_main->backPicShowTime();
        m_main->setBackPicShowTime(0);
    }
    ModPublic::setTransparentStyle(rt1, false);
    schedule(Step, 0);
}

void FormBook::schedule(int pending, int ms)
{
    m_pending = pending;
    if (!m_manual)
        m_tickTimer->start(ms);
}

bool FormBook::tick()
{
    const int pending = m_pending;
    m_pending = None;
    if (pending == Step)
        scrollStep();
    else if (pending == EndPause)
        endPause();
    return pending != None;
}

void FormBook::scrollStep()
{
    if (m_stop) {
        finishScroll();
        return;
    }
    // The last line is read before the next item comes: the scroll goes to the very end and pauses there.
    if (atTextEnd()) {
        // The stop flag is not looked at here: the next item comes after the pause.
        schedule(EndPause, kEndPauseMs);
        return;
    }
    QScrollBar *bar = rt1->verticalScrollBar();
    bar->setValue(bar->value() + 1);
    const int sleep = m_main ? m_main->wSleep() : 6;
    schedule(Step, sleep * kStepMsPerSleep);
}

void FormBook::endPause()
{
    bool inPane = false;
    // At the last item there is nothing further: the scroll ends at the end of this text.
    if (!askStep(1, inPane)) {
        m_stop = true;
        finishScroll();
        return;
    }
    showStepped(inPane);
    scrollStep();
}

void FormBook::finishScroll()
{
    m_pending = None;
    m_tickTimer->stop();
    if (!m_scrolling)
        return;
    m_scrolling = false;
    if (m_main)
        m_main->setBackPicShowTime(m_savedShowTime);
    drawBackPicture();
}

void FormBook::speedClick(int x)
{
    if (!m_main)
        return;
    int32_t sleep = m_main->wSleep() + (x > rt1->width() / 2 ? 1 : -1);
    if (sleep > 15)
        sleep = 0;
    if (sleep < 0)
        sleep = 15;
    m_main->setWSleep(sleep);
}

// ---- buttons ----

void FormBook::stepItem(int direction)
{
    bool inPane = false;
    askStep(direction, inPane);
    showStepped(inPane);
    rt1->setFocus();
}

bool FormBook::askStep(int direction, bool &inPane)
{
    bool moved = false;
    inPane = false;
    if (m_main) {
        // A password asked on the way stands above the reader, not behind it.
        QWidget *owner = ModPublic::promptOwner();
        ModPublic::setPromptOwner(this);
        inPane = m_main->showNextInPane(direction, &moved);
        ModPublic::setPromptOwner(owner);
    }
    return moved;
}

void FormBook::showStepped(bool inPane)
{
    // The title line names what the text now is: the record the step selected.
    if (m_main) {
        m_titleStr = m_main->selectedPathLine();
        Label1->setText(m_titleStr);
    }
    if (inPane && m_main) {
        // The main window's pane has the item as a click shows it, a long one read behind its first screen:
        // the reader reads the same bytes rather than the whole text decoded at once.
        rt1->showSourceOf(*m_main->rt1);
        m_text.clear();
        m_shared = true;
        rt1->select(0, 0, true);
    } else {
        showText(QString());
    }
}

void FormBook::fontButton()
{
    bool wasShown = false;
    int32_t colour = -999;
    if (!ModPublic::chooseReadingFont(this, rt1, settings::keys::fullScreenFont, colour, [&] {
            wasShown = caretShown();
            // The whole text first: the box would give a chosen colour to the reading place's selection alone.
            const int32_t chosen = Settings::program().font(settings::keys::fullScreenFont).Color;
            if (chosen != -999)
                setfc(chosen);
        }))
        return;
    if (colour != -999)
        setfc(colour);
    // The text view keeps the first character on screen through the new font.
    keepCaretShown(wasShown);
}

void FormBook::colourButton()
{
    ModPublic::chooseReadingBackground(this, rt1, settings::keys::fullScreenBack);
}

// ---- background picture ----

void FormBook::drawBackPicture()
{
    if (!m_main || m_main->backPicShowTime() <= 0)
        return;
    QString source = m_main->backPicFile();
    const QFileInfo info(source);
    if (!isBuiltInSource(source) && !(info.exists() && info.isFile()))
        return;
    rt1->hide();
    Modtree2::showBackWallpaper(rt1, Picture1, source, 0, true, m_main->backPicStretch());
    rt1->show();
    tellRefusedBackPic();
}

void FormBook::tellRefusedBackPic()
{
    // The picture's library was asked for and refused: the main window's status line says so.
    if (QString &refused = Modtree2::backPicState().passwordRefusal; !refused.isEmpty() && m_main)
        m_main->statusMsg(std::exchange(refused, QString()), 1);
}

void FormBook::timerTick()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (m_backChangedAt == 0)
        m_backChangedAt = now;
    if (!m_main || m_main->backPicShowTime() == 0 || !isEnabled() || isMinimized() ||
        !Modtree2::backPicState().backPicRotates)
        return;
    if (now - m_backChangedAt > m_main->backPicShowTime()) {
        m_backChangedAt = now;
        QString source = m_main->backPicFile();
        rt1->hide();
        Modtree2::showBackWallpaper(rt1, Picture1, source, 0, true, m_main->backPicStretch());
        rt1->show();
        tellRefusedBackPic();
        rt1->setFocus();
    }
}

// ---- mouse and keys ----

void FormBook::handBackReadingPos()
{
    if (m_main)
        m_main->syncBookCaret(readingPos());
}

void FormBook::mousePressEvent(QMouseEvent *event)
{
    // Outside the controls (a label lets the press through to the window): the place goes back to the main
    // window's text pane.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint()))
        handBackReadingPos();
    QWidget::mousePressEvent(event);
}

bool FormBook::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::Close && isVisible())
            close();
        return QWidget::eventFilter(watched, event);
    }
    if (watched == rt1->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton)
                m_stop = true;
            else if (me->button() == Qt::RightButton) {
                speedClick(static_cast<int>(me->position().x()));
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() != Qt::RightButton && ModPublic::explanationMode() != 0)
                LongCommand::atNextMessage(this, [this] { Mod解释::showWordTip(rt1); });
        } else if (event->type() == QEvent::ContextMenu) {
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (watched == rt1) {
            if (ke->key() == Qt::Key_Escape) {
                if (m_stop)
                    close();
                else
                    m_stop = true;
                return true;
            }
        } else if (watched == Command1 && ke->key() == Qt::Key_Escape) {
            m_stop = true;
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
