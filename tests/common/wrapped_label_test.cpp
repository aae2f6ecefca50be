// The label that shows a sentence whole at any width: at each width it is as tall as its lines, draws all of them,
// takes no more lines than the width allows, and lays them out evenly.
#include "common/gui/WrappedEmojiLine.h"
#include "common/gui/WrappedLabel.h"
#include "common/gui/WrappedTextArea.h"
#include "support/waitdeadline.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <utility>

namespace {
// The lines a plain layout of the text takes at this width: words whole where a line holds them.
QList<qreal> wrappedLabelPlainLines(const QString &text, const QFont &font, int width,
                                    QTextOption::WrapMode mode = QTextOption::WrapAtWordBoundaryOrAnywhere)
{
    QList<qreal> widths;
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString &paragraph : lines.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(mode);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            widths << line.naturalTextWidth();
        }
        layout.endLayout();
    }
    return widths;
}

// The runs of pixel rows of the image that hold ink: one per line drawn.
int wrappedLabelInkBands(const QImage &image)
{
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 110;
        bands += ink && !inBand ? 1 : 0;
        inBand = ink;
    }
    return bands;
}

QString wrappedLabelLongPath()
{
    QString name;
    for (int i = 0; name.size() < 299; ++i)
        name += QLatin1Char(char('a' + i % 26));
    return QLatin1Char('/') + name;
}
} // namespace

TEST(WrappedLabel, DrawsEveryLineAtAnyWidthAndNoMoreLinesThanTheWidthAllows)
{
    const QStringList texts = {
        QStringLiteral("书库</home/读者/书.mdb>已经打开。"),
        // No word longer than a line: the line breaks keep their rules (no line begins with "，") at every width.
        QStringLiteral("书库正被其他程序使用，正在等待…（12 秒）"),
        QStringLiteral(
            "</home/读者/书库/lib.mdb-shm> 是本程序打开着的书库的文件，只能由书库本身读写，不能作为普通文件打开、"
            "复制、移动、改名或删除"),
        QStringLiteral("磁盘读写错误，书库<甲>中的 12 条记录是否已保存不能确定。\r\nThe disk reported an input/output "
                       "error while the last batch was being written.\r\n\r\n请重新打开书库查看。"),
        QStringLiteral("不能打开文件 <") + wrappedLabelLongPath() + QStringLiteral(">：没有这个文件。"),
    };
    WrappedLabel label;
    label.setAutoFillBackground(true);
    QPalette colours = label.palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(colours);
    for (const QString &text : texts) {
        label.setText(text);
        for (int width = 60; width <= 900; width += 41) {
            SCOPED_TRACE(text.left(20).toStdString() + " at " + std::to_string(width));
            const QList<qreal> plain = wrappedLabelPlainLines(text, label.font(), width);
            const int height = label.heightForWidth(width);
            // Each paragraph in the lines its words take at this width; one with a word longer than a line in as
            // few as a cut anywhere takes, if fewer; drawn whole in its height for the width.
            int fewest = 0;
            QString paragraphs = text;
            for (const QString &p : paragraphs.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split('\n')) {
                const QList<qreal> words = wrappedLabelPlainLines(p, label.font(), width, QTextOption::WordWrap);
                const bool longWord = std::any_of(words.begin(), words.end(), [&](qreal w) { return w > width; });
                const qsizetype byWords = wrappedLabelPlainLines(p, label.font(), width).size();
                fewest += int(
                    longWord ? qMin(byWords,
                                    wrappedLabelPlainLines(p, label.font(), width, QTextOption::WrapAnywhere).size())
                             : byWords);
            }
            EXPECT_EQ(label.linesAt(width), fewest);
            EXPECT_LE(fewest, plain.size());
            label.resize(width, height);
            const int blank = int(std::count(plain.begin(), plain.end(), 0.0));
            EXPECT_GE(wrappedLabelInkBands(label.grab().toImage()), label.linesAt(width) - blank);
            EXPECT_GE(height, label.linesAt(width) * QFontMetrics(label.font()).height());
        }
    }
}

// Lines of even length: the label takes the least width that keeps its lines, so a sentence a little longer than
// one line does not leave a word or a character alone on its second.
TEST(WrappedLabel, ASentenceALittleLongerThanALineIsCutIntoEvenLines)
{
    WrappedLabel label;
    const QFontMetrics fm(label.font());
    const int glyph = fm.horizontalAdvance(QChar(0x4E66));
    label.setWidestLine(40 * glyph);
    for (int chars = 41; chars <= 130; chars += 7) {
        SCOPED_TRACE(chars);
        label.setText(QString(chars, QChar(0x4E66)));
        const QSize hint = label.sizeHint();
        const QList<qreal> shown = wrappedLabelPlainLines(label.text(), label.font(), hint.width());
        const QList<qreal> widest = wrappedLabelPlainLines(label.text(), label.font(), 40 * glyph);
        EXPECT_EQ(shown.size(), widest.size()) << "a line more than the widest line allows";
        // Each line but the last holds less than a character more than an even share, so the last is short of the
        // others by less than a character for each of them.
        const qreal slack = qMax<qsizetype>(2, shown.size() - 1) * glyph;
        for (qreal line : shown)
            EXPECT_GE(line, shown.first() - slack);
        EXPECT_GE(hint.height(), label.heightForWidth(hint.width()));
    }
}

