// Every window that shows a sentence shows all of it on a real X server with a window manager (run by
// support/realscreen.sh under Xvfb and openbox; skipped on any other platform): a message box of one, two, three
// or eight lines or with a path too long for any line, an input box's prompt, the password questions and the wait
// notice. Each line of the text is found in the X server's pixels inside the window, the label is as tall as its
// text needs at its width, and the window stays inside the screen's free area (a longer text scrolls in it).
#include "common/MessageBox.h"
#include "common/gui/InputBox.h"
#include "store/readResult.h"
#include "testsupport.h"
#include "ui/BusyWaitNotice.h"
#include "ui/Formps.h"
#include "ui/Form更改口令.h"
#include "ui/ModPublicWallpaper.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {
QImage textScreenNow()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The runs of pixel rows inside `place` (global) that hold ink: one per line of text drawn there.
int textScreenInkBands(const QImage &screen, const QRect &place)
{
    const QRect r = place & screen.rect();
    int bands = 0;
    bool inBand = false;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        bool ink = false;
        for (int x = r.left(); x <= r.right() && !ink; ++x)
            ink = qGray(screen.pixel(x, y)) < 110;
        if (ink && !inBand)
            ++bands;
        inBand = ink;
    }
    return bands;
}

// Of the ink the label paints in its part `place` (global) in sight, the share the screen shows there: a stale
// screen (the window not yet painted, or painted where it stood before) shows little of it.
double textScreenMatching(const QImage &screen, const QRect &place, QLabel *label)
{
    // The label's own ink on white: its background (a window's wallpaper, tiled from the window's corner) would
    // count a wallpaper's dark parts as ink where the screen shows them shifted.
    QImage painted(label->size(), QImage::Format_RGB32);
    painted.fill(Qt::white);
    label->render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
    const QPoint origin = label->mapFromGlobal(place.topLeft());
    qint64 ink = 0, shown = 0;
    for (int y = 0; y < place.height(); ++y)
        for (int x = 0; x < place.width(); ++x) {
            const QPoint at = origin + QPoint(x, y);
            const QPoint there = place.topLeft() + QPoint(x, y);
            if (!painted.rect().contains(at) || !screen.rect().contains(there) || qGray(painted.pixel(at)) >= 110)
                continue;
            ++ink;
            shown += qGray(screen.pixel(there)) < 140 ? 1 : 0;
        }
    return ink ? double(shown) / double(ink) : 0;
}

// The lines a layout of this width takes of one paragraph in this wrap mode; -1 where a line is wider than the
// width (a word longer than a line, in a mode that never cuts a word).
int textScreenParagraphLines(const QString &paragraph, const QFont &font, int width, QTextOption::WrapMode mode)
{
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(mode);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    bool overflows = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        overflows = overflows || line.naturalTextWidth() > width;
        ++lines;
    }
    layout.endLayout();
    return overflows ? -1 : lines;
}

// The lines the text takes at this width: words whole where a line holds them; a paragraph with a word longer
// than a line cut where its lines end, if that takes fewer lines than the word moved to lines of its own.
int textScreenLinesAt(const QString &text, const QFont &font, int width)
{
    int lines = 0;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        const int byWords = textScreenParagraphLines(paragraph, font, width, QTextOption::WrapAtWordBoundaryOrAnywhere);
        const bool longWord = textScreenParagraphLines(paragraph, font, width, QTextOption::WordWrap) < 0;
        lines += longWord ? qMin(byWords, textScreenParagraphLines(paragraph, font, width, QTextOption::WrapAnywhere))
                          : byWords;
    }
    return lines;
}

// The label of `window` that shows `text` (the one on screen, where several hold it).
QLabel *textScreenLabel(QWidget *window, const QString &text)
{
    if (auto *self = qobject_cast<QLabel *>(window); self && self->text() == text)
        return self;
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->isVisible() && label->text() == text)
            return label;
    return nullptr;
}

// The part of the label the screen shows, in global coordinates: inside a scrolled area only what is in sight.
QRect textScreenVisiblePart(const QLabel *label)
{
    const QRect local = label->visibleRegion().boundingRect();
    return QRect(label->mapToGlobal(local.topLeft()), local.size());
}

