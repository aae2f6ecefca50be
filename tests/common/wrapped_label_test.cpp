// The label that shows a sentence whole at any width: at each width it is as tall as its lines, draws all of them,
// takes no more lines than the width allows, and lays them out evenly.
#include "common/gui/WrappedLabel.h"
#include "common/gui/WrappedTextArea.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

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