// Taller than the area may be: the area stays at its height and its text scrolls, every line reachable.
TEST(WrappedLabel, ATextTallerThanTheAreaScrollsInside)
{
    WrappedTextArea area;
    QString text = QStringLiteral("下列 60 个文件没有解压出来：");
    for (int i = 1; i <= 60; ++i)
        text += QStringLiteral("\n/home/读者/下载/第%1个文件.txt: 磁盘空间不足").arg(i);
    area.label()->setText(text);
    area.setLimits(600, 300);
    const QSize hint = area.sizeHint();
    EXPECT_EQ(hint.height(), 300);
    EXPECT_EQ(area.heightForWidth(hint.width()), 300);
    area.resize(hint);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    EXPECT_TRUE(area.verticalScrollBar()->isVisible());
    EXPECT_GE(area.label()->height(), area.label()->heightForWidth(area.label()->width()));
    EXPECT_LE(area.label()->width() + area.verticalScrollBar()->sizeHint().width(), area.width());
    EXPECT_GT(area.verticalScrollBar()->maximum(), 0);
    // It scrolls with the keys too; a text that does not scroll leaves the keys to the window's buttons.
    EXPECT_EQ(area.focusPolicy(), Qt::StrongFocus);
    area.setFocus();
    QTest::keyClick(&area, Qt::Key_PageDown);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
    area.label()->setText(QStringLiteral("书库已经打开。"));
    area.setLimits(600, 300);
    area.resize(area.sizeHint());
    EXPECT_FALSE(area.verticalScrollBar()->isVisible() && area.verticalScrollBar()->maximum() > 0);
    EXPECT_EQ(area.focusPolicy(), Qt::NoFocus);
}

namespace {
// Drags the left button across `label` from `from` to `to`, as a user selects.
void wrappedLabelDrag(QWidget *label, QPoint from, QPoint to)
{
    QTest::mousePress(label, Qt::LeftButton, {}, from);
    QTest::mouseMove(label, (from + to) / 2);
    QTest::mouseMove(label, to);
    QTest::mouseRelease(label, Qt::LeftButton, {}, to);
}

QString wrappedLabelCopied(QWidget *label)
{
    QApplication::clipboard()->clear();
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    return QApplication::clipboard()->text();
}
} // namespace

// A refusal's path can be copied out: a drag selects from where it starts to where it ends, across lines too,
// and Ctrl+C copies that, or the whole text when nothing is selected.
TEST(WrappedLabel, TheMouseSelectsTheTextAndCtrlCCopiesIt)
{
    const QString first = QStringLiteral("不能打开文件</home/读者/书.mdb>");
    const QString second = QStringLiteral("磁盘读写错误");
    WrappedLabel label;
    label.setText(first + QStringLiteral("\r\n") + second);
    label.resize(label.sizeHint());
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    ASSERT_EQ(label.linesAt(label.width()), 2);
    const int line = label.heightForWidth(label.width()) / 2;
    const int top = line / 2;
    const int bottom = line + line / 2;
    const int right = label.width() - 1;
    struct Case
    {
        const char *what;
        QPoint from, to;
        QString copied;
    };
    const Case cases[] = {
        {"the first line", {0, top}, {right, top}, first},
        {"both lines", {0, top}, {right, bottom}, first + QLatin1Char('\n') + second},
        {"backwards", {right, bottom}, {0, top}, first + QLatin1Char('\n') + second},
        {"the second line", {0, bottom}, {right, bottom}, second},
        {"a click: nothing selected, the whole text", {5, top}, {5, top}, first + QLatin1Char('\n') + second},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        wrappedLabelDrag(&label, c.from, c.to);
        EXPECT_EQ(wrappedLabelCopied(&label), c.copied);
    }
    // A part inside a line: from the path's start to its end.
    const QFontMetrics fm(label.font());
    const int pathStart = fm.horizontalAdvance(QStringLiteral("不能打开文件<")) + 1;
    const int pathEnd = fm.horizontalAdvance(QStringLiteral("不能打开文件</home/读者/书.mdb")) - 1;
    wrappedLabelDrag(&label, {pathStart, top}, {pathEnd, top});
    EXPECT_EQ(wrappedLabelCopied(&label), QStringLiteral("/home/读者/书.mdb"));
    // The selection shows: the highlight's colour is painted where it is.
    const QImage shot = label.grab().toImage();
    const QColor marked = label.palette().color(QPalette::Highlight);
    int highlighted = 0;
    for (int x = 0; x < shot.width(); ++x)
        highlighted += shot.pixelColor(x, top) == marked ? 1 : 0;
    EXPECT_GT(highlighted, 0);
}

