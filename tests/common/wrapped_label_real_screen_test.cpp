// On a real screen: each line a long box shows is drawn with exactly the pixels the toolkit's own label draws the
// same line with, in every script the boxes meet; a script no font here holds is skipped, saying so.
#include "common/MessageBox.h"
#include "common/gui/WrappedLabel.h"
#include "common/gui/WrappedLineImages.h"
#include "common/gui/WrappedTextArea.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string_view>
#include <utility>

namespace {
struct WrappedScreenCase
{
    const char *script;
    QString line;
    QFontDatabase::WritingSystem writing = QFontDatabase::Any;
};

void PrintTo(const WrappedScreenCase &c, std::ostream *out)
{
    *out << c.script;
}

const WrappedScreenCase kWrappedScreenCases[] = {
    {"Latin with kerning", QStringLiteral("AVAV Ty To Wa LT AWAY office ffi"), QFontDatabase::Latin},
    {"CJK", QStringLiteral("不能打开文件</home/读者/书库/第12个文件.txt>：没有这个文件。"),
     QFontDatabase::SimplifiedChinese},
    {"kana", QStringLiteral("ひらがな カタカナ の ファイル を 開けません"), QFontDatabase::Japanese},
    {"Hangul", QStringLiteral("한국어 도서관 파일을 열 수 없습니다"), QFontDatabase::Korean},
    {"Devanagari", QStringLiteral("हिन्दी पुस्तकालय की फ़ाइलें"), QFontDatabase::Devanagari},
    {"Thai", QStringLiteral("ห้องสมุดหนังสือ ภาษาไทย"), QFontDatabase::Thai},
    {"Hebrew", QStringLiteral("הספרייה שלי 12 ספרים"), QFontDatabase::Hebrew},
    {"Arabic", QStringLiteral("كتاب المكتبة العربية 12"), QFontDatabase::Arabic},
    {"tabs", QStringLiteral("名称\t大小\tab\t修改时间\t/home/读者/甲.zip")},
    {"emoji flags", QStringLiteral("\U0001F1E8\U0001F1F3 \U0001F1EF\U0001F1F5 \U0001F1FA\U0001F1F8 flags")},
    {"ZWJ families",
     QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F469\u200D\U0001F469\u200D\U0001F466 families")},
    {"colour emoji",
     QStringLiteral(
         "\U0001F600\U0001F389\u2764\uFE0F\U0001F44D\U0001F3FF \U0001F469\U0001F3FD\u200D\U0001F4BB"
         "\U0001F1EF\U0001F1F5\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600\U0001F389 \U0001F44D\U0001F3FF")},
    // Emoji and blanks alone: put together from each emoji drawn once (see WrappedEmojiLine).
    {"colour emoji alone",
     QStringLiteral(
         "\U0001F600\U0001F389\u2764\uFE0F\U0001F44D\U0001F3FF \U0001F1E8\U0001F1F3\U0001F1EF\U0001F1F5"
         "\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F469\U0001F3FD\u200D\U0001F4BB  \U0001F600\U0001F389 "
         "\U0001F44D\U0001F3FF\U0001F1E8\U0001F1F3")},
    {"mixed", QStringLiteral("第3批\tAVAV 한국어 हिन्दी ภาษาไทย "
                             "\U0001F1E8\U0001F1F3\U0001F468\u200D\U0001F469\u200D\U0001F467 ひらがな ffi")},
};

// Whether every glyph of the line is in a font here (none drawn as the missing glyph).
bool wrappedScreenHasFont(const QString &line, const QFont &font, QFontDatabase::WritingSystem writing)
{
    if (writing != QFontDatabase::Any && QFontDatabase::families(writing).isEmpty())
        return false;
    QTextLayout layout(line, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                return false;
    return true;
}

void wrappedScreenBlackOnWhite(QWidget *w)
{
    w->setAutoFillBackground(true);
    QPalette colours = w->palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::black);
    w->setPalette(colours);
}

// The part of the image that is not white.
QRect wrappedScreenInk(const QImage &image)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// The pixels that differ between two images of one size.
int wrappedScreenDiffering(const QImage &a, const QImage &b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
    return differing;
}

// The largest difference of a colour channel between two images of one size.
int wrappedScreenMaxDiff(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q))});
        }
    return most;
}