QString textScreenShotsDir()
{
    const QString dir = QStringLiteral(ZELVANE_SHOTS);
    QDir().mkpath(dir);
    return dir;
}

// What was seen of one window showing one text.
struct TextScreenLook
{
    int lines = 0;   // the lines the text takes at the label's width
    int drawn = 0;   // the lines the screen shows inside the label's part in sight
    int inSight = 0; // the lines the part in sight can hold
    bool scrolls = false;
    QRect frame;     // the window with its frame
    QRect labelPart; // the label's part in sight
    QRect area;      // the screen's free area
    int labelHeight = 0;
    int neededHeight = 0;
    double matching = 0; // the share of the ink the label paints that the screen shows in its place
};

// Looks at `window` showing `text` once the screen shows it: the lines it takes, those drawn, and where. Saves the
// screen around the window as `shot`.
TextScreenLook textScreenLook(QWidget *window, const QString &text, const QString &shot)
{
    TextScreenLook look;
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    QLabel *label = textScreenLabel(window, text);
    EXPECT_NE(label, nullptr) << "no label shows the text";
    if (!label)
        return look;
    const QMargins inner(label->margin(), label->margin(), label->margin(), label->margin());
    const QRect words = label->contentsRect() - inner;
    look.lines = textScreenLinesAt(text, label->font(), words.width());
    look.labelHeight = label->height();
    look.neededHeight = label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    look.area = window->screen()->availableGeometry();
    auto *scroller =
        qobject_cast<QScrollArea *>(label->parentWidget() ? label->parentWidget()->parentWidget() : nullptr);
    look.scrolls =
        scroller && scroller->verticalScrollBar()->isVisible() && scroller->verticalScrollBar()->maximum() > 0;
    // A line's height: the font's, or more where a line holds a character of a taller fallback font.
    const int spacing = qMax(QFontMetrics(label->font()).lineSpacing(), look.neededHeight / qMax(1, look.lines));
    // The window manager frames and places the window after it is shown, and the window paints after that: looked
    // at once the screen shows what the label paints, where the label is, and its lines.
    const auto seen = [&] {
        look.frame = window->frameGeometry();
        look.labelPart = textScreenVisiblePart(label) & QRect(label->mapToGlobal(words.topLeft()), words.size());
        look.inSight = look.scrolls ? look.labelPart.height() / spacing : look.lines;
        const QImage screen = textScreenNow();
        look.drawn = textScreenInkBands(screen, look.labelPart);
        look.matching = textScreenMatching(screen, look.labelPart, label);
        // Qt learns the window's frame and place from the window manager's events, one at a time.
        return look.drawn >= qMin(look.lines, look.inSight) && look.matching >= 0.95 &&
               look.frame.contains(look.labelPart) && look.area.contains(look.frame);
    };
    // What is seen then is checked by the caller, also when the lines never came.
    (void)QTest::qWaitFor(seen, 3000);
    const QImage screen = textScreenNow();
    screen.copy(look.frame.adjusted(-8, -8, 8, 8) & screen.rect())
        .save(textScreenShotsDir() + QLatin1Char('/') + shot + QStringLiteral(".png"));
    return look;
}

std::string textScreenRect(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The checks every window showing a text passes.
void textScreenExpectWhole(const TextScreenLook &look)
{
    EXPECT_GT(look.lines, 0);
    EXPECT_GE(look.matching, 0.95) << "the screen does not show what the label paints";
    EXPECT_GE(look.labelHeight, look.neededHeight) << "the label is shorter than its text at its width";
    EXPECT_TRUE(look.frame.contains(look.labelPart))
        << "the text stands outside its window: " << textScreenRect(look.labelPart) << " in "
        << textScreenRect(look.frame);
    EXPECT_TRUE(look.area.contains(look.frame))
        << "the window stands outside the screen's free area: " << textScreenRect(look.frame) << " in "
        << textScreenRect(look.area);
    if (look.scrolls) {
        EXPECT_GT(look.lines, look.inSight);
        EXPECT_GE(look.drawn, look.inSight - 1) << "the part in sight is not filled with lines";
    } else {
        EXPECT_GE(look.drawn, look.lines) << "lines of the text are not on the screen";
    }
}

// Runs `act` on the modal window of kind T once it is shown.
template <class T> void textScreenWhenShown(std::function<void(T *)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto *w = dynamic_cast<T *>(QApplication::activeModalWidget());
        if (!w || !w->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act(w);
        QTimer::singleShot(3000, w, [w] {
            if (w->isVisible()) {
                ADD_FAILURE() << "the window is still open";
                w->close();
            }
        });
    });
    poll->start();
}