namespace {
QString wrappedLabelNames(int n)
{
    QStringList names;
    names.reserve(n);
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("/home/读者/下载/第%1个文件.txt").arg(i);
    return names.join(QStringLiteral("\r\n"));
}

// Ink bands in one part of a widget's paint.
int wrappedLabelInkIn(QWidget *widget, const QRect &part)
{
    return wrappedLabelInkBands(widget->grab(part).toImage());
}
} // namespace

// A hundred thousand lines: the label is as tall as all of them, the area scrolls to the last, shows the lines in
// sight there, and the last name is selected and copied as any other.
TEST(WrappedLabel, AHundredThousandLinesScrollToTheLastWhichIsSelectedAsAnyOther)
{
    WrappedTextArea area;
    area.label()->setText(wrappedLabelNames(100000));
    area.setLimits(600, 300);
    area.resize(area.sizeHint());
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    WrappedLabel *label = area.label();
    EXPECT_EQ(area.height(), 300);
    EXPECT_EQ(label->linesAt(label->width()), 100000);
    EXPECT_GE(label->height(), 100000 * QFontMetrics(label->font()).lineSpacing());
    area.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QApplication::processEvents();
    const QRect inSight = label->visibleRegion().boundingRect();
    ASSERT_FALSE(inSight.isEmpty());
    EXPECT_EQ(inSight.bottom(), label->height() - 1);
    const int line = label->height() / 100000;
    EXPECT_GE(wrappedLabelInkIn(label, inSight), inSight.height() / line - 1);
    const int last = label->height() - line / 2;
    wrappedLabelDrag(label, {0, last}, {label->width() - 1, last});
    EXPECT_EQ(wrappedLabelCopied(label), QStringLiteral("/home/读者/下载/第99999个文件.txt"));
}

// A box of a hundred thousand names made narrower, so that each name of five digits takes two lines: the name at the
// top of the area stays there at once, the names around it broken at the new width, and once the window has waited
// and every name above it takes its two lines, it is still there; the label then takes the lines a label given the
// text at that width takes, and is as tall as they are.
TEST(WrappedLabel, AResizeKeepsTheLineAtTheTopOfTheAreaInSight)
{
    WrappedTextArea area;
    const QString text = wrappedLabelNames(100000);
    QString laidOut = text;
    laidOut.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    area.label()->setText(text);
    area.setLimits(600, 300);
    area.resize(area.sizeHint());
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    WrappedLabel *label = area.label();
    QScrollBar *bar = area.verticalScrollBar();
    const int line = label->height() / label->linesAt(label->width());
    const QString name = QStringLiteral("/home/读者/下载/第60000个文件.txt");
    bar->setValue(60000 * line);
    label->repaint();
    ASSERT_EQ(label->lineStartAt(bar->value()), laidOut.indexOf(name));
    // Between the widths of a name of four digits and one of five.
    const QFontMetricsF fm(label->font());
    const int narrower =
        int(fm.horizontalAdvance(QStringLiteral("/home/读者/下载/第9999个文件.txt")) + fm.horizontalAdvance(name)) / 2;
    area.resize(narrower + bar->sizeHint().width(), area.height());
    ASSERT_EQ(label->width(), narrower);
    label->repaint();
    EXPECT_EQ(label->lineStartAt(bar->value()), laidOut.indexOf(name)) << "moved at the resize";
    EXPECT_EQ(label->lineTopOf(laidOut.indexOf(name)), bar->value());
    ASSERT_TRUE(testsupport::waitUntil([label] { return label->shapedAhead(); }, "the names above broken again"));
    EXPECT_EQ(label->lineStartAt(bar->value()), laidOut.indexOf(name)) << "moved once the names above were broken";
    EXPECT_EQ(label->lineTopOf(laidOut.indexOf(name)), bar->value());
    WrappedLabel fresh;
    fresh.setText(text);
    EXPECT_EQ(label->linesAt(label->width()), fresh.linesAt(label->width()));
    EXPECT_EQ(label->linesAt(label->width()), 100000 + 90000);
    EXPECT_EQ(label->height(), label->heightForWidth(label->width()));
}

