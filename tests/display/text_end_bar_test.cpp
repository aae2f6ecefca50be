// The pane's own scroll bar at the end of a long text: Ctrl+End on a text of fifty megabytes, held in memory or
// streamed from a stored item through a scratch file, leaves the bar in sight with its thumb at the bottom, as a
// box's own bar shows the last page; Ctrl+Home puts it back at the top.
#include "display/CMediaShow.h"
#include "display/TextView.h"
#include "platform/codepage.h"
#include "support/testsupport.h"
#include "textviewfixture.h"

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using textviewfixture::waitFilled;

class TextEndBarTest : public SpooledTextViewFixture
{
};

// Where the bar's thumb is drawn, in the bar.
QRect textEndBarThumb(QScrollBar *bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
}

TEST_F(TextEndBarTest, CtrlEndOnAFiftyMegabyteTextLeavesTheBarInSightAtItsEnd)
{
    const QByteArray bytes = platform::toAnsi(testsupport::numberedNovel(50 * 1024 * 1024));
    const struct
    {
        const char *name;
        bool stored; // streamed from a library item through a scratch file, else shown from bytes in memory
    } cases[] = {{"in memory", false}, {"a stored item", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            QString format;
            ASSERT_GE(media->showLongText(book, storeItem(bytes, true), QStringLiteral("长篇"), format), 0);
        } else {
            open(bytes);
        }
        ASSERT_TRUE(waitFilled(view, 300000));
        QApplication::processEvents();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QApplication::processEvents();
        QScrollBar *bar = view->textScrollBar();
        EXPECT_EQ(view->selectionStart(), view->length());
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(view->rect().contains(bar->geometry())) << "the bar lies outside the pane";
        EXPECT_GT(bar->maximum(), 0) << "nothing to scroll";
        EXPECT_EQ(bar->value(), bar->maximum()) << "the end of the text is not the end of the bar";
        const QRect thumb = textEndBarThumb(bar);
        EXPECT_GT(thumb.height(), 0) << "no thumb";
        EXPECT_GE(thumb.bottom(), bar->height() - bar->width() - 2) << "the thumb is not at the bottom";
        if (!c.stored)
            testsupport::saveScreenshot(host.get(), QStringLiteral("text_view_fifty_megabytes_end"));
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(view->topPosition(), 0);
    }
}
} // namespace