class RealScreenText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X server: run through tests/support/realscreen.sh";
        ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK SC")))
            << "the Chinese font the programs show their texts in is not installed";
    }
};

struct TextScreenSample
{
    const char *name;
    int lines; // on a screen 1280 pixels wide, in the programs' font
    QString text;
};

QString textScreenLongPath()
{
    QString name;
    for (int i = 0; name.size() < 299; ++i)
        name += QLatin1Char(char('a' + i % 26));
    return QLatin1Char('/') + name;
}

QList<TextScreenSample> textScreenSamples()
{
    const QString held = QStringLiteral("</home/读者/书库/lib.mdb-shm> 是本程序打开着的书库的文件，只能由书库本身读"
                                        "写，不能作为普通文件打开、复制、移动、改名或删除");
    const QString doubt = QStringLiteral("磁盘读写错误，书库</home/读者/书库/我的电子书与资料/二〇二六年新建的书库/"
                                         "历史与地理类书籍合集.mdb>中的 1234 条记录是否已保存不能确定，请重新打开书库查"
                                         "看。The disk reported an input/output error while the last batch was "
                                         "being written.");
    QString eight = QStringLiteral("下列 5 个文件没有解压出来：");
    for (int i = 1; i <= 5; ++i)
        eight += QStringLiteral("\n/home/读者/下载/压缩包/第%1个文件.txt: 磁盘空间不足").arg(i);
    eight += QStringLiteral("\n") + held;
    QString scrolled = QStringLiteral("下列 80 个文件没有解压出来：");
    for (int i = 1; i <= 80; ++i)
        scrolled += QStringLiteral("\n/home/读者/下载/压缩包/第%1个文件.txt: 磁盘空间不足").arg(i);
    return {
        {"one_line", 1, QStringLiteral("书库</home/读者/书.mdb>已经打开。")},
        {"two_lines", 2, held},
        {"three_lines", 3, doubt},
        {"eight_lines", 8, eight},
        {"long_path", 0, QStringLiteral("不能打开文件 <") + textScreenLongPath() + QStringLiteral(">：没有这个文件。")},
        {"longer_than_the_screen", 0, scrolled},
    };
}

TEST_F(RealScreenText, AMessageBoxShowsEveryLineOfItsTextInsideTheScreen)
{
    QWidget owner;
    owner.resize(900, 600);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    for (const TextScreenSample &sample : textScreenSamples()) {
        SCOPED_TRACE(sample.name);
        TextScreenLook look;
        textScreenWhenShown<QMessageBox>([&](QMessageBox *box) {
            look = textScreenLook(box, sample.text, QStringLiteral("message_box_") + QLatin1String(sample.name));
            QTest::keyClick(box, Qt::Key_Return);
        });
        MessageBox::show(&owner, sample.text, MessageBox::vbOKOnly | MessageBox::vbExclamation,
                         QStringLiteral("提示信息"));
        textScreenExpectWhole(look);
        if (sample.lines > 0) {
            EXPECT_EQ(look.lines, sample.lines);
        }
        EXPECT_EQ(look.scrolls, sample.text.count(QLatin1Char('\n')) >= 80);
    }
}