// One paragraph of many lines made narrower: only its lines around those in sight are broken at once, from the line
// at the top as it was, and that line stays at the top of the area; once the window has waited and the whole
// paragraph is broken at the new width (more lines above it), it is still there, and the label takes the lines a
// label given the text at that width takes. Words meet the lines broken whole again a few lines down; a path cut
// anywhere never does, and its lines broken whole are taken.
struct WrappedLabelParagraphCase
{
    const char *name;
    QString text;
};

TEST(WrappedLabel, AResizeOfOneLongParagraphKeepsItsLineAtTheTopInSight)
{
    QString words;
    for (int i = 0; words.size() < 600000; ++i)
        words += QStringLiteral("第%1段 the quick brown fox jumps over 书库里的文件 ").arg(i);
    const WrappedLabelParagraphCase cases[] = {
        {"words", words},
        {"a path cut anywhere",
         QStringLiteral("不能打开文件 <") + QString(600000, QLatin1Char('a')) + QStringLiteral(">")},
    };
    for (const WrappedLabelParagraphCase &c : cases) {
        SCOPED_TRACE(c.name);
        WrappedTextArea area;
        area.label()->setText(c.text);
        area.setLimits(600, 300);
        area.resize(area.sizeHint());
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        WrappedLabel *label = area.label();
        QScrollBar *bar = area.verticalScrollBar();
        const int line = label->height() / label->linesAt(label->width());
        bar->setValue(bar->maximum() * 2 / 3 / line * line);
        label->repaint();
        const int top = label->lineStartAt(bar->value());
        ASSERT_GT(top, 100000);
        // In sight: the line holding `top` begins at the area's top, or within the line above it.
        const auto atTheTop = [&] {
            const int at = label->lineTopOf(top);
            return at <= bar->value() && bar->value() < at + line;
        };
        area.resize(area.width() - 37, area.height());
        label->repaint();
        EXPECT_TRUE(atTheTop()) << "moved at the resize";
        const int linesAtOnce = label->linesAt(label->width());
        ASSERT_TRUE(testsupport::waitUntil([label] { return label->shapedAhead(); }, "the paragraph broken whole"));
        EXPECT_TRUE(atTheTop()) << "moved once the paragraph was broken whole";
        EXPECT_GT(label->linesAt(label->width()), linesAtOnce) << "the lines above were broken at once";
        WrappedLabel fresh;
        fresh.setText(c.text);
        EXPECT_EQ(label->linesAt(label->width()), fresh.linesAt(label->width()));
        EXPECT_EQ(label->height(), label->heightForWidth(label->width()));
    }
}

// A page scrolled to lines of colour emoji the workers have not drawn keeps the label where it was, its lines whole
// on the screen, until they are drawn; then it stands where the scroll bar says, every line in sight put from a
// worker's image. A scroll back before they came leaves it there.
TEST(WrappedLabel, AScrollToLinesOfColourEmojiStillBeingDrawnShowsThemOnceDrawn)
{
    QStringList lines;
    for (int i = 0; i < 3000; ++i) {
        QString row = QString::number(i) + QLatin1Char(' ');
        for (int k = 0; k < 20; ++k)
            row += k % 2 ? QStringLiteral("\U0001F600") : QStringLiteral("\U0001F1E8\U0001F1F3");
        lines << row;
    }
    WrappedTextArea area;
    area.label()->setText(lines.join(QLatin1Char('\n')));
    area.setLimits(900, 300);
    area.resize(area.sizeHint());
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    WrappedLabel *label = area.label();
    label->repaint();
    if (label->linesFromImages() == 0)
        GTEST_SKIP() << "the window's lines are not drawn by the workers here";
    QScrollBar *bar = area.verticalScrollBar();
    const int line = label->height() / label->linesAt(label->width());
    for (const int far : {2000, 1000}) {
        SCOPED_TRACE(far);
        const int was = label->y();
        bar->setValue(far * line);
        EXPECT_EQ(label->y(), was) << "moved before its lines were drawn";
        ASSERT_TRUE(testsupport::waitUntil([&] { return label->y() == -bar->value(); }, "the lines in sight drawn"));
        label->repaint();
        EXPECT_EQ(label->linesDrawnHere(), 0);
        EXPECT_GE(label->linesFromImages(), area.viewport()->height() / line);
    }
    bar->setValue(2500 * line);
    bar->setValue(1000 * line);
    EXPECT_EQ(label->y(), -bar->value());
    ASSERT_TRUE(testsupport::waitUntil([&] { return label->shapedAhead(); }, "the lines ahead drawn"));
    EXPECT_EQ(label->y(), -bar->value()) << "moved to the place scrolled past";
}