QString wrappedScreenNames(int n)
{
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("/home/读者/下载/第%1个文件.txt").arg(i);
    return names.join(QLatin1Char('\n'));
}

class WrappedLabelOnScreen : public testing::TestWithParam<WrappedScreenCase>
{
};
} // namespace

// The line as a long box (in its scroll area, on the screen) draws it and as the toolkit's label draws it alone: the
// same pixels, at the same place in the line, at the usual size and at a large one (kerning and shaping grow with
// it); as the text's first line, shaped when the box was painted, and as a line further down, shaped while the box
// waited for input before a scroll brought it in sight; a line of colour emoji put on the screen from the image a
// worker drew it into, and drawn by the window thread itself. Pictures:
// <build>/screenshots/long-box-line-<script>-<pt>.png.
TEST_P(WrappedLabelOnScreen, ALongBoxsLineHasTheToolkitLabelsPixels)
{
    const WrappedScreenCase &c = GetParam();
    constexpr int kWidth = 1200;
    constexpr int kNames = 150;
    // Each line drawn from the image a worker drew, and by the window thread itself.
    for (const auto &[points, fromImages] :
         {std::pair(0, true), std::pair(0, false), std::pair(24, true), std::pair(24, false)}) {
        SCOPED_TRACE(points);
        SCOPED_TRACE(fromImages ? "drawn by a worker" : "drawn by the window thread");
        QWidget window;
        wrappedScreenBlackOnWhite(&window);
        if (points > 0) {
            QFont large = window.font();
            large.setPointSize(points);
            window.setFont(large);
        }
        // With no font for the script its characters are drawn as boxes: compared and told, but not a pass.
        const bool hasFont = wrappedScreenHasFont(c.line, window.font(), c.writing);
        auto *toolkit = new QLabel(c.line, &window);
        toolkit->setTextFormat(Qt::PlainText);
        toolkit->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        toolkit->setGeometry(0, 0, kWidth, 80);
        auto *area = new WrappedTextArea(&window);
        area->label()->setText(c.line + QLatin1Char('\n') + wrappedScreenNames(kNames) + QLatin1Char('\n') + c.line +
                               QLatin1Char('\n') + wrappedScreenNames(kNames));
        area->setGeometry(0, 100, kWidth + area->verticalScrollBar()->sizeHint().width(), 300);
        area->setLimits(kWidth, 300);
        window.resize(kWidth + 40, 420);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        WrappedLabel *label = area->label();
        wrappedScreenBlackOnWhite(label);
        // Behind the text a picture (white all over), not one colour: the window thread draws every line itself.
        if (!fromImages) {
            QImage white(8, 8, QImage::Format_RGB32);
            white.fill(Qt::white);
            QPalette colours = label->palette();
            colours.setBrush(QPalette::Window, QBrush(white));
            label->setPalette(colours);
        }
        label->repaint();
        ASSERT_EQ(label->width(), kWidth);
        ASSERT_GT(label->linesAt(kWidth), 2 * kNames);
        const int line = label->heightForWidth(kWidth) / label->linesAt(kWidth);
        const QImage theirs = toolkit->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect a = wrappedScreenInk(theirs);
        ASSERT_FALSE(a.isEmpty());
        for (const int at : {0, kNames + 1}) {
            SCOPED_TRACE(at);
            if (at > 0) {
                // The line just below those in sight, the window left to its events, then scrolled to the top.
                QScrollBar *bar = area->verticalScrollBar();
                bar->setValue(at * line - area->viewport()->height());
                label->repaint();
                for (int i = 0; i < 100; ++i)
                    QApplication::processEvents();
                bar->setValue(at * line);
                label->repaint();
                QApplication::processEvents();
                testsupport::saveScreenshot(&window, QStringLiteral("long-box-line-%1-%2")
                                                         .arg(QString::fromLatin1(c.script).replace(u' ', u'-'))
                                                         .arg(window.font().pointSize()));
            }
            const QImage ours =
                label->grab(QRect(0, at * line, kWidth, line)).toImage().convertToFormat(QImage::Format_RGB32);
            const QRect b = wrappedScreenInk(ours);
            const bool imaged = label->linesFromImages() == 1;
            EXPECT_EQ(label->linesFromImages() + label->linesDrawnHere(), 1);
            const bool sameBox = a.size() == b.size() && a.left() == b.left();
            const int diff = sameBox ? wrappedScreenMaxDiff(theirs.copy(a), ours.copy(b)) : 255;
            const int differing = sameBox ? wrappedScreenDiffering(theirs.copy(a), ours.copy(b)) : -1;
            std::cout << "pixels\t" << c.script << "\t" << window.font().pointSize() << " pt\tline " << at
                      << "\tidentical " << (sameBox && diff == 0 ? "yes" : "no") << "\tdiffering pixels " << differing
                      << " of " << a.width() * a.height() << "\tmax diff " << diff << "\tink " << a.width() << "x"
                      << a.height() << " vs " << b.width() << "x" << b.height() << "\t"
                      << (imaged ? "from a worker's image" : "drawn by the window thread")
                      << (hasFont ? "" : "\t(no font here: drawn as missing-glyph boxes)") << "\n";
            // The workers draw the lines of many colour emoji (their shaping is what costs); the others, a flag or a
            // family among words included, the window thread.
            const bool colour = std::string_view(c.script).starts_with("colour emoji");
            ASSERT_EQ(wrappedLineWorthImaging(c.line), colour);
            EXPECT_EQ(imaged, fromImages && colour);
            if (!hasFont)
                GTEST_SKIP() << "no font here holds every character of the " << c.script << " line";
            EXPECT_EQ(b.left(), a.left());
            ASSERT_EQ(b.size(), a.size());
            EXPECT_EQ(differing, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryScript, WrappedLabelOnScreen, testing::ValuesIn(kWrappedScreenCases),
                         [](const testing::TestParamInfo<WrappedScreenCase> &info) {
                             QString name = QString::fromLatin1(info.param.script);
                             name.replace(QLatin1Char(' '), QLatin1Char('_'));
                             return name.toStdString();
                         });

// The error box of many failed archives whose folders hold tabs, with lines in every script and a word of flags
// longer than a line: shown on the screen, sized to its lines as the engine breaks those in sight, each line inside
// the box. Its picture: <build>/screenshots/long-box-mixed-scripts.png.
TEST(WrappedLabelOnScreenBox, ALongBoxOfMixedScriptsIsSizedToTheLinesItShows)
{
    QStringList lines{QStringLiteral("下列 40 个压缩文件没有解压出来：")};
    for (int i = 0; i < 40; ++i) {
        const WrappedScreenCase &c = kWrappedScreenCases[std::size_t(i) % std::size(kWrappedScreenCases)];
        lines << QStringLiteral("/home/读者/下载/第%1批\t甲\t乙/压缩包.zip：%2").arg(i).arg(c.line);
    }
    QString flags;
    for (int i = 0; i < 80; ++i)
        flags += QStringLiteral("\U0001F1E8\U0001F1F3");
    lines.insert(3, flags);
    // Lines that begin right to left stand at the right.
    lines.insert(5, QStringLiteral("הספרייה שלי: /home/读者/甲.zip"));
    lines.insert(6, QStringLiteral("كتاب المكتبة العربية: /home/读者/乙.zip"));
    QWidget owner;
    owner.resize(900, 700);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    bool looked = false;
    QTimer::singleShot(0, &owner, [&] {
        QWidget *box = QApplication::activeModalWidget();
        auto *label =
            box ? dynamic_cast<WrappedLabel *>(box->findChild<QLabel *>(QStringLiteral("MessageBoxTextLabel")))
                : nullptr;
        if (label) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
            QApplication::processEvents();
            QApplication::processEvents();
            looked = true;
            EXPECT_EQ(label->height(), label->heightForWidth(label->width()));
            EXPECT_GE(label->linesAt(label->width()), 42);
            testsupport::saveScreenshot(box, QStringLiteral("long-box-mixed-scripts"));
        }
        if (auto *dialog = qobject_cast<QDialog *>(box))
            dialog->done(0);
    });
    MessageBox::show(&owner, lines.join(QLatin1Char('\n')), MessageBox::vbOKOnly | MessageBox::vbExclamation,
                     QStringLiteral("解压出错"));
    EXPECT_TRUE(looked);
}