TEST_F(RealScreenText, AnInputBoxShowsItsWholePrompt)
{
    const QString prompt = QStringLiteral("请输入新的书名。书库</home/读者/书库/我的电子书与资料/二〇二六年新建的书库/"
                                          "历史与地理类书籍合集.mdb>中已有同名的书，新的书名不能与它们相同，也不能含有"
                                          "以下字符：\\ / : * ? \" < > |");
    TextScreenLook look;
    textScreenWhenShown<QDialog>([&](QDialog *box) {
        look = textScreenLook(box, prompt, QStringLiteral("input_box_long_prompt"));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QString typed;
    EXPECT_FALSE(InputBox::askText(nullptr, prompt, QStringLiteral("更名"), QStringLiteral("旧书名"), typed));
    textScreenExpectWhole(look);
    EXPECT_GE(look.lines, 2);

    const QString pathPrompt = QStringLiteral("文件 <") + textScreenLongPath() + QStringLiteral("> 的新名字：");
    textScreenWhenShown<QDialog>([&](QDialog *box) {
        look = textScreenLook(box, pathPrompt, QStringLiteral("input_box_long_path"));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_FALSE(InputBox::askText(nullptr, pathPrompt, QStringLiteral("更名"), QString(), typed));
    textScreenExpectWhole(look);
}

TEST_F(RealScreenText, ThePasswordQuestionsShowTheirWholeTitle)
{
    const QString category =
        QStringLiteral("请输入类型<二〇二六年新建的书库里收集的历史与地理类书籍合集（含地图、年表与"
                       "人物传记）以及读者自己的读书笔记>口令: ");
    const QString library = QStringLiteral("请输入书库 ") + textScreenLongPath() + QStringLiteral(".mdb 口令");
    for (const QString &title : {category, library}) {
        SCOPED_TRACE(title.toStdString());
        const bool isPath = title == library;
        {
            Formps dialog;
            dialog.setTitle(title);
            TextScreenLook look;
            textScreenWhenShown<Formps>([&](Formps *d) {
                look = textScreenLook(
                    d, title, isPath ? QStringLiteral("password_library_path") : QStringLiteral("password_category"));
                QTest::keyClick(d->Text1, Qt::Key_Escape);
            });
            dialog.exec();
            textScreenExpectWhole(look);
        }
        {
            // The line under the buttons says why the old password could not be checked, at any length.
            const QString reason =
                QStringLiteral("磁盘读写错误：读取书库</home/读者/书库/我的电子书与资料/二〇二六年新建的书"
                               "库/历史与地理类书籍合集.mdb>的口令记录时出错，请检查磁盘后重试。");
            Form更改口令 dialog;
            dialog.setTitle(title);
            dialog.setOldPassCheck([&](const QString &) { return readResult<bool>::failed(reason); });
            TextScreenLook look, told;
            textScreenWhenShown<Form更改口令>([&](Form更改口令 *d) {
                look = textScreenLook(d, title,
                                      isPath ? QStringLiteral("password_change_library_path")
                                             : QStringLiteral("password_change_category"));
                QTest::keyClicks(d->Text1, QStringLiteral("old"));
                QTest::keyClick(d->Text1, Qt::Key_Return);
                told = textScreenLook(d, QStringLiteral("不能确认原口令: ") + reason,
                                      isPath ? QStringLiteral("password_change_reason_library_path")
                                             : QStringLiteral("password_change_reason"));
                QTest::keyClick(d->Text1, Qt::Key_Escape);
            });
            dialog.exec();
            textScreenExpectWhole(look);
            textScreenExpectWhole(told);
            EXPECT_GE(told.lines, 2);
        }
    }
}

// The change dialog grows under its wallpaper when its reason line is laid out: on every wallpaper the line is
// whole on the screen, never under a band the first picture left past its whole tiles.
TEST_F(RealScreenText, TheChangeDialogsReasonIsWholeOnEveryWallpaper)
{
    const QString reason = QStringLiteral("磁盘读写错误：读取书库</home/读者/书库/我的电子书与资料/二〇二六年新建的"
                                          "书库/历史与地理类书籍合集.mdb>的口令记录时出错，请检查磁盘后重试。");
    for (int32_t id = 301; id <= 368; ++id) {
        SCOPED_TRACE(id);
        Form更改口令 dialog;
        dialog.setTitle(QStringLiteral("请输入类型<历史>口令: "));
        dialog.setOldPassCheck([&](const QString &) { return readResult<bool>::failed(reason); });
        TextScreenLook told;
        textScreenWhenShown<Form更改口令>([&](Form更改口令 *d) {
            // This wallpaper instead of the random one the show drew, at the size the dialog was shown at.
            ASSERT_TRUE(ModPublic::setFormWallpaper(d, id));
            QTest::keyClicks(d->Text1, QStringLiteral("old"));
            QTest::keyClick(d->Text1, Qt::Key_Return);
            told = textScreenLook(d, QStringLiteral("不能确认原口令: ") + reason,
                                  QStringLiteral("password_change_reason_wallpaper_%1").arg(id));
            QTest::keyClick(d->Text1, Qt::Key_Escape);
        });
        dialog.exec();
        textScreenExpectWhole(told);
        EXPECT_GE(told.lines, 2);
    }
}

// The wait notice in a font large enough that its sentence is wider than the screen: it wraps inside the screen.
TEST_F(RealScreenText, TheWaitNoticeShowsItsWholeSentence)
{
    const QFont before = QApplication::font();
    struct FontBack
    {
        QFont font;
        ~FontBack() { QApplication::setFont(font); }
    } back{before};
    for (const int points : {0, 72}) {
        SCOPED_TRACE(points);
        if (points > 0) {
            QFont big = before;
            big.setPointSize(points);
            QApplication::setFont(big);
            // The widgets take the new font from the events it posts, as before the user's next step.
            QCoreApplication::sendPostedEvents();
        }
        TextScreenLook look;
        QString text;
        ASSERT_TRUE(BusyWaitNotice::passStep(1500, 10));
        QWidget *notice = BusyWaitNotice::shown();
        ASSERT_NE(notice, nullptr);
        text = qobject_cast<QLabel *>(notice) ? qobject_cast<QLabel *>(notice)->text() : QString();
        if (auto *inner = notice->findChild<QLabel *>(); text.isEmpty() && inner)
            text = inner->text();
        ASSERT_TRUE(text.startsWith(QStringLiteral("书库正被其他程序使用，正在等待…")));
        look = textScreenLook(notice, text,
                              points ? QStringLiteral("wait_notice_large_font") : QStringLiteral("wait_notice"));
        BusyWaitNotice::waitEnded();
        textScreenExpectWhole(look);
        if (points > 0) {
            EXPECT_GE(look.lines, 2);
        }
    }
}
} // namespace

// A box of twenty thousand names asked for by a window that is not shown: the X server shows it, over the window
// the user sees and inside the screen's free area, with the lines in sight drawn and the rest scrolling.
TEST_F(RealScreenText, ABoxOfThousandsOfNamesWithoutAShownOwnerAppearsInsideTheScreen)
{
    QMainWindow main;
    main.resize(900, 600);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QWidget hidden;
    QStringList names;
    for (int i = 0; i < 20000; ++i)
        names << QStringLiteral("/home/读者/下载/第%1个文件.txt").arg(i);
    const QString text = names.join(QLatin1Char('\n'));
    bool exposed = false;
    QWidget *owner = nullptr;
    QRect frame, area, part;
    int drawn = 0, inSight = 0;
    textScreenWhenShown<QMessageBox>([&](QMessageBox *box) {
        exposed = QTest::qWaitForWindowExposed(box);
        owner = box->parentWidget();
        QLabel *label = textScreenLabel(box, text);
        ASSERT_NE(label, nullptr);
        const int spacing = qMax(1, label->heightForWidth(label->width()) / 20000);
        area = box->screen()->availableGeometry();
        const auto seen = [&] {
            frame = box->frameGeometry();
            part = textScreenVisiblePart(label);
            inSight = part.height() / spacing;
            drawn = textScreenInkBands(textScreenNow(), part);
            return drawn >= inSight - 1 && area.contains(frame);
        };
        (void)QTest::qWaitFor(seen, 3000);
        const QImage screen = textScreenNow();
        screen.copy(frame.adjusted(-8, -8, 8, 8) & screen.rect())
            .save(textScreenShotsDir() + QStringLiteral("/message_box_twenty_thousand_names.png"));
        QTest::keyClick(box, Qt::Key_Return);
    });
    MessageBox::show(&hidden, text, MessageBox::vbOKOnly | MessageBox::vbInformation, QStringLiteral("提示"));
    EXPECT_TRUE(exposed) << "the box never appeared";
    EXPECT_EQ(owner, &main);
    EXPECT_TRUE(area.contains(frame)) << textScreenRect(frame) << " in " << textScreenRect(area);
    EXPECT_GT(inSight, 5);
    EXPECT_GE(drawn, inSight - 1) << "the part in sight is not filled with lines";
}