// A line of emoji and blanks broken and drawn from its clusters (a colour one from its picture, one the fonts draw in
// the pen's colour from its own shaping) ends where the engine's line of the same text ends, is as wide, and has its
// pixels, at narrow and wide widths and at a large size; the line found from a guess too short or too long. A line
// the text's clusters would break otherwise than the engine shapes it (a flag after a family, found as two letters),
// or holding a letter or a tab, is left to the engine.
TEST(WrappedEmojiLine, ALineOfEmojiEndsAndIsDrawnAsTheEnginesLine)
{
    const QStringList parts = {QStringLiteral("\U0001F1E8\U0001F1F3"),
                               QStringLiteral("\U0001F1EF\U0001F1F5"),
                               QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
                               QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F4BB"),
                               QStringLiteral("\U0001F600"),
                               QStringLiteral("\U0001F389"),
                               QStringLiteral("\u2764\uFE0F"),
                               QStringLiteral("\U0001F44D\U0001F3FF")};
    QString text;
    for (int i = 0; text.size() < 2000; ++i)
        text += parts[i % parts.size()] + (i % 3 == 2 ? QStringLiteral("  ") : QString());
    const QString after = QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F4BB\U0001F1EF\U0001F1F5 ").repeated(60);
    for (const auto &[name, emoji, composed] :
         {std::tuple("emoji", text, true), std::tuple("a flag after", after, false)})
        for (const int points : {0, 24}) {
            SCOPED_TRACE(name);
            SCOPED_TRACE(points);
            QFont font = QApplication::font();
            if (points > 0)
                font.setPointSize(points);
            WrappedEmojiLine lines(font);
            for (const auto &[width, guess] : {std::pair(37, 2), std::pair(333, 400), std::pair(1213, 8)}) {
                SCOPED_TRACE(width);
                int start = 0;
                for (int n = 0; n < 3; ++n) {
                    SCOPED_TRACE(start);
                    QTextLayout layout(emoji.mid(start, 500), font);
                    QTextOption option;
                    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                    layout.setTextOption(option);
                    layout.beginLayout();
                    QTextLine line = layout.createLine();
                    line.setLineWidth(width);
                    layout.endLayout();
                    start += line.textLength();
                    WrappedEmojiLine::Broken broken;
                    const QStringView rest = QStringView(emoji).mid(start - line.textLength());
                    const bool known = lines.breakLine(rest, guess, width, false, &broken);
                    // Where the engine draws the flag's letters apart, as the text's clusters are, it may be taken.
                    if (!composed && !known)
                        continue;
                    ASSERT_TRUE(known);
                    EXPECT_EQ(broken.length, line.textLength());
                    EXPECT_EQ(broken.natural, line.naturalTextWidth());
                    const int baseline = int(std::ceil(line.ascent())) + 10;
                    QImage theirs(width + 80, baseline + int(line.descent()) + 10, QImage::Format_RGB32);
                    theirs.fill(Qt::white);
                    QImage ours = theirs;
                    {
                        QPainter painter(&theirs);
                        painter.setPen(Qt::black);
                        line.draw(&painter, QPointF(5, baseline - line.ascent()));
                    }
                    {
                        QPainter painter(&ours);
                        painter.setPen(Qt::black);
                        ASSERT_TRUE(lines.draw(painter, rest, broken.length, 5 * 64, baseline, ours.rect()));
                    }
                    EXPECT_TRUE(ours == theirs) << "drawn otherwise than by the engine";
                    // Nothing drawn where it would reach out.
                    QImage small(width / 2, baseline, QImage::Format_RGB32);
                    small.fill(Qt::white);
                    const QImage blank = small;
                    {
                        QPainter painter(&small);
                        EXPECT_FALSE(lines.draw(painter, rest, broken.length, 5 * 64, baseline, small.rect()));
                    }
                    EXPECT_TRUE(small == blank);
                }
            }
        }
    WrappedEmojiLine lines(QApplication::font());
    WrappedEmojiLine::Broken broken;
    for (const QString &other :
         {QStringLiteral("\U0001F600\U0001F600a\U0001F600"), QStringLiteral("\U0001F600\t\U0001F600")})
        EXPECT_FALSE(lines.breakLine(other, 2, 500, false, &broken));
}

// A path of a million characters with no place to break: cut where each line is full, every line as wide as the
// width allows, never moved whole to lines of its own after the words before it.
TEST(WrappedLabel, AMillionCharacterPathIsCutWhereItsLinesAreFull)
{
    WrappedLabel label;
    const QString path = QStringLiteral("不能打开文件 <") + QString(1000000, QLatin1Char('a')) + QStringLiteral(">");
    label.setText(path);
    const QFontMetricsF fm(label.font());
    const qreal glyph = fm.horizontalAdvance(QLatin1Char('a'));
    for (const int width : {200, 613, 900}) {
        SCOPED_TRACE(width);
        const int perLine = int(width / glyph);
        const int lines = label.linesAt(width);
        EXPECT_GE(lines, 1000000 / perLine);
        EXPECT_LE(lines, 1000000 / perLine + 2);
    }
}

namespace {
// The extent of the ink in an image: its columns and rows, and how many pixels hold it.
struct WrappedLabelInk
{
    int left = -1, right = -1, top = -1, bottom = -1, pixels = 0;
};
WrappedLabelInk wrappedLabelInkOf(const QImage &image)
{
    WrappedLabelInk ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) >= 110)
                continue;
            ink.left = ink.left < 0 ? x : qMin(ink.left, x);
            ink.right = qMax(ink.right, x);
            ink.top = ink.top < 0 ? y : ink.top;
            ink.bottom = y;
            ++ink.pixels;
        }
    return ink;
}

void wrappedLabelBlackOnWhite(QWidget *label)
{
    label->setAutoFillBackground(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(colours);
}

// Lines of the kinds a long text holds: plain names and sentences, other scripts, joined and reordered letters,
// marks, tabs, kerned pairs, pairs of surrogates and emoji sequences.
struct WrappedLabelLineCase
{
    const char *what;
    QString line;
};
const WrappedLabelLineCase kWrappedLabelLineCases[] = {
    {"a name", QStringLiteral("/home/读者/下载/第12个文件.txt")},
    {"a sentence", QStringLiteral("第7段 the quick brown fox jumps over 书库里的文件，（12 秒）")},
    {"kana and hangul", QStringLiteral("ひらがな カタカナ 한국어 ㄅㄆㄇ Ελληνικά Русский")},
    {"joined letters", QStringLiteral("كتاب المكتبة mixed עברית")},
    {"a line beginning right to left", QStringLiteral("עברית שלום 12 books")},
    {"marks", QStringLiteral("cafe\u0301 re\u0301sume\u0301 Ä")},
    {"kerned pairs", QStringLiteral("AVAV Ty To Wa LT AV")},
    {"tabs", QStringLiteral("名称\t大小\tab\t修改时间")},
    {"a pair of surrogates and emoji sequences",
     QStringLiteral("𠀋 😀 \U0001F1E8\U0001F1F3 \U0001F468\u200D\U0001F469\u200D\U0001F467 x")},
};

// A long text (past a screenful of lines) whose first line is `line`.
QString wrappedLabelLongWithFirst(const QString &line)
{
    return line + QStringLiteral("\n") + wrappedLabelNames(200);
}
} // namespace

// A line of a long text looks exactly as the same line shown by a short one: the same pixels, where the short
// one draws it.
TEST(WrappedLabel, ALongTextsLinesAreDrawnAsTheSameLinesOfAShortText)
{
    for (const WrappedLabelLineCase &c : kWrappedLabelLineCases) {
        SCOPED_TRACE(c.what);
        WrappedLabel shortText;
        WrappedLabel longText;
        wrappedLabelBlackOnWhite(&shortText);
        wrappedLabelBlackOnWhite(&longText);
        shortText.setText(c.line);
        longText.setText(wrappedLabelLongWithFirst(c.line));
        shortText.resize(900, shortText.heightForWidth(900));
        longText.resize(900, longText.heightForWidth(900));
        ASSERT_EQ(shortText.linesAt(900), 1);
        const int line = longText.heightForWidth(900) / longText.linesAt(900);
        const QImage shaped = shortText.grab().toImage();
        const QImage drawn = longText.grab(QRect(0, 0, 900, line)).toImage();
        const WrappedLabelInk a = wrappedLabelInkOf(shaped);
        const WrappedLabelInk b = wrappedLabelInkOf(drawn);
        ASSERT_GT(a.pixels, 0);
        ASSERT_EQ(a.right - a.left, b.right - b.left);
        ASSERT_EQ(a.bottom - a.top, b.bottom - b.top);
        EXPECT_EQ(a.left, b.left);
        const QRect ink(a.left, a.top, a.right - a.left + 1, a.bottom - a.top + 1);
        EXPECT_EQ(shaped.copy(ink), drawn.copy(ink.translated(b.left - a.left, b.top - a.top)));
    }
}

// Each kind of line of a long text is selected by a drag across it and copied whole; inside a line a drag selects
// the characters between its ends, and the selection shows.
TEST(WrappedLabel, ALongTextsLinesOfEveryKindAreSelectedAndCopied)
{
    for (const WrappedLabelLineCase &c : kWrappedLabelLineCases) {
        SCOPED_TRACE(c.what);
        WrappedLabel label;
        label.setText(wrappedLabelLongWithFirst(c.line));
        label.resize(900, label.heightForWidth(900));
        label.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
        const int middle = label.height() / label.linesAt(900) / 2;
        wrappedLabelDrag(&label, {0, middle}, {label.width() - 1, middle});
        EXPECT_EQ(wrappedLabelCopied(&label), c.line);
    }
    WrappedLabel label;
    const QString line = kWrappedLabelLineCases[1].line;
    label.setText(wrappedLabelLongWithFirst(line));
    label.resize(900, label.heightForWidth(900));
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    const int middle = label.height() / label.linesAt(900) / 2;
    // Where the line's characters stand as the layout engine shapes the line.
    QTextLayout shaped(line, label.font());
    shaped.beginLayout();
    const QTextLine one = shaped.createLine();
    shaped.endLayout();
    const QString before = QStringLiteral("第7段 the quick ");
    const QString part = QStringLiteral("brown fox jumps over 书库");
    const int from = int(one.cursorToX(int(before.size()))) + 1;
    const int to = int(one.cursorToX(int(before.size() + part.size()))) - 1;
    wrappedLabelDrag(&label, {from, middle}, {to, middle});
    EXPECT_EQ(wrappedLabelCopied(&label), part);
    // The line's top row, above its glyphs: highlighted from one end of the selection to the other.
    const QImage shot = label.grab(QRect(0, 0, label.width(), 2 * middle)).toImage();
    const QColor marked = label.palette().color(QPalette::Highlight);
    int highlighted = 0, outside = 0;
    for (int x = 0; x < shot.width(); ++x) {
        const bool isMarked = shot.pixelColor(x, 1) == marked;
        highlighted += isMarked ? 1 : 0;
        outside += isMarked && (x < from - 2 || x > to + 2) ? 1 : 0;
    }
    EXPECT_GE(highlighted, to - from - 2);
    EXPECT_EQ(outside, 0);
}

namespace {
// A long text's paragraph that takes many lines at 500 pixels, in each kind of script and of word.
struct WrappedLabelWrapCase
{
    const char *what;
    QString unit; // repeated into the paragraph
    int times;
    qreal letterSpacing = 0; // pixels added after each letter by the font: the cheap measure knows nothing of it
};
const WrappedLabelWrapCase kWrappedLabelWrapCases[] = {
    {"names between tabs", QStringLiteral("/home/读者/甲.zip\t"), 40},
    {"kerned Latin", QStringLiteral("AVAV Ty To Wa LT AVAWAY "), 60},
    {"Devanagari", QStringLiteral("हिन्दी पुस्तकालय की फ़ाइलें "), 60},
    {"Thai", QStringLiteral("ห้องสมุดหนังสือ ภาษาไทย "), 60},
    {"Hangul", QStringLiteral("한국어 도서관 파일 "), 60},
    {"Arabic", QStringLiteral("كتاب المكتبة العربية "), 60},
    {"a word of flags", QStringLiteral("\U0001F1E8\U0001F1F3"), 120},
    {"a word of families", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 80},
    {"a word of marked letters", QStringLiteral("e\u0301a\u0300"), 400},
    // Each cluster begun by a character that alone is a cluster of its own: a half-width kana and its voicing mark,
    // a heart made an emoji and joined to a fire, a leading jamo before a syllable.
    {"a word of clusters begun by plain characters", QStringLiteral("ｶﾞ\u2764\uFE0F\u200D\U0001F525\u1100가x\u0301"),
     80},
    {"letter-spaced names", QStringLiteral("/home/读者/下载/甲乙丙.txt "), 40, 3},
    {"a letter-spaced path", QStringLiteral("/home/reader/books/"), 60, 2},
};
} // namespace

// However a long text's line is shaped, it stays inside the box: the lines are broken where the engine draws them
// full, a word longer than a line is cut only between two clusters (never inside a flag or a family), and every
// line is there, selected and copied in turn.
TEST(WrappedLabel, ALongTextsLinesStayInsideTheBoxAndAreCutBetweenClusters)
{
    constexpr int kWidth = 500;
    constexpr int kBeside = 120; // a blank strip right of the text: ink there ran past the line's end
    for (const WrappedLabelWrapCase &c : kWrappedLabelWrapCases) {
        SCOPED_TRACE(c.what);
        QString paragraph;
        for (int i = 0; i < c.times; ++i)
            paragraph += c.unit;
        WrappedLabel label;
        wrappedLabelBlackOnWhite(&label);
        QFont spaced = label.font();
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, c.letterSpacing);
        label.setFont(spaced);
        label.setContentsMargins(0, 0, kBeside, 0);
        label.setText(paragraph + QStringLiteral("\n") + wrappedLabelNames(60));
        label.resize(kWidth + kBeside, label.heightForWidth(kWidth + kBeside));
        label.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
        // Painted once: the lines in sight are broken as the engine draws them, and the label sized to them.
        label.repaint();
        label.resize(kWidth + kBeside, label.heightForWidth(kWidth + kBeside));
        const int lines = label.linesAt(kWidth + kBeside);
        ASSERT_GT(lines, 60 + 2);
        const int line = label.height() / lines;
        const QImage shot = label.grab().toImage();
        int past = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = kWidth; x < shot.width(); ++x)
                past += qGray(shot.pixel(x, y)) < 200 ? 1 : 0;
        EXPECT_EQ(past, 0) << "ink right of the lines' width";
        QString joined;
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, paragraph);
        for (int l = 0; joined.size() < paragraph.size() && l < lines - 60; ++l) {
            const int middle = l * line + line / 2;
            wrappedLabelDrag(&label, {0, middle}, {kWidth + kBeside - 1, middle});
            const QString copied = wrappedLabelCopied(&label);
            ASSERT_FALSE(copied.isEmpty());
            clusters.setPosition(int(joined.size()));
            EXPECT_TRUE(clusters.isAtBoundary()) << "line " << l << " begins inside a cluster";
            joined += copied;
        }
        EXPECT_EQ(joined, paragraph);
    }
}

// Where the engine breaks the lines in sight otherwise than the cheap measure did (a letter-spaced font), the area
// gives the label the height of the lines it now takes: scrolled to the end, the text's last line is there, whole.
TEST(WrappedLabel, TheAreaFollowsTheLinesTheEngineBreaksInSight)
{
    WrappedTextArea area;
    QFont spaced = area.font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    area.label()->setFont(spaced);
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("/home/reader/books/%1 ").arg(i);
    text += QStringLiteral("the end");
    area.label()->setText(text);
    area.setLimits(500, 300);
    area.resize(area.sizeHint());
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    WrappedLabel *label = area.label();
    // Each page in turn, as a reader scrolls to the end.
    for (int page = 0; page < 200 && area.verticalScrollBar()->value() < area.verticalScrollBar()->maximum(); ++page) {
        area.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        label->repaint();
        QApplication::processEvents();
    }
    area.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    label->repaint();
    QApplication::processEvents();
    EXPECT_EQ(label->height(), label->heightForWidth(label->width()));
    const int line = label->height() / label->linesAt(label->width());
    const int last = label->height() - line / 2;
    wrappedLabelDrag(label, {0, last}, {label->width() - 1, last});
    const QString copied = wrappedLabelCopied(label);
    EXPECT_TRUE(copied.endsWith(QStringLiteral("the end"))) << copied.toStdString();
    EXPECT_TRUE(text.endsWith(copied)) << copied.toStdString();
}

// While the window waits for input, the lines below those in sight are broken as the engine breaks them (in a text
// of more distinct words of stacked letters than the cheap measure shapes alone, the rest guessed) and the area
// takes their height; the lines in sight do not move. A page scrolled then shows lines already broken: the label
// keeps its number of lines.
TEST(WrappedLabel, TheLinesBelowThoseInSightAreBrokenWhileTheWindowWaits)
{
    WrappedTextArea area;
    QString text;
    const QString consonants = QStringLiteral("कखगघचछजझटठडढतथदधनपफबभमयरलवशसह");
    const QString signs = QStringLiteral("ािीुूेैोौ्ं");
    for (quint32 i = 1; i <= 9000; ++i) {
        for (quint32 n = i * 2654435761u; n > 0; n /= 7)
            text += n % 2 ? consonants[int(n % consonants.size())] : signs[int(n % signs.size())];
        text += QLatin1Char(' ');
    }
    area.label()->setText(text);
    area.setLimits(500, 300);
    area.resize(area.sizeHint());
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    WrappedLabel *label = area.label();
    label->repaint();
    // Far down, where the words were guessed.
    const int line = label->height() / label->linesAt(label->width());
    const int first = area.verticalScrollBar()->maximum() * 3 / 4 / line;
    area.verticalScrollBar()->setValue(first * line);
    label->repaint();
    const int page = area.viewport()->height() / line;
    const QRect inSight(0, first * line, label->width(), page * line);
    const QImage before = label->grab(inSight).toImage();
    const int cheapLines = label->linesAt(label->width());
    ASSERT_TRUE(testsupport::waitUntil([label] { return label->shapedAhead(); }, "the lines below shaped"));
    const int lines = label->linesAt(label->width());
    EXPECT_NE(lines, cheapLines) << "the lines below were not broken again";
    EXPECT_EQ(label->height(), label->heightForWidth(label->width()));
    EXPECT_EQ(label->grab(inSight).toImage(), before) << "the lines in sight moved";
    area.verticalScrollBar()->setValue((first + page) * line);
    label->repaint();
    EXPECT_EQ(label->linesAt(label->width()), lines) << "the page scrolled to was broken again in sight";
    EXPECT_EQ(label->height(), label->heightForWidth(label->width()));
}
